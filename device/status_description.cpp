/*
 * Builds the lines of a status page from a block image. Each present value, indicator and output
 * of table 03, and each listed fixed parameter that the map holds and the login may read, becomes
 * one tab-separated line. The category of each line comes from the "<output>" and "<state>" lists
 * of a status description file, whose name depends on the family and sub-kind. Categories parses
 * both lists once per page, so each line costs at most two binary searches.
 */
#include "device/block_data.h"
#include "device/parameters.h"
#include "device/tag_file.h"
#include "foundation/text_helpers.h"

#include <QFileInfo>
#include <QStringBuilder>

#include <algorithm>
#include <vector>

namespace {

// Sorted, for a binary search.
std::vector<int> numbersIn(const CTagFile &file, const char *tag)
{
    // The list is split at ';' and empty fields are skipped: "12;;7;" gives {7, 12}. A missing tag
    // gives an empty list.
    std::vector<int> numbers;
    CStringB list;
    if (file.GetValue(tag, list)) {
        const QByteArrayView all(list);
        // The loop runs while from is at most the size, so a last field without a trailing ';' is
        // still read; from = to + 1 then ends the loop.
        for (qsizetype from = 0; from <= all.size();) {
            qsizetype to = all.indexOf(';', from);
            if (to < 0)
                to = all.size();
            if (to > from)
                numbers.push_back(LeadingDecimal(all.sliced(from, to - from)));
            from = to + 1;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The file's lists, read once for all lines of a status page.
class Categories {
public:
    explicit Categories(const CTagFile &file)
        : m_outputs(numbersIn(file, "<output>"))
        , m_states(numbersIn(file, "<state>"))
    {
    }
    QString of(int number) const
    {
        // States are tested first, so a number in both lists is STATE and a number in neither is
        // INPUT.
        if (std::binary_search(m_states.begin(), m_states.end(), number))
            return QStringLiteral("STATE");
        return std::binary_search(m_outputs.begin(), m_outputs.end(), number) ? QStringLiteral("OUTPUT") : QStringLiteral("INPUT");
    }

private:
    std::vector<int> m_outputs;
    std::vector<int> m_states;
};

QString line(const QString &category, int number, int index, const char *kind)
{
    const QString n = QString::number(number);
    const QString i = QString::number(index);
    // Number and index each appear twice, as in "OUTPUT\t3005\t0\t3005\t0\tLED".
    return category % u'\t' % n % u'\t' % i % u'\t' % n % u'\t' % i % u'\t' % QLatin1String(kind);
}

} // namespace

QString CParameters::StatusFileName() const
{
    // The Qen78 file serves the Qen78 family and also sub-kind 4, the same test GetParamStatus
    // uses for its extra values.
    const bool qen78 = m_cFamily == block_family::Qen78 || m_cSubKind == 4;
    return m_sStatusFolder + (qen78 ? QStringLiteral("/status_Qen78.xml") : QStringLiteral("/status_Qen.xml"));
}

QString CParameters::GetStatusCategory(const CTagFile &file, int number) const
{
    // Parses both lists again on each call; GetParamStatus builds one Categories for all of its
    // lines.
    return Categories(file).of(number);
}

bool CParameters::GetParamStatus(const CBlockData &image, QStringList &lines)
{
    lines.clear();
    // A missing file is not created here: every row then reads as an input.
    CTagFile file;
    const QString name = StatusFileName();
    if (QFileInfo::exists(name))
        file.Load(name);

    const Categories categories(file);
    const auto add = [&](int number, int index, const char *kind) {
        lines.append(line(categories.of(number), number, index, kind));
    };
    const CBlock03 &table = image.Blocks().b03;
    // Indices 1 to 32 give values 3301 to 3332 and LEDs 3001 to 3032; 33 to 127 give LEDs only;
    // 128 to 255 take the Outputs entries as LEDs 3128 to 3255.
    for (int i = 1; i <= 32; ++i) {
        if (table.ValueOf(i).cPresent)
            add(3300 + i, 0, "VALUE");
        if (table.IndicatorOf(i).cPresent)
            add(3000 + i, 0, "LED");
    }
    for (int i = 33; i <= 127; ++i) {
        if (table.IndicatorOf(i).cPresent)
            add(3000 + i, 0, "LED");
    }
    for (int i = 128; i <= 255; ++i) {
        if (table.Outputs[i].cPresent)
            add(3000 + i, 0, "LED");
    }

    // The fixed operating values only when the map holds them and the user may read them.
    const auto readable = [&](int number) -> const CParamInfoValue * {
        const auto it = m_Map.find(static_cast<std::uint16_t>(number));
        // A read level above the user's level hides the parameter as if the map lacked it.
        if (it == m_Map.end() || it->second.info.cPassRd > m_Login.nUsr)
            return nullptr;
        return &it->second;
    };
    const auto addValue = [&](int number) {
        if (readable(number))
            add(number, 0, "VALUE");
    };
    if (m_cFamily == block_family::Qen78 || m_cSubKind == 4) {
        for (const int number : {903, 922, 935, 936})
            addValue(number);
    }
    if (m_cFamily == block_family::Qen || m_cFamily == block_family::Qen78)
        addValue(961);
    addValue(962);
    addValue(977);
    if (const CParamInfoValue *entry = readable(978)) {
        // Parameter 978 gets one line per element, with indices 0 to cElements - 1; zero elements
        // give none.
        for (int index = 0; index < entry->info.cElements; ++index)
            add(978, index, "VALUE");
    }
    // Always true: a missing file only changes the categories.
    return true;
}
