#pragma once

#include "app/automat_holder.h"
#include "app/login_dialog.h"

#include "ui/child_dialog.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>

class CButt;
class CEdi;
class CMainFrame;
class QCheckBox;
class QComboBox;
class QRadioButton;

// "Login": the user chooses online work with the device on the bus or offline work with a stored
// data file, the access level and the password. The dialog also runs the start-up of a connection:
// its step machine (HulStartup, WM_NEXTSTEP) and the device factory (SetAutomat). The frame makes
// it once and only shows and hides it afterwards.
class CLoginDlg : public CChildDialog, public ILoginDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 153;
    static constexpr int IDC_OFFLINE = 1164;
    static constexpr int IDC_ONLINE = 1165;
    static constexpr int IDC_BACKUP_RESTORE = 1166;
    static constexpr int IDC_TRENDING = 1167;
    static constexpr int IDC_PASSWORD = 1168;
    static constexpr int IDC_AUTO_BACKUP = 1170;
    static constexpr int IDC_USER = 1174;
    static constexpr int IDC_KEYS = 1341;

    // The timer of the start-up's pause while the old device object goes.
    static constexpr std::uintptr_t kDelayTimer = 1;

    explicit CLoginDlg(CMainFrame &frame);
    ~CLoginDlg() override;

    // The translated name of an access level; empty for a code that is none.
    static QString GetUserLevelName(int level);
    // The untranslated name of a family byte of the register; empty for one that names none.
    static QString FamilyText(int family);

    // ILoginDlg.
    platform::WindowHandle Handle() const override { return handle(); }
    void ShowDialog() override;
    void HideDialog() override;
    bool IsOnline() const override { return m_bOnlineMode; }
    bool IsOfflineStart() const override { return m_bOfflineStart; }
    int GetLevel() const override;
    bool IsLoginAccepted() const override { return m_bLoginAccepted; }
    bool GetDeleteAutomat() const override { return m_bDeleteAutomat; }
    void SetDeleteAutomat(bool on) override { m_bDeleteAutomat = on; }
    bool IsAutoBackup() const override { return m_bAutoBackup; }
    void SetAutoBackup(bool on) override;
    QString GetDataFile() const override { return m_strDataFile; }
    void SetDataFile(const QString &path) override { m_strDataFile = path; }
    void InitUser(bool keepSelection) override;
    void ShowCautionOnce() override;
    void SetPassword(const QString &password) override;

    // What the pages read: the start-up made a new device object.
    bool IsNewAutomat() const { return m_bNewAutomat; }
    bool IsTrendingRegime() const { return m_bRegime; }
    int Step() const { return m_nStep; }

    void AllInit();

    // Handlers of the controls.
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedOnline();
    void OnBnClickedOffline();
    void OnBnClickedBackupRestore();
    void OnBnClickedTrending();
    void OnCbnSelchangeUser();
    void OnBnClickedKeys();

    // The start-up step machine and its reply handlers (login_startup.cpp).
    int HulStartup(platform::WParam wParam, platform::LParam lParam);
    platform::LResult OnPing(platform::LParam result);
    platform::LResult OnAllPgLng(platform::WParam code, platform::LParam value);
    platform::LResult OnParam112(platform::Message &message);
    platform::LResult OnASNReady(platform::Message &message);
    platform::LResult OnParamValue();
    platform::LResult OnRestoreStatus(platform::Message &message);
    // The answer of a Qad unit's identification: whether its frames came.
    static platform::MessageId QadIdentifiedMessage();
    platform::LResult OnQadIdentified(platform::WParam identified);
    // A Qad unit that sends nothing: the start-up ends and the dialog comes back.
    int QadNotConnected();

    // The device factory and the login record (login_factory.cpp).
    int SetAutomat();
    void SetPwdEbene();

    // Messages relayed or logged.
    platform::LResult OnError(platform::WParam wParam, platform::LParam lParam);
    platform::LResult OnPeriodicPwd(platform::WParam wParam, platform::LParam lParam);
    platform::LResult OnRestoreOk();
    platform::LResult OnLogParamInfo(platform::Message &message);
    platform::LResult OnLogCouplPoint(platform::Message &message);
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam lParam);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void reject() override;

private:
    class CReplies;
    friend class CReplies;

    void OnInitDialog();
    void OnShowWindow(bool show);
    void OnTimer(std::uintptr_t id);
    // A start-up message of the current run, through its reply window.
    platform::LResult OnReply(platform::Message &message);
    platform::WindowHandle Replies() const;
    void NewRun();

    // Steps of the machine.
    int Step0(QString &busy);
    int Step1(QString &busy);
    int Step2(QString &busy);
    int Step3(QString &busy, platform::LParam lParam);
    int Step4(QString &busy);
    int Step5(QString &busy, platform::LParam lParam);
    int Step6(QString &busy);
    int Step7(QString &busy);
    int Step9(QString &busy);
    int Step10(QString &busy);
    int Step11(QString &busy);
    int Step12(platform::WParam wParam);
    int Step15(QString &busy);
    int CommonEnd(const QString &busy);
    int GoOn(const QString &busy);
    int ErrorEnd(unsigned textId);
    int FatalEnd();
    // The device object of a step that works only for the families given (none: every family).
    // Null when the step has nothing to do here or no device object to do it with; then
    // `result` holds what the step answers (it went on, or the start-up ended with an error).
    CAutomatHolder::Ptr StepAutomat(std::initializer_list<std::uint8_t> families, const QString &busy, int &result);
    // The device kind of the running start-up: 3 Vut, 1 Qen, 4 Qen78, 99 Qad (the register's).
    std::uint8_t Family() const;
    int OfflinePageMode() const { return m_bRegime ? 2 : 3; }
    void StoreUserLevel();
    // Whether Qen7..8's parameter check is due by its fast-data block 84.
    bool IsParamCheckDue();

    int Log(int level, const char *function, int line, const QString &text, bool show = false, unsigned style = 0,
            bool keepBusy = false);
    void ShowWait(const QString &text);
    void HideWait();
    void SetLocked(bool locked);
    void SetOkCaption();
    int SelectedLevel() const;
    void SetFamilyCaption();
    void ForgetPassword();

    CMainFrame &m_frame;

    QRadioButton *m_pOnline;
    QRadioButton *m_pOffline;
    QRadioButton *m_pBackupRestore;
    QRadioButton *m_pTrending;
    QComboBox *m_pUser;
    CEdi *m_pPassword;
    CButt *m_pKeys;
    QCheckBox *m_pAutoBackup;
    CButt *m_pOk;
    CButt *m_pCancel;

    bool m_bOnlineMode = false;
    bool m_bPrevOnlineMode = false;
    bool m_bOfflineStart = false;
    bool m_bAutoBackup = false;
    bool m_bRegime = false;
    bool m_bRestorePending = false;
    int m_nAccessLevel = 0;
    int m_nPrevAccessLevel = -1;
    // The level an offline data file's header gives; it never carries over to online work.
    int m_nFileLevel = 4;
    bool m_bComPortChanged = false;
    std::optional<int> m_nLastComPort;
    bool m_bPagesLoaded = false;
    bool m_bModeTouched = false;
    bool m_bDelayTimer = false;
    bool m_bLoginAccepted = false;
    bool m_bDeleteAutomat = false;
    bool m_bNewAutomat = false;
    // The password of the online login, for the start-ups of this connection (a reconnect logs
    // in again); dropped when the device refuses it or the user works offline, never shown.
    QByteArray m_baPassword;
    QString m_strDataFile;
    QString m_strCaption;
    bool m_bShown = false;
    bool m_bCautionShown = false;

    int m_nStep = 0;
    // The replies of one start-up come to a window of that run; a new run drops the old one, so
    // a late reply of an earlier start-up never reaches the machine.
    std::unique_ptr<CReplies> m_pReplies;
    std::unique_ptr<CReplies> m_pRetiredReplies;
};
