// Feeds arbitrary bytes to the device image model as images, periodic packets and
// parameter-information pages, and checks what must hold whatever arrives.
//
// Input: byte 0 the family (low two bits: Qen78, Qen, Qad, none) and whether the length word
// is set to the image's length (bit 2), byte 1 the user's access level, bytes 2 and 3 the
// image length (low byte first, cut to what is there), then the image, then the rest, used
// as fast-data packet, status packet, information pages and limit table.
#include "device/block_data.h"
#include "fuzz/device/require.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint8_t families[] = {block_family::Qen78, block_family::Qen, block_family::Qad, 0};

// A folder without status descriptions: the status page's lines then depend on the input
// alone, not on reading the working folder's description file for every input. The
// descriptions are the tag file target's input.
const QString &noStatusFolder()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t mode = data[0];
    tLogin login;
    login.nUsr = data[1] % 6;
    std::size_t imageLength = data[2] | data[3] << 8;
    data += 4;
    size -= 4;
    if (imageLength > size)
        imageLength = size;
    CStringB image(reinterpret_cast<const char *>(data), static_cast<qsizetype>(imageLength));
    const CStringB rest(reinterpret_cast<const char *>(data + imageLength), static_cast<qsizetype>(size - imageLength));
    if ((mode & 4) && image.size() >= 4) {
        image[2] = static_cast<char>(image.size() & 0xFF);
        image[3] = static_cast<char>(image.size() >> 8);
    }

    CBlockData model;
    model.SetDeviceType(families[mode & 3]);
    model.Parameters().SetStatusFolder(noStatusFolder());
    model.SetAppConfig(login, (mode & 8) != 0, platform::WindowHandle::None);
    model.AddPacketParams(rest);
    const bool taken = model.SetRawData(image);
    require(!taken || model.RawData() == image);
    model.AddPacketParams(rest);
    model.AddPacketStatusParams(rest);

    const auto *page = reinterpret_cast<const std::uint8_t *>(rest.constData());
    model.AddParamInfo78(page, static_cast<int>(rest.size()), (mode & 16) != 0);
    const CStringB limits = rest.left(rest.size() / 2);
    model.AddParamInfo(&limits, page, static_cast<int>(rest.size()));

    QStringList lines;
    require(model.GetParamStatus(lines));
    for (const QString &line : lines)
        require(line.count('\t') == 5);

    CParamTreeArray tree;
    model.GetParamTree(tree);
    for (std::size_t i = 1; i < tree.size(); ++i)
        require(tree[i - 1].nParNr <= tree[i].nParNr);

    tErrorHistory history;
    model.GetErrorHistoryInfos(&history);
    require(history.Infos.size() == history.Words.size());
    for (const CParamData &value : history.Values)
        require(value.nParIdx >= 0);

    CStringB text;
    for (const int block : {1, 2, 3, 4, 9, 24})
        model.GetPageStr(block, &text);
    int value = 0;
    int phase = 0;
    model.GetPeriodicData(&value, &phase);

    CParamInfoValue entry;
    for (const int number : {701, 761, 978, 981, 982, 3301, 3128})
        for (const int index : {0, 1, 13, 14, 200})
            model.GetParam(number, &entry, index);
    return 0;
}
