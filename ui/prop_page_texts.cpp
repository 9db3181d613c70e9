/*
 * Builds parameter texts from the parameter-description table, and reads enumeration entries out
 * of them. It also fills enumeration combo boxes, names units and turns load-stage texts into
 * labels and plot levels. A description's first line is its title, and the lines after it hold
 * index lines or enumeration entries. GetEnumText and GetEnumValue parse the entries again on
 * every call through enumEntries. enumEntries reads the element description through GetParamText.
 */
#include "device/automat.h"
#include "device/vut/automat_status.h"
#include "foundation/ansi_text.h"
#include "foundation/text_helpers.h"
#include "foundation/translation_tables.h"
#include "foundation/unit_text_ids.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"

#include <QComboBox>

namespace {

constexpr QChar kLineEnd = u'\n';

// The number of an enumeration key or index line, as the C library reads it.
int leadingNumber(const QString &text)
{
    return LeadingDecimal(WideToAnsi(text));
}

// The description of an indexed parameter's element: an index line names it ("index 2=...");
// an element text that holds enumeration entries ("-1=Title|0=Off|1=On") gets the entry -1 as
// its title line.
bool elementDescription(const QString &description, int index, QString &element)
{
    const QStringList lines = description.split(kLineEnd);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        // The word may stand anywhere left of "=" and in any case; the number is read from the
        // characters after it. For example, "Index 2=Speed" with index 2 gives "Speed".
        const qsizetype word = key.indexOf(QLatin1String("index"), 0, Qt::CaseInsensitive);
        if (word < 0 || leadingNumber(key.mid(word + 5)) != index)
            continue;
        const QString text = line.mid(equals + 1).trimmed();
        element = text;
        if (text.contains(u'|')) {
            const QString head = text.left(text.indexOf(u'|'));
            const qsizetype headEquals = head.indexOf(u'=');
            const bool titled = headEquals >= 0 && leadingNumber(head.left(headEquals)) == -1;
            // Without a -1 entry the title line is a single blank, so the entries still start on
            // the second line; "-1=Mode|0=Off|1=On" gives "Mode", a line end, then the whole entry
            // text.
            element = (titled ? head.mid(headEquals + 1).trimmed() : QStringLiteral(" ")) + kLineEnd + text;
        }
        // The first index line with the matching number wins.
        return true;
    }
    return false;
}

// The enumeration entries of a parameter (element): "k=Text" separated by "|" or by lines.
struct tEnumEntry {
    int value;
    QString text;
};

std::vector<tEnumEntry> enumEntries(unsigned number, int index)
{
    QString text = CPropPage::GetParamText(number, index, false, true, false, true);
    const qsizetype lineEnd = text.indexOf(kLineEnd);
    // The title line is dropped, so it is never read as an entry.
    if (lineEnd >= 0)
        text = text.mid(lineEnd + 1);
    // A single "|" anywhere makes "|" the only separator; line ends then stay inside the entries.
    const QChar separator = text.contains(u'|') ? u'|' : kLineEnd;
    std::vector<tEnumEntry> entries;
    for (const QString &entry : text.split(separator)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals < 0)
            continue;
        // "1 " counts as 1; "01" and "1a" are no keys.
        const QString key = entry.left(equals);
        const int value = leadingNumber(key);
        if (key.trimmed() == QString::number(value))
            entries.push_back({value, entry.mid(equals + 1).trimmed()});
    }
    return entries;
}

} // namespace

QString CPropPage::GetParamText(unsigned number, int index, bool withIndex, bool withDescription, bool firstLineOnly,
                                bool byIndex)
{
    // For example, number 12 and index 3 with withIndex give "12:[3]", and the description follows
    // directly after.
    QString text = QString::number(number) + u':';
    if (withIndex)
        text += u'[' + QString::number(index) + u']';
    if (!withDescription)
        return text;
    QString description = ParameterDescription(static_cast<int>(number));
    // The element text replaces the description only when an index line matches; otherwise the
    // parameter's own description is kept.
    if (byIndex && !description.isEmpty())
        elementDescription(description, index, description);
    // Without a line end, indexOf gives -1 and left(-1) keeps the whole text.
    if (firstLineOnly)
        description = description.left(description.indexOf(kLineEnd));
    return text + description;
}

QString CPropPage::GetEnumText(unsigned number, int index, int value)
{
    // When keys repeat, the first entry with the value wins.
    for (const tEnumEntry &entry : enumEntries(number, index))
        if (entry.value == value)
            return entry.text;
    return {};
}

std::optional<int> CPropPage::GetEnumValue(unsigned number, int index, const QString &text)
{
    for (const tEnumEntry &entry : enumEntries(number, index))
        if (entry.text == text)
            return entry.value;
    return std::nullopt;
}

void CPropPage::FillEnumCombo(QComboBox *combo, std::uint16_t number, int mask, int selected)
{
    m_asEnumTexts.clear();
    if (combo)
        combo->clear();
    // The entries are always read for index 0.
    const QStringList lines = GetParamText(number, 0, false, true, false, true).split(kLineEnd);
    int selectedPosition = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(u'=');
        const int value = leadingNumber(parts[0]);
        // Entries are read in order, and the scan ends at the first key above 32, so no later line
        // is read.
        if (value > 32)
            break;
        const QString text = parts.size() > 1 ? parts[1] : QString();
        // The text is kept for every entry read, also for those whose bit is clear or whose key is
        // negative.
        m_asEnumTexts.append(text);
        // Entry k is bit k - 1 of the mask, entry 0 bit 0; a key below 0 names no bit.
        if (!combo || !IsBitSet(mask, value == 0 ? 0 : value - 1))
            continue;
        // The position is taken before the entry is added, so it is the new entry's index in the
        // combo.
        if (value == selected)
            selectedPosition = combo->count();
        combo->addItem(text, value);
    }
    // Without the selected value's entry nothing is selected: the combo would otherwise show
    // its first entry as if it were the value.
    if (combo)
        combo->setCurrentIndex(selected >= 0 ? selectedPosition : -1);
}

QString CPropPage::GetUnitText(unsigned unit)
{
    // A unit outside the table, or one whose id is 0, has no text.
    if (unit >= kUnitTextIds.size() || kUnitTextIds[unit] == 0)
        return {};
    return GetIdVectorText(kUnitTextIds[unit]);
}

void CPropPage::ReplaceUnitText(unsigned unit, QString &text)
{
    const qsizetype blank = text.indexOf(u' ');
    // A text without a blank stays as it is; "12 s" with unit 8 becomes "12 " followed by that
    // unit's text.
    if (blank >= 0)
        text = text.left(blank) + u' ' + GetUnitText(unit);
}

QString CPropPage::GetStageText(unsigned value)
{
    static const char *const stages[] = {"P0", "P1", "P2 on", "P2 off", "P2", "P3 on", "P3 off", "P3"};
    // Only 10001..10008 are stages; for example, 10003 gives "P2 on".
    if (value < 10001 || value > 10008)
        return QStringLiteral("---");
    return QString::fromLatin1(stages[value - 10001]);
}

QString CPropPage::GetStageLevelText(const QString &text)
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    CAutomatStatus *status = automat ? automat->m_pCouplData : nullptr;
    int stages = 0;
    if (status) {
        // The stage count is the curve type of the current fuel: fuel 1 uses its own field, and
        // any other fuel uses the fuel-0 field. Without a status the count is 0, which takes the
        // two-stage scale.
        const bool fuel1 = status->GetValue(CAutomatStatus::CurrentFuel) == 1;
        stages = status->GetValue(fuel1 ? CAutomatStatus::CurveTypeFuel1 : CAutomatStatus::CurveTypeFuel0);
    }
    return GetStageLevelText(text, stages);
}

QString CPropPage::GetStageLevelText(const QString &text, int stageCount)
{
    const QString stage = text.trimmed();
    if (stage == QLatin1String("P0"))
        return QStringLiteral("10");
    // "P2 off" gets the same level as "P2 on".
    const bool on = stage == QLatin1String("P2 on") || stage == QLatin1String("P2 off");
    if (stageCount == 3) {
        if (stage == QLatin1String("P1"))
            return QStringLiteral("30");
        if (on)
            return QStringLiteral("40");
        if (stage == QLatin1String("P2"))
            return QStringLiteral("50");
        if (stage == QLatin1String("P3 on") || stage == QLatin1String("P3 off"))
            return QStringLiteral("75");
        if (stage == QLatin1String("P3"))
            return QStringLiteral("100");
        return {};
    }
    // Any stage count other than 3 uses this scale, where the P3 texts have no level.
    if (stage == QLatin1String("P1"))
        return QStringLiteral("50");
    if (on)
        return QStringLiteral("75");
    if (stage == QLatin1String("P2"))
        return QStringLiteral("100");
    return {};
}
