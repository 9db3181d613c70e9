#pragma once

// What the UI tests share: the program's log in a temporary folder, read back as lines, the
// language table of the test workbook in a chosen language, and doubles of the main frame.

#include "device/automat.h"
#include "device/vut/automat_status.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation_tables.h"
#include "platform/message_window.h"
#include "ui/frame_objects.h"
#include "ui/main_frame_services.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

namespace ui_testing {

// The language and parameter-description tables come from the test workbooks: column 0
// English, 1 German.
class LanguageHost : public ITranslationHost {
public:
    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.languageFile = QStringLiteral(TORVA_TEST_WORKBOOKS "/language_good.xls");
        sources.languageSheet = QStringLiteral("Torva_LNG");
        sources.language = language;
        sources.parameterFile = QStringLiteral(TORVA_TEST_WORKBOOKS "/parameters_point.xls");
        return sources;
    }
    void SetTableCrcOk(int, bool) override {}
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}
    int language = 0;
};

// Installs the workbook's language table in the language while it lives and leaves the
// English table behind.
class TestLanguage {
public:
    explicit TestLanguage(int language = 0) { Load(language); }
    ~TestLanguage()
    {
        Load(0);
        SetTranslationHost(nullptr);
    }
    TestLanguage(const TestLanguage &) = delete;
    TestLanguage &operator=(const TestLanguage &) = delete;

    void Load(int language)
    {
        m_host.language = language;
        SetTranslationHost(&m_host);
        LoadTranslationTable(kLanguageTable);
    }

private:
    LanguageHost m_host;
};

// The program's log, written into a temporary folder while it lives.
class TestLog {
public:
    explicit TestLog(short level = 4)
        : m_log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        m_log.Init(m_dir.path() + QStringLiteral("/Log.txt"), level, 0);
        SetAppLog(&m_log);
    }
    ~TestLog() { SetAppLog(nullptr); }
    TestLog(const TestLog &) = delete;
    TestLog &operator=(const TestLog &) = delete;

    QList<QByteArray> lines() const
    {
        QFile file(m_log.GetFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = file.readAll().split('\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // Lines that contain the part.
    QList<QByteArray> linesWith(const QByteArray &part) const
    {
        QList<QByteArray> out;
        for (const QByteArray &line : lines())
            if (line.contains(part))
                out.append(line);
        return out;
    }
    bool contains(const QByteArray &part) const { return !linesWith(part).isEmpty(); }

    CLog &log() { return m_log; }

private:
    QTemporaryDir m_dir;
    CLog m_log;
};

// A window that notes every message it is given, with the text a message lends it.
class MessageRecorder : public platform::MessageWindow {
public:
    explicit MessageRecorder(platform::WindowHandle parent = platform::WindowHandle::None)
        : platform::MessageWindow(parent)
    {
    }

    struct Seen {
        platform::MessageId id;
        platform::WParam wParam;
        platform::LParam lParam;
        QString text;
    };
    std::vector<Seen> seen;

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        const QString *text = message.payload.get<const QString>();
        seen.push_back({message.id, message.wParam, message.lParam, text ? *text : QString()});
        return 0;
    }
};

// A device object that knows its name and number and scales values of types 18 to 22 by ten;
// with a status store of its own it passes for a Vut device object.
class NamedAutomat : public CAutomat {
public:
    // The Vut status words: current fuel and the stage counts of both fuels.
    void SetVutStatus(std::uint16_t fuel, std::uint16_t stagesFuel0, std::uint16_t stagesFuel1)
    {
        m_pCouplData = &status;
        status.SetValue(CAutomatStatus::CurrentFuel, fuel, static_cast<std::uint16_t>(~fuel));
        status.SetValue(CAutomatStatus::CurveTypeFuel0, stagesFuel0, static_cast<std::uint16_t>(~stagesFuel0));
        status.SetValue(CAutomatStatus::CurveTypeFuel1, stagesFuel1, static_cast<std::uint16_t>(~stagesFuel1));
    }

    CAutomatStatus status;
    QByteArray name = "X";
    QByteArray number = "0x0101";

    int GetAutomatName(CStringB *out) override { return put(out, name); }
    int GetAutomatNumber(CStringB *out) override { return put(out, number); }
    int GetBurnerID(CStringB *out) override { return put(out, "1234"); }
    std::int32_t GetCalcValue(std::int32_t value, std::uint8_t) override { return value * 10; }

private:
    static int put(CStringB *out, const QByteArray &text)
    {
        if (!out)
            return -1;
        *out = text;
        return 0;
    }
};

// Loads the parameter-description table of a workbook (the test workbook of parameter texts
// unless told; English), and records unit texts in the id vector as a loaded language table would.
class ParameterTexts : public ITranslationHost {
public:
    explicit ParameterTexts(QString file = QStringLiteral(TORVA_TEST_WORKBOOKS "/parameters_texts.xls"))
        : m_file(std::move(file))
    {
        SetTranslationHost(this);
        LoadTranslationTable(kParameterTable);
        AppendToIdVector(177, QStringLiteral("D_UNIT_PERCENT"), QStringLiteral("%"));
        AppendToIdVector(178, QStringLiteral("D_UNIT_TEMP"), QStringLiteral("\u00b0C"));
        AppendToIdVector(180, QStringLiteral("D_UNIT_PRESSURE"), QStringLiteral("mbar"));
        AppendToIdVector(182, QStringLiteral("D_UNIT_SECOND"), QStringLiteral("s"));
        AppendToIdVector(183, QStringLiteral("D_UNIT_MINUTE"), QStringLiteral("min"));
    }
    ~ParameterTexts() override { SetTranslationHost(nullptr); }
    ParameterTexts(const ParameterTexts &) = delete;
    ParameterTexts &operator=(const ParameterTexts &) = delete;

    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.parameterFile = m_file;
        return sources;
    }
    void SetTableCrcOk(int, bool ok) override { crcOk = ok; }
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}

    bool crcOk = false;

private:
    QString m_file;
};

// A page whose main list holds rows with parameter records (and rows without); a record's value
// is its value in column 1.
class RecordListPage : public CPropPage {
public:
    RecordListPage()
        : CPropPage(100)
    {
        list.setModel(&model);
    }

    void addRow(const tTreeItemData &record, const QStringList &cells)
    {
        records[model.rowCount()] = record;
        addPlainRow(cells);
    }
    void addPlainRow(const QStringList &cells)
    {
        QList<QStandardItem *> items;
        for (const QString &cell : cells)
            items.append(new QStandardItem(cell));
        model.appendRow(items);
    }
    QString text(int row, int column) const
    {
        const QStandardItem *item = model.item(row, column);
        return item ? item->text() : QString();
    }

    tTreeItemData *GetParamInfo(int row, QAbstractItemView *view) override
    {
        const auto it = records.find(row);
        return view == &list && it != records.end() ? &it->second : nullptr;
    }
    QAbstractItemView *GetMainList() override { return &list; }
    int GetColumnValue(int column, tTreeItemData *record) override
    {
        return column == 1 && record ? record->nValue : NoValue;
    }

    QStandardItemModel model;
    QTableView list;
    std::map<int, tTreeItemData> records;
};

// Stands in for the main frame behind the UI kit while it lives: its configuration, its
// device object (none until a test sets one) and the login dialog.
class FrameDouble : public IMainFrameServices {
public:
    FrameDouble()
    {
        SetFrameConfiguration(&configuration);
        SetMainFrameServices(this);
    }
    ~FrameDouble() override
    {
        SetMainFrameServices(nullptr);
        SetFrameAutomat(nullptr);
        SetFrameConfiguration(nullptr);
    }
    FrameDouble(const FrameDouble &) = delete;
    FrameDouble &operator=(const FrameDouble &) = delete;

    bool IsLoginOnline() override { return online; }
    bool IsOfflineStart() override { return offlineStart; }
    void SetOfflineFile(const QString &path) override { offlineFile = path; }
    platform::WindowHandle LoginDialog() override { return loginDialog; }

    CConfiguration configuration;
    bool online = false;
    bool offlineStart = false;
    QString offlineFile;
    platform::WindowHandle loginDialog = platform::WindowHandle::None;
};

// The German locale for the C library (built beside the tests, LOCPATH) and for Qt while it
// lives; ok() tells whether the C library took it.
class GermanLocale {
public:
    GermanLocale()
        : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        ::setenv("LOCPATH", TORVA_TEST_LOCALES, 1);
        m_ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_previous.constData());
        QLocale::setDefault(QLocale::c());
    }
    GermanLocale(const GermanLocale &) = delete;
    GermanLocale &operator=(const GermanLocale &) = delete;

    bool ok() const { return m_ok; }

private:
    QByteArray m_previous;
    bool m_ok = false;
};

// The local time zone while it lives.
class TimeZone {
public:
    explicit TimeZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace ui_testing
