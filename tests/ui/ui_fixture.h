#pragma once

// What the UI tests share: the program's log in a temporary folder, read back as lines, the
// language table of the test workbook in a chosen language, and doubles of the main frame.

#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation_tables.h"
#include "platform/message_window.h"
#include "ui/frame_objects.h"
#include "ui/main_frame_services.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <vector>

namespace ui_testing {

// The language table comes from the test workbook: column 0 English, 1 German.
class LanguageHost : public ITranslationHost {
public:
    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.languageFile = QStringLiteral(TORVA_TEST_WORKBOOKS "/language_good.xls");
        sources.languageSheet = QStringLiteral("Torva_LNG");
        sources.language = language;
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

// A device object that knows its name and number and scales values of types 18 to 22 by ten.
class NamedAutomat : public CAutomat {
public:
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

// Stands in for the main frame behind the UI kit while it lives: its configuration, its
// device object (none until a test sets one), the login dialog and the Vut status values.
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

    std::uint16_t GetVutStatusValue(int index) override
    {
        const auto it = vutStatus.find(index);
        return it == vutStatus.end() ? 0xFFFF : it->second;
    }
    bool IsLoginOnline() override { return online; }
    void SetOfflineFile(const QString &path) override { offlineFile = path; }
    platform::WindowHandle LoginDialog() override { return loginDialog; }

    CConfiguration configuration;
    std::map<int, std::uint16_t> vutStatus;
    bool online = false;
    QString offlineFile;
    platform::WindowHandle loginDialog = platform::WindowHandle::None;
};

} // namespace ui_testing
