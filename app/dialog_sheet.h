#pragma once

#include "platform/message_window.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class CChildPropertySheet;
class CMainFrame;

// The page host: the child dialog that fills the view and holds the tabbed sheet with the
// program's seven pages (0 information, 1 change parameter, 2 coupling, 3 status, 4 trending,
// 5 backup/restore, 6 program module). It decides which tabs a user may open: SetPageMode
// switches the sheet into one of eight page modes by the device's tab mask, the user's access
// level and the device family.
class CDialogSheet : public QWidget, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int IDD = 132;
    static constexpr int PageCount = 7;
    // Template ids and tab texts (string ids) of the pages, by tab.
    static constexpr std::array<int, PageCount> kPageTemplates = {131, 4594, 138, 134, 135, 137, 370};
    static constexpr std::array<unsigned, PageCount> kTabTexts = {65000, 65001, 65002, 65004, 65005, 65007, 65008};

    CDialogSheet(CMainFrame &frame, QWidget *parent, platform::WindowHandle parentWindow);
    ~CDialogSheet() override;

    // Adds the pages, registers with the frame, loads the language table, translates the tab
    // texts and starts in page mode 1. Always true.
    bool OnInitDialog();

    void SetPageMode(int mode);
    // Enables the tab when the condition holds and the mask has the tab's bit, else disables it.
    void EnableTabIf(std::uint8_t mask, int tab, bool condition);
    // The page's caption in the current language; empty for another index.
    QString GetPageCaption(int tab) const;

    CChildPropertySheet *Sheet() const { return m_pSheet; }
    QWidget *Page(int tab) const;
    platform::WindowHandle PageHandle(int tab) const;
    // The page when it is of that kind, else null.
    template<class T>
    T *PageAs(int tab) const
    {
        return dynamic_cast<T *>(Page(tab));
    }

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    platform::LResult OnLanguage(platform::LParam mode);
    void SetTabTexts();

    CMainFrame &m_frame;
    CChildPropertySheet *m_pSheet = nullptr;
    std::array<QWidget *, PageCount> m_pages{};
};
