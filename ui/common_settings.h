#pragma once

#include "foundation/serial_port_enum.h"
#include "ui/settings_page.h"

class QComboBox;
class QLineEdit;

// The common page: the interface adapter's COM port, the refresh-period type and the refresh
// periods of the status page and of trending/triggering. The periods are checked when the user
// leaves the page and at the sheet's OK, never while they are typed.
class CCommonSettings : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int IDD = 145;
    static constexpr int IDC_STATUS_PERIOD = 1332;
    static constexpr int IDC_COUPLING_PERIOD = 1128;
    static constexpr int IDC_TREND_PERIOD = 1331;
    static constexpr int IDC_PERIOD_TYPE = 1323;
    static constexpr int IDC_COM_PORT = 1368;

    // The ports are listed from the system given.
    CCommonSettings(CConfiguration &configuration, const SerialPortSystem &ports, QWidget *parent = nullptr,
                    platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CCommonSettings() override;

    // Lists the serial ports and selects COM<port>.
    void SetComboCOMPort(int port);
    // Lists the period types that have presets, selects the type and shows its presets.
    void FillPeriodTypeCombo(int type);
    // A period type was chosen: its presets become the periods.
    void OnComboChange();

    // Status page 1000 to 60000 ms, trending/triggering 1000 to 600000 ms. A refused period
    // is put back to the stored one, with a message.
    bool CheckFields();
    bool OnKillActive() override { return CheckFields(); }
    void Apply() override;

protected:
    void OnLanguageDone() override;

private:
    QLineEdit *AddPeriod(int labelId, const QString &label, int editId, int unitId, int value);
    int SelectedType() const;

    SerialPortSystem m_Ports;
    QComboBox *m_pPeriodType;
    QComboBox *m_pComPort;
    QLineEdit *m_pStatusPeriod;
    QLineEdit *m_pCouplingPeriod;
    QLineEdit *m_pTrendPeriod;
};
