#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The dynamic symbols that the device library defines, demangled.
QStringList ExportedSymbols()
{
    QProcess nm;
    nm.start("nm", {"-D", "-C", "--defined-only", TORVA_DEVICE_LIBRARY});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        return {};
    return QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool Exports(const QStringList &symbols, const QString &name)
{
    for (const QString &line : symbols) {
        if (line.endsWith(' ' + name) || line.contains(' ' + name + '('))
            return true;
    }
    return false;
}

TEST(DeviceExportsTest, DeviceClassesAndTheTypesTheUpperLayersBuildAreExportedByName)
{
    const QStringList symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.isEmpty()) << "nm gave nothing for " TORVA_DEVICE_LIBRARY;
    const QStringList expected = {
        "CAutomat::CAutomat",
        "CAutomat::~CAutomat",
        "vtable for CAutomat",
        "typeinfo for CAutomat",
        "CAutomat::GetParamKey",
        "CAutomat::EncodeValue",
        "CAutomat::DecodeValue",
        "CAutomat::GetInvalidVal",
        "CAutomat::IsCloseRequest",
        "CAutomat::Log",
        "MergeDWordArray",
        "CAutomatHul::CAutomatHul",
        "CAutomatHul::~CAutomatHul",
        "vtable for CAutomatHul",
        "typeinfo for CAutomatHul",
        "CAutomatHul::Init",
        "CAutomatHul::IsOutOfRange",
        "CAutomatHul::OnSeqFinished",
        "CAutomatHul::OnError",
        "CAutomatHul::IsDeviceConnected",
        "CParamInfo::CParamInfo",
        "CParamInfo::GetMin",
        "CParamInfo::GetMax",
        "typeinfo for CParamInfo",
        "CParamData::MakeInverse",
        "CParamInfoValue::CParamInfoValue",
        "CTagFile::Load",
        "CTagFile::GetValue",
        "CTagFile::SetValue",
        "CTagFile::Save",
        "CTagFile::ReadBackupHeader",
        "InvertBytes",
        "SetAppMainWindow",
    };
    for (const QString &name : expected)
        EXPECT_TRUE(Exports(symbols, name)) << name.toStdString();
}

TEST(DeviceExportsTest, SequencesStayHidden)
{
    const QStringList symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.isEmpty());
    for (const char *hidden : {"CSequence::", "vtable for CSequence", "typeinfo for CSequence"}) {
        for (const QString &line : symbols)
            EXPECT_FALSE(line.contains(hidden)) << line.toStdString();
    }
}

} // namespace
