// The information page's error history: the list built from the unit's history record, with
// the description of each error code and, on Vut units, the diagnosis of its diagnostic code.
#include "pages/params/page_info.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_records.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"

namespace {

constexpr unsigned kNumberText = 250;
constexpr unsigned kDiagnoseText = 482;
constexpr unsigned kDescriptionText = 4600;
constexpr int kNumberWidth = 25;
constexpr int kDiagnoseWidth = 150;
constexpr int kDescriptionWidth = 200;
constexpr unsigned kErrorTexts = 700000;

// A descriptor's caption: its text without what comes up to the first "]" and then, where
// there is one, up to the first ":".
QString columnCaption(int number)
{
    QString text = CPropPage::GetParamText(static_cast<unsigned>(number), 0, true, true, true, true);
    // Without a "]" indexOf gives -1 and nothing is removed; e.g. "[12] Code: Error" becomes "
    // Code: Error" and then " Error".
    text.remove(0, text.indexOf(u']') + 1);
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0)
        text.remove(0, colon + 1);
    return text;
}

// The description of an error code; on Vut its first line, and nothing without a colon.
QString errorDescription(std::int32_t code, bool vut)
{
    // Error texts are numbered kErrorTexts above their code, e.g. code 17 is text 700017.
    const QString text = CPropPage::GetParamText(static_cast<unsigned>(code) + kErrorTexts, 0, false, true, true, true);
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return vut ? QString() : text;
    // On Vut, "E17:Overheat\r\nCheck fan" gives "Overheat"; elsewhere everything after the colon
    // is kept, line breaks included.
    QString part = text.mid(colon + 1);
    if (vut) {
        const qsizetype end = part.indexOf(u'\n');
        if (end >= 0)
            part.truncate(end);
        part.remove(u'\r');
    }
    return part;
}

// The diagnosis of a diagnostic code: the line "..<key>=<text>" of the error's full
// description whose key is the code.
QString diagnosis(int errorCode, std::int32_t code)
{
    // The first line is skipped; each later line's key is the text before "=" without its first
    // two characters, e.g. "  5=Sensor open" matches code 5. Lines without "=", or starting with
    // it, are skipped.
    const QString text =
        CPropPage::GetParamText(static_cast<unsigned>(errorCode) + kErrorTexts, 0, false, true, false, true);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        line.remove(u'\r');
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        if (line.left(equals).mid(2) == QString::number(code))
            return line.mid(equals + 1);
    }
    return {};
}

} // namespace

void CPageInfo::RequestErrorHistory()
{
    // Without a device object nothing is asked; otherwise the reply comes back as WM_LOGINDLG and
    // is handled by OnErrorHistory.
    if (const auto automat = FrameAutomat()) {
        Log(3, "CPageInfo::OnLanguage", __LINE__,
            QStringLiteral("Sending message M_ERROR_HISTORY to automat for refresh history list."));
        automat->GetErrorHistory(handle(), WM_LOGINDLG);
    }
}

platform::LResult CPageInfo::OnErrorHistory(tErrorHistory *history)
{
    static const char source[] = "CPageInfo::OnErrorHistory";
    Log(3, source, __LINE__, QStringLiteral("Read error history"));
    if (!history)
        return 0;
    CListCtrlCB &list = *m_pHistoryList;
    // The table is rebuilt from scratch each time, so its columns can change with the unit's
    // family and its number of descriptors.
    list.setRowCount(0);
    list.setColumnCount(0);
    m_bVut = Family() == device_state::FamilyVut;
    const int descriptors = static_cast<int>(history->Infos.size());
    // E.g. 3 descriptors on Vut give 6 columns: 0 number, 1 to 3 values, 4 diagnosis, 5
    // description.
    const int columns = 1 + descriptors + (m_bVut ? 1 : 0) + 1;
    list.setColumnCount(columns);
    QStringList captions{TranslateText(kNumberText)};
    // Descriptor columns share the viewport less 20 px by the record's percentages, e.g. 30% of
    // 520 px is 156 px.
    const int room = list.viewport()->width() - 20;
    std::vector<int> widths{kNumberWidth};
    for (int i = 0; i < descriptors; ++i) {
        captions << columnCaption(history->Infos[static_cast<std::size_t>(i)].nParNr);
        // A record without a width for every descriptor shares the room out evenly.
        const int percent = i < static_cast<int>(history->Words.size())
            ? static_cast<int>(history->Words[static_cast<std::size_t>(i)])
            : 100 / std::max(1, descriptors);
        widths.push_back(room * percent / 100);
    }
    if (m_bVut) {
        captions << TranslateText(kDiagnoseText);
        widths.push_back(kDiagnoseWidth);
    }
    captions << TranslateText(kDescriptionText);
    widths.push_back(kDescriptionWidth);
    list.setHorizontalHeaderLabels(captions);
    // The ratios let AdjustColumnWidths rescale the columns on later resizes; the width is held at
    // 1 or more so the division never divides by zero.
    const double client = std::max(1, list.viewport()->width());
    m_aColumnRatios.clear();
    for (int c = 0; c < columns; ++c) {
        SetHistoryColumnWidth(c, widths[static_cast<std::size_t>(c)]);
        m_aColumnRatios.push_back(widths[static_cast<std::size_t>(c)] / client);
    }
    const int description = columns - 1;
    const int diagnose = columns - 2;

    // Values arrive as consecutive runs, one per descriptor in descriptor order; k walks them
    // once, and a run ends at the first value of another parameter.
    std::size_t k = 0;
    for (int i = 0; i < descriptors && k < history->Values.size(); ++i) {
        const CParamInfo &info = history->Infos[static_cast<std::size_t>(i)];
        QString logText = QStringLiteral("Parameter %1: ").arg(info.nParNr);
        for (int j = 0; k < history->Values.size() && history->Values[k].nParNr == info.nParNr; ++j, ++k) {
            const CParamData &value = history->Values[k];
            // Only the first descriptor's run adds rows, so later runs longer than it are skipped
            // by the check that follows.
            if (i == 0 && list.rowCount() < j + 1) {
                list.insertRow(j);
                list.SetItemText(j, 0, QString::number(j + 1));
            }
            if (j >= list.rowCount())
                continue;
            const std::int32_t v = CAutomat::DecodeValue(value.sValue, info.cType);
            // The first descriptor's value is the error code that the description is looked up by.
            if (i == 0)
                list.SetItemText(j, description, errorDescription(v, m_bVut));
            if (i == 1 && m_bVut) {
                // On Vut the second descriptor's value is the diagnostic code; the error code is
                // read back as the leading number of column 1's text.
                const int errorCode = LeadingDecimal(list.GetItemText(j, 1).toLatin1());
                list.SetItemText(j, diagnose, diagnosis(errorCode, v));
            }
            QString text;
            FormatCheckedValue(v, &value, &info, &text, true);
            list.SetItemText(j, i + 1, text);
            logText += QLatin1Char(' ') + text;
        }
        Log(3, source, __LINE__, logText);
    }
    return 0;
}

QString CPageInfo::GetLastErrorText(bool withDiagnose) const
{
    const CListCtrlCB &list = *m_pHistoryList;
    // Empty with no rows or fewer than two columns.
    if (list.rowCount() == 0 || list.columnCount() < 2)
        return {};
    QString text = list.GetItemText(0, list.columnCount() - 1);
    // On non-Vut units the column before the description is a descriptor value, not a diagnosis; "
    // - " is added only when both texts are non-empty.
    if (withDiagnose) {
        const QString diagnose = list.GetItemText(0, list.columnCount() - 2);
        if (!text.isEmpty() && !diagnose.isEmpty())
            text += QStringLiteral(" - ");
        text += diagnose;
    }
    return text;
}
