/*
 * Checks the dynamic symbol table of the device library by running nm on it and matching demangled
 * names. ExportedSymbols collects one line per defined dynamic symbol, and Exports decides whether
 * one of those lines names a given symbol. Each test calls ExportedSymbols first and stops at once
 * when it returns nothing, so a missing library or a failing nm shows as one failed assertion
 * instead of a long list of absent names. The tests require the device classes and the Qad entry
 * points to be visible, and the sequence and serial classes to stay out of the table.
 */
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The dynamic symbols that the device library defines, demangled.
QStringList ExportedSymbols()
{
    // -D reads the dynamic table, -C demangles the names, and --defined-only drops the symbols the
    // library only imports from elsewhere.
    QProcess nm;
    nm.start("nm", {"-D", "-C", "--defined-only", TORVA_DEVICE_LIBRARY});
    // A run longer than 30 seconds or a nonzero exit code gives an empty list, which the first
    // assertion of every test turns into a failure.
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        return {};
    // nm prints one symbol per line as address, type letter and name; empty lines are dropped so
    // they never take part in a match.
    return QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A name matches when it ends the line, as vtables, typeinfo and C functions do, or when its
// argument list follows it; the leading space keeps " vtable for CAutomat" from matching a line
// ending in "vtable for CAutomatHul", and " CAutomat::CAutomat(" from matching the CAutomatHul
// constructor.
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
        "CParamData::MakeInverse",
        "CParamInfoValue::CParamInfoValue",
        "CTagFile::Load",
        "CTagFile::GetValue",
        "CTagFile::SetValue",
        "CTagFile::Save",
        "CTagFile::ReadBackupHeader",
        "InvertBytes",
        "SetAppMainWindow",
        "CAutomatQen78::CAutomatQen78",
        "CAutomatQen78::~CAutomatQen78",
        "vtable for CAutomatQen78",
        "CAutomatQen::CAutomatQen",
        "CAutomatQen::~CAutomatQen",
        "vtable for CAutomatQen",
        "CAutomatQenBase::OnValueReady",
        "CAutomatQenBase::OnValueTT",
        "CAutomatVut::CAutomatVut",
        "CAutomatVut::~CAutomatVut",
        "vtable for CAutomatVut",
        "typeinfo for CAutomatVut",
        "CAutomatVut::OnValueReady",
        "CAutomatVut::GetParamsFromArray",
        "CAutomatStatus::CAutomatStatus",
        "CAutomatStatus::GetValue",
        "CAutomatStatus::SetValue",
    };
    // Each absent name is reported on its own, so one run lists every missing export.
    for (const QString &name : expected)
        EXPECT_TRUE(Exports(symbols, name)) << name.toStdString();
}

TEST(DeviceExportsTest, TheQadFamilyIsReachedByPlainFunctionsAndItsDeviceClass)
{
    const QStringList symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.isEmpty());
    // C linkage: the name stands alone, without an argument list.
    for (const char *function :
         {"_InitSerialIO", "_DestroySerialIO", "_QueryQadDevice", "_EndQadQuery", "_Identify", "_PostInitSeq", "_SetAppConfig",
          "_SetLogin", "_SetFastData", "_GetParam", "_GetParamData", "_GetParamMap", "_GetParamStatus",
          "_GetParamTree", "_GetPageStr", "_GetPeriodicData", "_GetErrorHistoryInfos", "_GetDisconnectedSeconds",
          "_BackupData", "_UnloadData"}) {
        const QString name = QString::fromLatin1(function);
        // Requiring " T " before the name accepts only global symbols in the code section, and
        // endsWith rejects a C++ function of the same name, whose demangled form carries an
        // argument list.
        EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(),
                                [&](const QString &line) { return line.endsWith(" T " + name); }))
            << function;
    }
    for (const char *name : {"CAutomatQad::CAutomatQad", "CAutomatQad::~CAutomatQad", "vtable for CAutomatQad",
                             "typeinfo for CAutomatQad", "CAutomatQad::Login", "CAutomatQad::DecodeParamValue",
                             "CAutomatQad::SetLoginPasswords"})
        EXPECT_TRUE(Exports(symbols, QString::fromLatin1(name))) << name;
    // Any line that merely contains a hidden fragment fails, so members, vtables and typeinfo of
    // those types are all caught.
    for (const QString &line : symbols) {
        for (const char *hidden : {"CSerialIO", "CSerial::", "QadFrameReceiver", "qad::"})
            EXPECT_FALSE(line.contains(QLatin1String(hidden))) << line.toStdString();
    }
}

TEST(DeviceExportsTest, SequencesStayHidden)
{
    const QStringList symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.isEmpty());
    // "CQenSequence::" needs its own entry, since "CSequence::" is not a substring of it.
    for (const char *hidden : {"CSequence::", "vtable for CSequence", "typeinfo for CSequence", "CQenSequence::",
                               "CLoginSeq", "CRParamSeq", "CPgSeq", "CPeriodPagesSeq", "CPeriodTTSeq", "CAllPgSeq"}) {
        for (const QString &line : symbols)
            EXPECT_FALSE(line.contains(hidden)) << line.toStdString();
    }
}

} // namespace
