/*
 * Times loading the language table and looking up every string-table text in it. DataHost points
 * the loader at the language workbook in the source tree and records the result of the table
 * check. Each benchmark calls host() first, so the host is installed before any translation call.
 */
#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "res/string_table.h"

#include <benchmark/benchmark.h>

namespace {

class DataHost : public ITranslationHost {
public:
    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.languageFile = QStringLiteral(TORVA_SOURCE_DIR "/DATA/Torva_LNG.xls");
        sources.languageSheet = QStringLiteral("Torva_LNG");
        return sources;
    }
    // The table number is ignored and each call overwrites checked, so it holds the result of the
    // latest load.
    void SetTableCrcOk(int, bool ok) override { checked = ok; }
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}
    bool checked = false;
};

// The host is created once, but it is installed again on every call.
DataHost &host()
{
    static DataHost instance;
    SetTranslationHost(&instance);
    return instance;
}

// The whole language load: the workbook read (in its child process), sort, check value, id vector.
void BM_LoadLanguageTable(benchmark::State &state)
{
    host();
    for (auto _ : state)
        LoadTranslationTable(kLanguageTable);
    // The check runs after the loop, so it reflects only the last load.
    if (!host().checked)
        state.SkipWithError("the language table failed its check");
}
BENCHMARK(BM_LoadLanguageTable)->Unit(benchmark::kMillisecond);

// A language change translates every window's texts: one lookup per string-table text.
void BM_TranslateEveryStringTableText(benchmark::State &state)
{
    host();
    // The table is loaded once outside the timed loop, so only the lookups are timed.
    LoadTranslationTable(kLanguageTable);
    for (auto _ : state)
        for (const auto &entry : res::stringTable())
            benchmark::DoNotOptimize(TranslateText(entry.id));
    // Items are iterations times the number of string-table entries, so the reported rate is
    // lookups per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(res::stringTable().size()));
}
BENCHMARK(BM_TranslateEveryStringTableText)->Unit(benchmark::kMicrosecond);

} // namespace
