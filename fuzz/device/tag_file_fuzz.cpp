// Reads arbitrary bytes as a tagged text file: the items of unload, backup and status
// description files, the backup readers with their signature check, and a change set and read
// again. The file is written once and read by the loader and the header reader, which read
// files themselves; the other readers take the loaded text, as they do after their own load.
#include "device/parameters.h"
#include "device/qen_backup_file.h"
#include "device/tag_file.h"
#include "fuzz/device/require.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// The file lives in memory where the system offers it, so writing it for every input costs no
// disk time.
QString workFolder()
{
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                       ? QStringLiteral("/dev/shm/torva-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/torva-fuzz-XXXXXX"));
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString folder = workFolder();
    const QString path = folder + QStringLiteral("/status_Qen.xml");
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(file.write(bytes) == bytes.size());
    }

    CTagFile tags;
    require(tags.Load(path));
    require(tags.Text() == bytes);
    CStringB value;
    for (const char *tag : {"<state>", "<output>", "<SlowData>", "<FastData>", "<CRCSignature>", "<dataBlock7>"})
        tags.GetValue(tag, value);

    CParameters parameters;
    parameters.SetDeviceType(block_family::Qen);
    parameters.SetStatusFolder(folder);
    for (const int number : {0, 962, 3128, -1})
        parameters.GetStatusCategory(tags, number);

    tUnloadHeader header;
    CTagFile::ReadBackupHeader(path, &header);
    qen_backup::QenValues qen;
    qen_backup::ReadQen(tags, qen);
    qen_backup::Qen78Values qen78;
    qen_backup::ReadQen78(tags, qen78);

    // A value that is taken can be read, and reads as it was set unless an opening tag without
    // its closing tag came before it.
    const CStringB set = bytes.left(bytes.size() / 3);
    CStringB before;
    const bool unclosed = !tags.GetValue("<Field4>", before) && bytes.contains("<Field4>");
    if (tags.SetValue("<Field4>", set)) {
        CStringB read;
        require(tags.GetValue("<Field4>", read));
        require(unclosed || read == set);
    }
    return 0;
}
