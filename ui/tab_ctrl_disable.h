#pragma once

#include <QFont>
#include <QSet>
#include <QTabBar>

// The tab bar of the embedded sheets: single tabs can be disabled, which draws them grey and
// keeps them from staying active; the active tab is drawn bold.
class CTabCtrlDisable : public QTabBar {
    Q_OBJECT

public:
    explicit CTabCtrlDisable(QWidget *parent = nullptr);
    ~CTabCtrlDisable() override;

    void DisableTab(int tab);
    void EnableTab(int tab);
    bool IsTabDisabled(int tab) const;
    // The next tab after start (forward) or before it that is not disabled, wrapping round;
    // start itself when there is none.
    int NextEnabledTab(int start, bool forward) const;

    // Written by the owning sheet when the user starts to change tabs.
    int LastActive() const { return m_lastActive; }
    void SetLastActive(int tab) { m_lastActive = tab; }
    bool ClickFlag() const { return m_click; }
    void SetClickFlag(bool click) { m_click = click; }

    // Moves the selection off a disabled tab: back to the tab the user came from after a
    // click, on to the next enabled tab in the direction of a keyboard move, to the first tab
    // when the tab the user came from is disabled as well. An enabled active tab becomes the
    // one to come back to.
    void SettleActiveTab();

signals:
    // The user is about to change tabs, with the mouse (click) or the keyboard.
    void selectionChanging(bool click);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QFont m_boldFont;
    QSet<int> m_disabled;
    int m_lastActive = -1;
    bool m_click = false;
};
