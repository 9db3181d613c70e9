/*
 * Connects the log's message boxes and busy indicator to the frame's widgets. Each box is a
 * CDelayMessageBox over the main window, and hiding the busy indicator does nothing until a wait
 * dialog has been set.
 */
#include "ui/frame_log_host.h"

#include "foundation/message_box_style.h"
#include "ui/delay_message_box.h"
#include "ui/main_window.h"
#include "ui/wait_for_end.h"

int CFrameLogHost::ShowMessageBox(const QString &text, unsigned style)
{
    CDelayMessageBox box(MainWindowWidget());
    return box.Show(text, style);
}

void InstallPlainErrorBox()
{
    SetPlainErrorBox([](const QString &text) {
        CDelayMessageBox box(nullptr);
        box.Show(text, MB_ICONERROR | MB_OK);
    });
}

void CFrameLogHost::HideBusyIndicator()
{
    if (m_pWait)
        m_pWait->ShowWait(QString(), false);
}
