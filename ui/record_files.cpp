/*
 * Builds the names and paths of trend and trigger record files, and turns record times into text
 * and back. GetRecordFileName fills a date pattern with the current time. GetRecordFilePath joins
 * a stored or fresh name with the configured folder and mask, and GetUnloadFilePath derives the
 * matching ".unl" path. The time comes from now(), which uses the clock set by SetRecordClock when
 * there is one, so a fixed clock makes names repeatable. FormatTimestamp writes the 23-character
 * "yyyy-MM-dd hh:mm:ss.zzz" form that GetFormatTime reads back.
 */
#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/local_registry.h"
#include "foundation/log.h"
#include "foundation/string_ids.h"
#include "foundation/text_helpers.h"
#include "res/string_table.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint16_t kFileFormatError = 65186;

// The clock is a function-local static, so it exists on first use; while it is empty, now() falls
// back to the system clock.
std::function<QDateTime()> &recordClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    return recordClock() ? recordClock()() : QDateTime::currentDateTime();
}

QString twoDigits(int value)
{
    // The value is padded to at least two digits and never cut: 7 gives "07", while a four-digit
    // year stays four digits, so %Y yields the full year.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A record's times are seconds since 1970 with the milliseconds as fraction; a double holds
// them only to the nearest millisecond, so that is what they are read back as.
qint64 toMilliseconds(double time)
{
    return std::llround(time * 1000.0);
}

} // namespace

void CPropPage::SetRecordClock(std::function<QDateTime()> clock)
{
    recordClock() = std::move(clock);
}

QString CPropPage::GetRecordFileName(int page)
{
    QString pattern;
    // Only these two pages read their pattern from the registry section of their kind, with a
    // built-in default; any other page uses the fixed "Tr" pattern.
    if (page == PageTrending || page == PageTriggering) {
        const bool trend = page == PageTrending;
        CLocalRegistry registry;
        registry.SetCompanyAndApp(res::stringText(ids::CompanyName));
        pattern = registry.GetProfileString(res::stringText(trend ? ids::TrendSection : ids::TriggerSection),
                                            QStringLiteral("FileName"),
                                            trend ? QStringLiteral("%Y%M%D%h%mTrend") : QStringLiteral("%Y%M%D%h%mTrigg"));
    } else {
        pattern = QStringLiteral("%Y%M%D%h%mTr");
    }
    // The time is read once, so every field comes from the same moment and no field can cross a
    // minute or hour boundary against the others.
    const QDateTime time = now();
    const QDate date = time.date();
    const QTime clock = time.time();
    // Every placeholder becomes digits, so none can form from a replaced one.
    pattern.replace(QLatin1String("%Y"), twoDigits(date.year()));
    // The replacements are case-sensitive, so %M (month) and %m (minute) leave each other alone;
    // with the default trend pattern, hour 9 and minute 5 end the name in "0905Trend".
    pattern.replace(QLatin1String("%M"), twoDigits(date.month()));
    pattern.replace(QLatin1String("%D"), twoDigits(date.day()));
    pattern.replace(QLatin1String("%h"), twoDigits(clock.hour()));
    pattern.replace(QLatin1String("%m"), twoDigits(clock.minute()));
    pattern.replace(QLatin1String("%s"), twoDigits(clock.second()));
    return pattern;
}

QString CPropPage::GetRecordFilePath(int which, int page)
{
    QString pattern;
    QString name;
    const CConfiguration *configuration = FrameConfiguration();
    // which 0 selects the profile path and 1 the record path; any other value, another page or no
    // configuration leaves both empty, and the defaults below apply.
    if (configuration && (page == PageTrending || page == PageTriggering) && (which == 0 || which == 1)) {
        const bool trend = page == PageTrending;
        if (which == 0) {
            pattern = trend ? configuration->GetTrendProfilePath() : configuration->GetTriggerProfilePath();
            name = GetProfilePath();
        } else {
            pattern = trend ? configuration->GetTrendRecordPath() : configuration->GetTriggerRecordPath();
            name = GetRecordPath();
        }
    }
    if (pattern.isEmpty())
        pattern = QStringLiteral("data\\*.dtr");
    // Without a stored name, a fresh trending file name is used, whatever page was asked for.
    if (name.isEmpty())
        name = GetRecordFileName(PageTrending);
    if (name.isEmpty())
        return {};

    // The working folder is compared with the folder as configured: ".\tn" names no working
    // folder, while "tn" alone would be found in any whose path holds those letters ("Chestnut").
    QString configuredFolder;
    QString configuredMask;
    // The slashes are changed on a copy, only so the split finds the configured folder.
    SplitAtLast(QString(pattern).replace(u'\\', u'/'), u'/', configuredFolder, configuredMask);

    // Patterns and names keep the settings' form (".\tn\*.dtd"); files are local paths.
    pattern = ToLocalPath(pattern);
    name = ToLocalPath(name);
    QString folder;
    QString mask;
    SplitAtLast(pattern, u'/', folder, mask);
    // The mask's first character is dropped, so "*.dtr" gives ".dtr". A name whose last three
    // characters are not "dtr" gets the extension, e.g. "run5" becomes "run5.dtr".
    const QString extension = mask.mid(1);
    if (name.right(3) != extension.right(3))
        name += extension;

    // Only a folder the name names holds the folder already: "Testnacht" holds its letters.
    const QString nameFolder = name.left(std::max<qsizetype>(name.lastIndexOf(u'/'), 0));
    if (nameFolder.toUpper().contains(folder.toUpper())
        || (!configuredFolder.isEmpty() && QDir::currentPath().toUpper().contains(configuredFolder.toUpper())))
        return name;
    return folder + u'/' + name;
}

bool CPropPage::FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString CPropPage::GetUnloadFilePath(const QString &recordPath)
{
    // Without a slash nameStart is 0, and a dot inside a folder name lies before nameStart. Either
    // way the file has no extension and ".unl" is appended: "my.dir/rec" gives "my.dir/rec.unl",
    // while "data/a.dtr" gives "data/a.unl".
    const qsizetype nameStart = recordPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = recordPath.lastIndexOf(u'.');
    if (dot < nameStart)
        return recordPath + QStringLiteral(".unl");
    return recordPath.left(dot + 1) + QStringLiteral("unl");
}

QString CPropPage::FormatTimestamp(double time)
{
    // The time is rounded to whole milliseconds and shown in local time.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(toMilliseconds(time));
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

double CPropPage::GetFormatTime(const QString &text)
{
    const qsizetype length = text.size();
    const auto number = [&text](qsizetype from, qsizetype count) {
        return static_cast<int>(LeadingDecimal(text.mid(from, count).toLatin1()));
    };
    // Fields are read at the fixed offsets of FormatTimestamp's form. The 19-character form lacks
    // ".zzz" and gets 0 ms; a text ending "56.789" returns a fraction of .789.
    if (length == 19 || length == 23) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime clock(number(11, 2), number(14, 2), number(17, 2), length == 23 ? number(20, 3) : 0);
        const QDateTime local(date, clock);
        if (local.isValid())
            return static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0;
    }
    // Any other length, or a date or time that Qt rejects, is logged and gives 0, the same value
    // as the epoch start.
    if (CLog *log = AppLog())
        log->WriteResEntry(false, 0, 1, QStringLiteral("CPropPage::GetFormatTime"), __LINE__, kFileFormatError,
                           QString());
    return 0;
}
