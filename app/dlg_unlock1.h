#pragma once

#include "ui/child_dialog.h"

#include <QRect>

#include <chrono>
#include <functional>
#include <memory>

class CAutomat;
class CButt;
class CErrorHandler;
class CWaitForEnd;
class QProgressBar;

// "Unlock": leads the user through the device's unlock exchange. Yes asks the device to begin;
// it answers that it waits for confirmation, the user confirms within three seconds, and the
// device answers with its final lock state. Every step is the device object's Unlock, every
// answer comes back as WM_UNLOCKSTEP (wParam lock byte, lParam step type).
class CDlgUnlock1 : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 210;
    static constexpr int IDC_YES = 6;
    static constexpr int IDC_PROGRESS = 1279;

    // Step types of the exchange.
    static constexpr int StepBegin = 10;
    static constexpr int StepConfirm = 20;
    static constexpr int StepCancel = 30;
    static constexpr int StepEnd = 33;

    // Times of the exchange; tests shorten them.
    struct tTimes {
        std::chrono::milliseconds firstAnswer{3000};
        // The confirmation prompt comes no sooner after Yes: the device needs the pause.
        std::chrono::milliseconds minPrompt{600};
        std::chrono::milliseconds tick{200};
        int requestTimeoutMs = 10000;
    };
    static constexpr int kConfirmTicks = 15;

    struct tServices {
        std::shared_ptr<CAutomat> automat;
        CErrorHandler *broker = nullptr;
        // The frame's copy of the broker's periodic-password counter.
        std::function<int()> pwdCounter;
        CWaitForEnd *wait = nullptr;
        std::function<std::chrono::steady_clock::time_point()> clock;
        tTimes times;
    };

    explicit CDlgUnlock1(tServices services, QWidget *parent = nullptr);
    ~CDlgUnlock1() override;

    void OnBnClickedYes();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    platform::LResult OnUck(platform::WParam lockByte, platform::LParam type);

    // For the frame's error report: while the device stays locked the user gets Cancel back and
    // a dialog moved out of view returns.
    void EnableCancel();
    bool IsOutOfView() const { return m_bOutOfView; }
    void PutBackInView();

    int ProgressPosition() const { return m_nProgress; }

    void done(int result) override;
    void reject() override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;

private:
    enum : std::uintptr_t { TimerStep = 1, TimerPrompt = 2 };

    void OnInitDialog();
    void OnTimer(std::uintptr_t id);
    void ShowConfirmPrompt();
    void MoveOutOfView();
    void ShowWait(const QString &text, bool show);
    void LogShow(int level, int line, const QString &function, const QString &text, bool show);
    std::chrono::steady_clock::time_point Now() const;
    void PostNcDestroy();

    tServices m_services;
    CButt *m_pYes;
    CButt *m_pConfirm;
    CButt *m_pCancel;
    QProgressBar *m_pProgress;
    int m_nProgress = 0;
    int m_nType = -1;
    int m_nTypeInv = 0;
    bool m_bFirstStep = false;
    bool m_bTimedOut = false;
    std::chrono::steady_clock::time_point m_tStart;
    QRect m_rcScreen;
    bool m_bOutOfView = false;
    bool m_bInitialised = false;
    bool m_bEnded = false;
};
