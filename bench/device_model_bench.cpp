// The device image model: what a login costs the program after the unit's bytes are in.
//
// BM_DecodeQen78 / BM_DecodeQen: a fresh model decodes the simulated unit's image (blocks and
// the map of the fixed parameters), takes the unit's parameter-information pages and builds
// the parameter tree at the highest level.
//
// BM_TreeOfDescribedParameters: the tree alone over N parameters a Qen78 unit describes
// itself, each with three elements, so the growth with the size of the map shows.
#include "device/block_data.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

CStringB toBytes(const sim::Bytes &bytes)
{
    return CStringB(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

int pointerAt(const sim::Bytes &memory, std::uint16_t directory)
{
    return memory[directory] | memory[directory + 1] << 8;
}

sim::Bytes part(const sim::Bytes &memory, std::uint16_t directory, int length)
{
    const int at = pointerAt(memory, directory);
    return sim::Bytes(memory.begin() + at, memory.begin() + at + length);
}

tLogin topLevel()
{
    tLogin login;
    login.nUsr = 5;
    login.nEbene = 5 * 256 + 2;
    return login;
}

// A fresh model each time: the image, the pages, the tree.
template<class AddPages>
void runDecode(benchmark::State &state, std::uint8_t family, const CStringB &image, AddPages addPages)
{
    std::size_t nodes = 0;
    for (auto _ : state) {
        CBlockData model;
        model.SetDeviceType(family);
        model.SetAppConfig(topLevel(), true, platform::WindowHandle::None);
        if (!model.SetRawData(image)) {
            state.SkipWithError("the image was refused");
            return;
        }
        addPages(model);
        CParamTreeArray tree;
        model.GetParamTree(tree);
        nodes = tree.size();
        benchmark::DoNotOptimize(tree.data());
    }
    state.counters["tree_nodes"] = static_cast<double>(nodes);
}

void BM_DecodeQen78(benchmark::State &state)
{
    const CStringB image = toBytes(sim::buildImage(sim::qen78ImageBlocks()));
    const sim::Bytes memory = sim::qen78Unit().eeprom;
    std::vector<sim::Bytes> pages;
    for (const std::uint16_t d : {sim::qen78_directory::Page14, sim::qen78_directory::Page19,
                                  sim::qen78_directory::Page20, sim::qen78_directory::Page21,
                                  sim::qen78_directory::Page22})
        pages.push_back(part(memory, d, 2 + 14 * memory[pointerAt(memory, d) + 1]));
    runDecode(state, block_family::Qen78, image, [&](CBlockData &model) {
        for (const sim::Bytes &page : pages)
            model.AddParamInfo78(page.data(), static_cast<int>(page.size()), false);
    });
}
BENCHMARK(BM_DecodeQen78)->Unit(benchmark::kMicrosecond);

void BM_DecodeQen(benchmark::State &state)
{
    const CStringB image = toBytes(sim::buildImage(sim::qenImageBlocks()));
    const sim::Bytes memory = sim::qenUnit().eeprom;
    const sim::Bytes page = part(memory, sim::qen_directory::Page14,
                                 memory[pointerAt(memory, sim::qen_directory::Page14) + 1]);
    const int limitsAt = pointerAt(memory, sim::qen_directory::MinMax);
    const CStringB limits =
        toBytes(part(memory, sim::qen_directory::MinMax, 2 + memory[limitsAt] + memory[limitsAt + 1]));
    runDecode(state, block_family::Qen, image, [&](CBlockData &model) {
        model.AddParamInfo(&limits, page.data(), static_cast<int>(page.size()));
    });
}
BENCHMARK(BM_DecodeQen)->Unit(benchmark::kMicrosecond);

void BM_TreeOfDescribedParameters(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    CBlockData model;
    model.SetDeviceType(block_family::Qen78);
    model.SetAppConfig(topLevel(), true, platform::WindowHandle::None);
    std::vector<sim::InfoRecord78> records;
    for (int i = 0; i < count; ++i)
        records.push_back({.number = 1000 + i, .readLevel = 1, .writeLevel = 2, .elements = 3, .edit = 1});
    // 64 records a page.
    for (std::size_t at = 0, page = 30; at < records.size(); at += 64, ++page) {
        const std::vector<sim::InfoRecord78> slice(records.begin() + static_cast<std::ptrdiff_t>(at),
                                                   records.begin() + static_cast<std::ptrdiff_t>(std::min(at + 64, records.size())));
        const sim::Bytes bytes = sim::infoPage78(static_cast<int>(page), slice);
        model.AddParamInfo78(bytes.data(), static_cast<int>(bytes.size()), false);
    }
    for (auto _ : state) {
        CParamTreeArray tree;
        model.GetParamTree(tree);
        benchmark::DoNotOptimize(tree.data());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_TreeOfDescribedParameters)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace
