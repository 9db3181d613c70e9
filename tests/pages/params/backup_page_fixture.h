/*
 * Runs the backup and restore page with no main program and no unit behind it. The constructor
 * installs the fixture's log, configuration, services, main window, device and clock as the page's
 * globals, and moves the working folder into a temporary one so relative backup paths land there.
 * The page is built only on first use, so a test can set the doubles first. BackupDevice and
 * PageFrameDouble record what the page asks of them and answer with their public fields. deliver()
 * then plays the device's replies into the page. The destructor drops the page before any global
 * is cleared.
 */
#pragma once

// The backup and restore page on its own: a device object, the main frame's services and
// window, the configuration and the log are doubles the test sets up; message boxes are
// answered by the test.

#include "app/print_service.h"
#include "pages/common/page_frame.h"
#include "pages/params/backup_files.h"
#include "pages/params/page_backup_restore.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"
#include "tests/common/frame_double.h"
#include "tests/common/recording_log_host.h"
#include "ui/butt.h"
#include "ui/child_dialog.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace backup_testing {

// Stands in for the page's frame. Each call is recorded in a public field and answered from one,
// so a test can both steer the page and check what it asked for.
class PageFrameDouble : public IPageFrame {
public:
    bool GetParamValue(platform::WindowHandle, int nParNr, int nIndex) override
    {
        // Every read request is kept in order, and the result is readsStart whatever the
        // parameter, so a test can make all reads fail to start at once.
        reads.push_back({nParNr, nIndex});
        return readsStart;
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int) override
    {
        // A parameter in infos gets exactly that description. Any other parameter gets a made-up
        // one only while describes is true, built from its number, burnerIdType and an edit mode
        // of 4.
        if (const auto it = infos.find(nParNr); it != infos.end()) {
            *info = it->second;
            return true;
        }
        if (!describes)
            return false;
        info->nParNr = nParNr;
        info->cType = burnerIdType;
        info->cEdit = 4;
        return true;
    }
    void LockNavigation(bool lock, int page) override { locks.push_back({lock, page}); }
    bool IsLinkActivity() const override { return linkActivity; }
    std::uint8_t CurrentPhase() const override { return 255; }
    void SetLinkActivity(bool on, int operation) override
    {
        linkActivity = on;
        // activity changes only when the link is switched on, so after the page ends its operation
        // the test can still see which one it started.
        if (on)
            activity = operation;
    }
    void ShowWait(const QString &text, bool show) override
    {
        // The text is kept only while the wait indicator is shown; hiding it clears the text, so
        // an empty waitText with waitShown false means nothing is pending.
        waitText = show ? text : QString();
        waitShown = show;
    }
    bool IsTrendRunning() const override { return trendRunning; }
    platform::WindowHandle PageHandle(int) const override { return platform::WindowHandle::None; }
    bool IsClosing() const override { return closing; }
    void ResendPassword() override { ++passwordsResent; }
    void RunCommand(platform::WParam id) override { commands.push_back(id); }
    bool PrintSheet(const tPrintRequest &request, bool preview) override
    {
        prints.push_back({request.pageTitle, preview});
        return true;
    }

    std::map<int, CParamInfo> infos;
    std::vector<std::pair<int, int>> reads;
    bool readsStart = true;
    bool closing = false;
    bool linkActivity = false;
    int activity = 0;
    std::vector<std::pair<bool, int>> locks;
    QString waitText;
    bool waitShown = false;
    bool trendRunning = false;
    bool describes = true;
    std::uint8_t burnerIdType = 7;
    int passwordsResent = 0;
    std::vector<platform::WParam> commands;
    // Title and preview flag of each sheet printed.
    std::vector<std::pair<QString, bool>> prints;
};

// Login state for the page: IsOfflineStart always answers the opposite of online, so a test moves
// between the two modes by flipping one flag.
class ServicesDouble : public IMainFrameServices {
public:
    bool IsLoginOnline() override { return online; }
    bool IsOfflineStart() override { return !online; }
    void SetOfflineFile(const QString &path) override { offlineFile = path; }
    // Hands out the login window's handle only while hasLogin is set, and otherwise the empty
    // handle, which lets a test simulate a frame without a login dialog.
    platform::WindowHandle LoginDialog() override { return hasLogin ? login.handle() : platform::WindowHandle::None; }

    bool online = true;
    bool hasLogin = true;
    QString offlineFile;
    testing_support::FrameDouble login;
};

// A device object that records the backup, restore and unload it is asked for and answers as
// the test says; the test plays the device's replies.
class BackupDevice : public CAutomat {
public:
    // One request to start a backup or restore, with its flags, both file names and the
    // description, as the page passed them.
    struct Start {
        bool backup;
        bool restore;
        CStringB file;
        CStringB fileInv;
        CStringB text;
    };
    std::vector<Start> starts;
    std::vector<CStringB> unloads;
    std::vector<std::pair<int, platform::MessageId>> reads;
    int allPages = 0;
    bool startAnswer = true;
    bool readAnswer = true;
    int burnerIdValid = 0;

    int GetAutomatName(CStringB *out) override
    {
        *out = "Unit SIM";
        return 0;
    }
    int GetAutomatNumber(CStringB *out) override
    {
        *out = "0x0101";
        return 0;
    }
    int GetBurnerID(CStringB *out) override
    {
        *out = "4711";
        return 0;
    }
    int IsBurnerIdValid(std::uint32_t, const CStringB &) override { return burnerIdValid; }
    // Records the request and answers with startAnswer. No transfer happens, so the page waits
    // until the test delivers the device's messages.
    bool StartBkpRst(Window, MessageId, bool backup, bool restore, const CStringB &file, const CStringB &fileInv,
                     const CStringB &text) override
    {
        starts.push_back({backup, restore, file, fileInv, text});
        return startAnswer;
    }
    // The unit's unload writes its identity into the unload file, as the device families do.
    void UnloadData(const CStringB &file, Window, int) override
    {
        // The path is recorded even when the file cannot be loaded. In that case nothing is
        // written, and the page later finds an unload file without the unit's identity.
        unloads.push_back(file);
        CTagFile unload;
        if (unload.Load(QString::fromLocal8Bit(file))) {
            unload.SetValue("<AutomatName>", "Unit SIM");
            unload.SetValue("<AutomatID>", "4");
            unload.SetValue("<BurnerID>", "4711");
            unload.SetValue("<UserID>", "2");
            unload.Save();
        }
    }
    bool GetParamValue(Window, MessageId msg, int nParNr, int, int, int) override
    {
        reads.push_back({nParNr, msg});
        return readAnswer;
    }
    std::uint16_t GetParaNrRef(int) override { return 4001; }
    // Only counts the calls and reports success, so a test can check how often the page asked to
    // reload all pages.
    int GetAllPages(Window) override
    {
        ++allPages;
        return 0;
    }
};

class BackupPageTest : public ::testing::Test {
protected:
    // Order matters here: the globals are set before any page exists, and the current folder moves
    // into m_dir so the page's relative backup paths stay inside the temporary folder. Message
    // boxes are answered yes, and modal dialogs are cancelled unless a test sets m_dialogAnswer.
    BackupPageTest()
    {
        m_log.Init(m_dir.filePath(QStringLiteral("Log.txt")), 4, 0);
        SetAppLog(&m_log);
        SetFrameConfiguration(&m_config);
        SetMainFrameServices(&m_services);
        SetMainWindow(nullptr, m_main.handle());
        m_main.family = device_state::FamilyQen78;
        m_config.SetUser(2);
        m_device.m_Ident.cAutomatType = device_state::FamilyQen78;
        m_device.m_pMainFrame = m_main.handle();
        SetFrameAutomat(&m_device);
        backup_files::SetClock([this] { return m_now; });
        m_savedDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_host.answer = IDYES;
        CChildDialog::SetModalHook([this](CChildDialog &dialog) { return m_dialogAnswer ? m_dialogAnswer(dialog) : IDCANCEL; });
    }
    // The page goes first, while the hooks and globals it may still touch are in place. The rest
    // is undone in roughly the reverse order of the constructor, so the next test starts from
    // empty globals.
    ~BackupPageTest() override
    {
        m_page.reset();
        CChildDialog::SetModalHook({});
        QDir::setCurrent(m_savedDir);
        backup_files::SetClock({});
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        SetMainFrameServices(nullptr);
        SetFrameConfiguration(nullptr);
        SetAppLog(nullptr);
    }

    CPageBackupRestore &page()
    {
        // Built on first use, so settings made on the doubles in a test body are in force when the
        // page's constructor reads them.
        if (!m_page)
            m_page = std::make_unique<CPageBackupRestore>(nullptr, platform::WindowHandle::None, m_frame);
        return *m_page;
    }

    CButt &button(int id) { return *page().Button(id); }

    // Delivers a message to the page as the device would.
    platform::LResult deliver(platform::MessageId id, platform::WParam w, platform::LParam l)
    {
        // A synchronous send: the page has handled the message when this returns, so the test can
        // check its state on the next line.
        return platform::sendMessage(page().handle(), id, w, l);
    }

    void writeBackup(const QString &stem, const QByteArray &date, const QByteArray &family = "4")
    {
        // The folder of the stem is created first, so a stem under a folder that does not exist
        // yet, such as one under bkp, still works.
        QDir().mkpath(QFileInfo(stem).path());
        QFile unload(stem + QStringLiteral(".unl"));
        ASSERT_TRUE(unload.open(QIODevice::WriteOnly));
        // Writes only the tags the page's list reads, with the given date and family. The image
        // file beside it makes the row one that can be restored.
        unload.write("<AutomatName>Unit SIM</AutomatName>\r\n<AutomatID>" + family
                     + "</AutomatID>\r\n<UserID>2</UserID>\r\n<LastSaveDate>" + date
                     + "</LastSaveDate>\r\n<BackupDescription>old</BackupDescription>\r\n");
        QFile image(stem + QStringLiteral(".bkp"));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("image");
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : m_host.boxes)
            texts << box.text;
        return texts;
    }

    bool logged(const QString &part) const
    {
        // Reads the whole log file anew on each call, so it sees every line written up to that
        // moment.
        QFile file(m_log.GetFilePath());
        return file.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(file.readAll()).contains(part);
    }

    // Declared first so it is destroyed last, after the log that writes into it and the page whose
    // files live in it.
    QTemporaryDir m_dir;
    CLog m_log;
    testing_support::RecordingLogHost m_host;
    CConfiguration m_config;
    ServicesDouble m_services;
    testing_support::FrameDouble m_main;
    BackupDevice m_device;
    PageFrameDouble m_frame;
    // The fixed time the backup_files clock hands out, so proposed names and time stamps are the
    // same on every run.
    QDateTime m_now{QDate(2026, 12, 14), QTime(18, 30, 5)};
    QString m_savedDir;
    // Answers the page's modal dialogs through the hook set in the constructor. While it is empty
    // every dialog is cancelled.
    std::function<int(CChildDialog &)> m_dialogAnswer;
    std::unique_ptr<CPageBackupRestore> m_page;
};

} // namespace backup_testing
