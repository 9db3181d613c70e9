#pragma once

#include "platform/message_window.h"

#include <QRect>
#include <QStatusBar>
#include <QString>

#include <vector>

class QLabel;

// The main window's status bar: a row of panes, each with its indicator id, set by the main
// frame. Indicator controls sit over their panes (Pane gives the widget to put them in); the
// message pane stretches and shows its text as the bar's tooltip, so that a text cut short by
// the pane can still be read.
class CStatusBarExt : public QStatusBar, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int kMessagePane = 5;

    explicit CStatusBarExt(QWidget *parent = nullptr,
                           platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CStatusBarExt() override;

    // One pane per id, left to right, each wide enough for the string-table text of its id
    // (id 0: a separator, which starts empty). Replaces the panes there were.
    bool SetIndicators(const std::vector<unsigned> &ids);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    // The index of the pane with the id; -1 without one.
    int CommandToIndex(unsigned id) const;
    unsigned GetItemID(int index) const;
    // The pane's rectangle in the bar; empty for a pane that does not exist or is not laid out.
    QRect GetItemRect(int index) const;
    QWidget *Pane(int index) const;
    // The pane takes the free width of the bar.
    void SetPaneStretch(int index);
    bool SetPaneText(int index, const QString &text);
    QString GetPaneText(int index) const;

    // The bar's tooltip: the message pane's text as it stands; false (no tooltip) when it holds
    // only blanks.
    bool OnToolTipNeedText(QString &text) const;

protected:
    bool event(QEvent *event) override;

private:
    struct tPane {
        unsigned id;
        QLabel *label;
    };
    std::vector<tPane> m_panes;
};
