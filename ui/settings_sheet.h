#pragma once

#include "foundation/serial_port_enum.h"
#include "ui/child_dialog.h"

class CBackupSettings;
class CButt;
class CChildPropertySheet;
class CCommonSettings;
class CConfiguration;
class CEmailSettings;
class CLanguage;
class CLogSettings;
class COEMSettings;
class CSettingsPage;

// The modal "Settings" dialog: six pages (languages, common, OEM, backup, log, e-mail) on a
// tabbed sheet. OK checks the pages the user changed, keeping the dialog open on the first
// that is wrong; then each changed page stores its values into the configuration, which is
// written to the settings file whole. Cancel stores nothing.
class CSettingsSheet : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 139;
    static constexpr int IDC_OK = 1112;
    static constexpr int IDC_CANCEL = 1124;
    enum Tab { TabLanguage, TabCommon, TabOem, TabBackup, TabLog, TabEmail };

    // The pages read the configuration now and write it only when OK applies them; the common
    // page lists the serial ports of the system given.
    explicit CSettingsSheet(CConfiguration &configuration, QWidget *parent = nullptr,
                            const SerialPortSystem &ports = SerialPortSystem());
    ~CSettingsSheet() override;

    void OnOK();
    // Stores the changed pages and writes the configuration.
    void OnApply();
    // WM_LANGUAGE: the tabs, the pages, the buttons and the caption in the current language.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);

    CChildPropertySheet *Sheet() const { return m_pSheet; }
    CSettingsPage *Page(Tab tab) const;

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    void LoadIcon();

    CConfiguration &m_Configuration;
    CChildPropertySheet *m_pSheet;
    CLanguage *m_pLanguage;
    CCommonSettings *m_pCommon;
    CEmailSettings *m_pEmail;
    COEMSettings *m_pOem;
    CBackupSettings *m_pBackup;
    CLogSettings *m_pLog;
    CButt *m_pOk;
    CButt *m_pCancel;
};
