#pragma once

#include "platform/message.h"

class QWidget;

// The page of a tab of the page host (0 information, 1 change parameter, 2 coupling, 3 status,
// 4 trending, 5 backup/restore, 6 program module), a child window of the sheet; null for
// another tab. The program hands it to the main frame as its page maker.
QWidget *MakePage(int tab, QWidget *parent, platform::WindowHandle parentWindow);
