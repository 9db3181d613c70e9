// The triggering page's mail: the record mailed after a run's unload, the test mail, and the
// mail option that asks for a server before it can be switched on.
#include "pages/monitoring/triggering_dlg.h"

#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/settings_sheet.h"

#include <QCheckBox>

bool CTriggeringDlg::SendEmail(const QString &recordPath)
{
    return m_mail.Send(m_pRecipients->text(), recordPath);
}

void CTriggeringDlg::OnBnClickedMailTest()
{
    const int answer = Log(true, MB_YESNO | MB_ICONQUESTION, 1, "OnBnClickedTrigActionBtAddr", __LINE__,
                           TranslateString(QStringLiteral("You are about sending a test e-mail. Continue?")));
    if (answer == IDYES)
        SendEmail(m_pRecordName->text().isEmpty() ? QString() : GetRecordFilePath(1, PageTriggering));
}

void CTriggeringDlg::OnBnClickedMailCheck()
{
    while (m_pMailCheck->isChecked()) {
        const CConfiguration *configuration = FrameConfiguration();
        if (configuration && !configuration->GetEMailServer().trimmed().isEmpty())
            break;
        m_pMailCheck->setChecked(false);
        const int answer = Log(true, MB_YESNO | MB_ICONQUESTION, 3, "OnBnClickedTrigActionCbAddr", __LINE__,
                               TranslateString(QStringLiteral("Error2207: SMTP-Server not assigned!")) + u'\n'
                                   + TranslateString(QStringLiteral("SMTP not configured. Do you want to open settings?")));
        CConfiguration *settings = FrameConfiguration();
        if (answer != IDYES || !settings)
            break;
        CSettingsSheet sheet(*settings, this);
        if (sheet.DoModal() != IDOK)
            break;
        // Checked again: kept when a server is set now, else asked again.
        m_pMailCheck->setChecked(true);
    }
    EnableControls(true);
}
