/*
 * A settings page built from label and field rows for the COM port, the period type and three
 * refresh periods. The constructor fills the fields from the configuration, then fills the type
 * and port combos, and only then connects the user-edit signals that mark the page changed. Each
 * period type is stored as item data, and choosing one copies that type's presets into both period
 * fields. CheckFields checks the ranges when the page is left. Apply writes back the port (if one
 * is selected), the type, and the status and trend periods; the coupling field is never written.
 */
#include "ui/common_settings.h"

#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "ui/stat.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRegularExpression>

#include <vector>

namespace {

constexpr unsigned kNoComPort = 421;
constexpr unsigned kTrendPeriodIncorrect = 252;
constexpr unsigned kStatusPeriodIncorrect = 253;
constexpr unsigned kFastText = 295;
constexpr unsigned kDefaultText = 296;
constexpr unsigned kSlowText = 297;
const QString kSource = QStringLiteral("CCommonSettings");

// Prefixes the method name with the class name, as in "CCommonSettings::SetComboCOMPort".
void logLine(int level, const char *method, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, kSource + QStringLiteral("::") + QLatin1String(method), line, text);
}

// A period as typed: a whole number of milliseconds within the range, else none.
bool periodInRange(const QString &text, int low, int high, int &value)
{
    bool ok = false;
    // Surrounding blanks are accepted, so " 1500 " gives 1500. Text such as "1.5", "abc" or ""
    // fails the conversion, and then value is 0.
    value = text.trimmed().toInt(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

CCommonSettings::CCommonSettings(CConfiguration &configuration, const SerialPortSystem &ports, QWidget *parent,
                                 platform::WindowHandle parentWindow)
    : CSettingsPage(IDD, "CCommonSettings", configuration, parent, parentWindow)
    , m_Ports(ports)
    , m_pPeriodType(new QComboBox(this))
    , m_pComPort(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Common"));
    m_pPeriodType->setObjectName(QString::number(IDC_PERIOD_TYPE));
    m_pComPort->setObjectName(QString::number(IDC_COM_PORT));
    AddRow(new CStat(this, handle(), 1129, QStringLiteral("COM Port:")), m_pComPort);
    AddRow(new CStat(this, handle(), 1283, QStringLiteral("Period type:")), m_pPeriodType);
    m_pStatusPeriod = AddPeriod(1358, QStringLiteral("Period for State page refresh:"), IDC_STATUS_PERIOD, 1251,
                                configuration.GetStatusPagePeriod());
    m_pTrendPeriod = AddPeriod(1127, QStringLiteral("Period for process data renewal in Trending/Triggering:"),
                               IDC_TREND_PERIOD, 1252, configuration.GetTrendTriggerPeriod());
    // Shown and editable, but not stored: the coupling page keeps its own period.
    m_pCouplingPeriod = AddPeriod(1250, QStringLiteral("Period for Coupling data refresh:"), IDC_COUPLING_PERIOD,
                                  0, configuration.GetCouplingPeriod());
    Grid()->setRowStretch(5, 1);

    OnLanguage(0, 0);
    // Where the stored type has positive presets, these overwrite the stored periods just put into
    // the fields by AddPeriod.
    FillPeriodTypeCombo(configuration.GetSelectedTimerType());
    SetComboCOMPort(configuration.GetComPort());

    // activated and textEdited fire only on user action. Filling the combos or calling setText
    // from code therefore never marks the page changed.
    connect(m_pPeriodType, &QComboBox::activated, this, [this] { OnComboChange(); });
    connect(m_pComPort, &QComboBox::activated, this, [this] { SetChanged(); });
    connect(m_pStatusPeriod, &QLineEdit::textEdited, this, [this] {
        logLine(3, "OnEnChangeEditStatusPeriod", __LINE__, QStringLiteral("Changing StatusPagePeriod"));
        SetChanged();
    });
    connect(m_pTrendPeriod, &QLineEdit::textEdited, this, [this] {
        logLine(3, "OnEnChangeEditTrendtriggerPeriod", __LINE__, QStringLiteral("Changing TrendTriggerPeriod"));
        SetChanged();
    });
}

CCommonSettings::~CCommonSettings() = default;

QLineEdit *CCommonSettings::AddPeriod(int labelId, const QString &label, int editId, int unitId, int value)
{
    auto *field = new QLineEdit(QString::number(value), this);
    field->setObjectName(QString::number(editId));
    AddRow(new CStat(this, handle(), labelId, label), field,
           unitId != 0 ? new CStat(this, handle(), unitId, QStringLiteral("[ms]")) : nullptr);
    return field;
}

int CCommonSettings::SelectedType() const
{
    // Item data holds the preset id. With no selection the result is -1.
    return m_pPeriodType->currentIndex() < 0 ? -1 : m_pPeriodType->currentData().toInt();
}

void CCommonSettings::FillPeriodTypeCombo(int type)
{
    const auto preset = [this](int t, std::uint8_t which) {
        return m_Configuration.GetTimerPresetPeriod(static_cast<std::uint8_t>(t), which);
    };
    // A preset of 0 or less leaves the field's current text in place.
    if (preset(type, CConfiguration::PeriodTrendTrigger) > 0)
        m_pTrendPeriod->setText(QString::number(preset(type, CConfiguration::PeriodTrendTrigger)));
    if (preset(type, CConfiguration::PeriodStatusPage) > 0)
        m_pStatusPeriod->setText(QString::number(preset(type, CConfiguration::PeriodStatusPage)));

    // Default is always listed. Fast and Slow are listed only when both of their presets are
    // positive.
    m_pPeriodType->clear();
    if (preset(CConfiguration::PresetFast, 0) >= 1 && preset(CConfiguration::PresetFast, 1) >= 1)
        m_pPeriodType->addItem(TranslateText(kFastText), int(CConfiguration::PresetFast));
    m_pPeriodType->addItem(TranslateText(kDefaultText), int(CConfiguration::PresetDefault));
    if (preset(CConfiguration::PresetSlow, 0) > 0 && preset(CConfiguration::PresetSlow, 1) > 0)
        m_pPeriodType->addItem(TranslateText(kSlowText), int(CConfiguration::PresetSlow));
    // A type that is not listed, for example -1 or a type without presets, selects the first item:
    // Fast if listed, else Default.
    const int found = m_pPeriodType->findData(type);
    m_pPeriodType->setCurrentIndex(found >= 0 ? found : 0);
}

void CCommonSettings::SetComboCOMPort(int port)
{
    m_pComPort->clear();
    // Two passes: the first call with no buffer counts the ports, the second fills that many
    // records. std::max keeps a negative count from sizing the vector.
    const int count = EnumSerialPorts(nullptr, 0, false, m_Ports);
    std::vector<tSerialPortInfo> records(static_cast<std::size_t>(std::max(count, 0)));
    const int found = count > 0 ? EnumSerialPorts(records.data(), count, false, m_Ports) : 0;
    // With no ports, only the placeholder shows and nothing is selected, so Apply leaves the
    // stored port unchanged.
    if (found <= 0) {
        m_pComPort->setPlaceholderText(TranslateText(kNoComPort));
        m_pComPort->setCurrentIndex(-1);
        return;
    }
    static const QRegularExpression comName(QStringLiteral("^COM(\\d+)"));
    for (int i = 0; i < found; ++i) {
        const tSerialPortInfo &record = records[static_cast<std::size_t>(i)];
        logLine(3, "SetComboCOMPort", __LINE__, QStringLiteral("Found COM Port: '%1'").arg(record.friendlyName));
        const QRegularExpressionMatch match = comName.match(record.portName);
        // "COM12" gives 12. A port name without the COM prefix gives 0.
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        m_pComPort->addItem(record.friendlyName, number);
        // If two ports share a number, the last one listed stays selected.
        if (number == port)
            m_pComPort->setCurrentIndex(m_pComPort->count() - 1);
    }
    // If the stored port is not among those found, the box shows no selection.
    if (m_pComPort->findData(port) < 0)
        m_pComPort->setCurrentIndex(-1);
}

void CCommonSettings::OnComboChange()
{
    logLine(3, "OnComboChange", __LINE__, QStringLiteral("Changing Combo PeriodType"));
    const int type = SelectedType();
    const int trend = m_Configuration.GetTimerPresetPeriod(static_cast<std::uint8_t>(type), CConfiguration::PeriodTrendTrigger);
    const int status = m_Configuration.GetTimerPresetPeriod(static_cast<std::uint8_t>(type), CConfiguration::PeriodStatusPage);
    // Both presets must be positive. Otherwise the fields stay as they are and the page is not
    // marked changed.
    if (trend > 0 && status > 0) {
        m_pTrendPeriod->setText(QString::number(trend));
        m_pStatusPeriod->setText(QString::number(status));
        SetChanged();
    }
}

bool CCommonSettings::CheckFields()
{
    const QString source = kSource + QStringLiteral("::CheckFields");
    int value = 0;
    // Only the first refused field is handled. With status "500", the stored status period is put
    // back, the message is reported and focus moves there; the trend field is not checked in that
    // call.
    if (!periodInRange(m_pStatusPeriod->text(), 1000, 60000, value)) {
        m_pStatusPeriod->setText(QString::number(m_Configuration.GetStatusPagePeriod()));
        Report(true, 3, source, __LINE__, kStatusPeriodIncorrect);
        m_pStatusPeriod->setFocus();
        return false;
    }
    if (!periodInRange(m_pTrendPeriod->text(), 1000, 600000, value)) {
        m_pTrendPeriod->setText(QString::number(m_Configuration.GetTrendTriggerPeriod()));
        Report(true, 3, source, __LINE__, kTrendPeriodIncorrect);
        m_pTrendPeriod->setFocus();
        return false;
    }
    return true;
}

void CCommonSettings::Apply()
{
    // With no port selected, the stored port is kept.
    if (m_pComPort->currentIndex() >= 0)
        m_Configuration.SetComPort(m_pComPort->currentData().toInt());
    m_Configuration.SetSelectedTimerType(SelectedType());
    // The ranges are enforced only by CheckFields, not here; the trimmed text is stored as parsed.
    m_Configuration.SetStatusPagePeriod(m_pStatusPeriod->text().trimmed().toInt());
    m_Configuration.SetTrendTriggerPeriod(m_pTrendPeriod->text().trimmed().toInt());
}

void CCommonSettings::OnLanguageDone()
{
    // The type names in the new language; both periods go back to the presets of the type.
    if (m_pPeriodType->count() > 0)
        FillPeriodTypeCombo(SelectedType());
}
