#include "ui/child_property_sheet.h"

#include "foundation/window_messages.h"
#include "ui/main_window.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

CChildPropertySheet::CChildPropertySheet(QWidget *parent, platform::WindowHandle parentWindow)
    : QWidget(parent)
    , platform::MessageWindow(parentWindow)
    , m_tabs(new CTabCtrlDisable(this))
    , m_pages(new QStackedWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    // Every tab stays in sight with its whole caption: the bar asks for the room of all its
    // tabs instead of hiding some behind scroll arrows or cutting their texts.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->SetLastActive(0);
    connect(m_tabs, &CTabCtrlDisable::selectionChanging, this, &CChildPropertySheet::OnSelChanging);
    connect(m_tabs, &QTabBar::currentChanged, this, &CChildPropertySheet::OnSelChange);
}

CChildPropertySheet::~CChildPropertySheet()
{
    // The pages may outlive neither the bar nor the stack; stop reacting to their removal.
    disconnect(m_tabs, nullptr, this, nullptr);
}

int CChildPropertySheet::AddPage(QWidget *page, const QString &caption)
{
    m_pages->addWidget(page);
    return m_tabs->addTab(caption);
}

int CChildPropertySheet::GetPageCount() const
{
    return m_tabs->count();
}

int CChildPropertySheet::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

QWidget *CChildPropertySheet::GetPage(int index) const
{
    return m_pages->widget(index);
}

bool CChildPropertySheet::EnableTab(int tab, bool enable)
{
    const bool wasDisabled = m_tabs->IsTabDisabled(tab);
    if (enable)
        m_tabs->EnableTab(tab);
    else
        m_tabs->DisableTab(tab);
    OnSelChange();
    update();
    return wasDisabled;
}

bool CChildPropertySheet::IsTabEnabled(int tab) const
{
    return !m_tabs->IsTabDisabled(tab);
}

void CChildPropertySheet::SetCurFocus(int tab)
{
    // Chosen by the program, not by a keyboard move: a disabled tab is refused outright.
    OnSelChanging(true);
    m_byProgram = true;
    m_tabs->setCurrentIndex(tab);
    m_byProgram = false;
    m_tabs->SetClickFlag(false);
}

bool CChildPropertySheet::SetTabText(int tab, const QString &text)
{
    m_tabs->setTabText(tab, text);
    return true;
}

void CChildPropertySheet::OnSelChanging(bool click)
{
    m_tabs->SetLastActive(m_tabs->currentIndex());
    m_tabs->SetClickFlag(click);
}

void CChildPropertySheet::OnSelChange()
{
    if (m_settling)
        return;
    m_settling = true;
    const int shown = m_pages->currentIndex();
    const int chosen = m_tabs->currentIndex();
    if (!m_byProgram && m_leaveCheck && shown >= 0 && chosen != shown && shown < m_tabs->count()
        && !m_leaveCheck(shown)) {
        // The page refused to be left: the user stays on it.
        m_tabs->setCurrentIndex(shown);
        m_tabs->SetLastActive(shown);
        m_tabs->SetClickFlag(false);
    } else {
        m_tabs->SettleActiveTab();
    }
    m_settling = false;
    if (m_tabs->currentIndex() >= 0)
        m_pages->setCurrentIndex(m_tabs->currentIndex());
}

platform::LResult CChildPropertySheet::windowProc(platform::Message &message)
{
    if (message.id == WM_UPDATESTATE) {
        platform::sendToDescendants(handle(), WM_UPDATESTATE, 0, 0);
        return 0;
    }
    return platform::MessageWindow::windowProc(message);
}

void CChildPropertySheet::keyPressEvent(QKeyEvent *event)
{
    if (!AskMainWindowForHelp(event))
        QWidget::keyPressEvent(event);
}
