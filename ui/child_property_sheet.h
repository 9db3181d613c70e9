#pragma once

#include "foundation/translation_tables.h"
#include "platform/message_window.h"
#include "ui/tab_ctrl_disable.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QStackedWidget;

// A tabbed sheet of pages embedded as a child window: the page host of the main view and the
// settings dialog use one. Tabs can be disabled; a disabled tab never stays active.
class CChildPropertySheet : public QWidget, public platform::MessageWindow {
    Q_OBJECT

public:
    explicit CChildPropertySheet(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CChildPropertySheet() override;

    // Adds a page behind the others; the first page added is shown.
    int AddPage(QWidget *page, const QString &caption);
    int GetPageCount() const;
    int GetActiveIndex() const;
    QWidget *GetPage(int index) const;

    // Disables or enables one tab; answers whether it was disabled before.
    bool EnableTab(int tab, bool enable);
    bool IsTabEnabled(int tab) const;
    // Selects the tab, unless it is disabled.
    void SetCurFocus(int tab);
    bool SetTabText(int tab, const QString &text);

    CTabCtrlDisable &TabCtrl() { return *m_tabs; }

    // Asked before the user leaves a page for another tab; false keeps the page. Changes the
    // program makes (SetCurFocus, disabled tabs) are not asked.
    using LeaveCheck = std::function<bool(int page)>;
    void SetLeaveCheck(LeaveCheck check) { m_leaveCheck = std::move(check); }

    // The loading of the translation tables, which lives in the foundation.
    static bool LoadExcelData(int which) { return ::LoadExcelData(which); }
    static void ShowIdVector() { ::ShowIdVector(); }

protected:
    platform::LResult windowProc(platform::Message &message) override;
    // F1 asks the main window for help.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnSelChanging(bool click);
    void OnSelChange();

    CTabCtrlDisable *m_tabs;
    QStackedWidget *m_pages;
    bool m_settling = false;
    bool m_byProgram = false;
    LeaveCheck m_leaveCheck;
};
