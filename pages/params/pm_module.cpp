/*
 * Provides the program-module dialog's logic without any window: it classifies result codes,
 * decodes a module page's bytes into identity, version and ASN, and decides from user level and
 * module status whether an action may start. It also tells whether a unit has a program module,
 * accepts only two-digit OEM numbers from 70 to 99, and strips the error-number head from
 * string-table texts.
 */
#include "pages/params/pm_module.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"

namespace pm_module {

bool IsSuccess(int resultCode)
{
    return resultCode == RestoreDone || resultCode == BackupDone || resultCode == OemBackupDone;
}

Page ParsePage(const QByteArray &bytes)
{
    const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    Page page;
    if (bytes.size() > 8) {
        for (int i = 4; i <= 7; ++i)
            page.ident += QString::asprintf("%02u", byte(i));
        // For bytes 4..8 of 1, 2, 3, 4 and 255 the identity reads "01020304--"; bytes 10 and 11 of
        // 1 and 5 give version "01.05".
        page.ident += byte(8) == 255 ? QStringLiteral("--") : QString::asprintf("%02u", byte(8));
    }
    if (bytes.size() > 11)
        page.version = QString::asprintf("%02d.%02d", byte(10), byte(11));
    if (bytes.size() > 17)
        page.asn = QString::fromLatin1(bytes.mid(17, 16));
    return page;
}

bool IsActionEnabled(int action, int userLevel, int pmStatus)
{
    switch (action) {
    case Restore:
        return userLevel >= 2 && pmStatus >= 2 && pmStatus <= 6;
    case Backup:
        return userLevel >= 2 && (pmStatus == 2 || pmStatus == 3);
    case OemBackup:
        return userLevel >= 3 && (pmStatus == 3 || pmStatus == 6 || pmStatus == 7);
    default:
        return false;
    }
}

bool HasProgramModule(CAutomat &automat)
{
    if (automat.m_Ident.cAutomatType != device_state::FamilyQen78)
        return false;
    CStringB number;
    automat.GetAutomatNumber(&number);
    // The number is compared as text, not as a value: "0x0102" passes and "0x0100" does not.
    return ConvertToWide(number) >= QLatin1String("0x0101");
}

std::optional<int> ParseOemNumber(const QString &text)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (text.size() != 2 || !digit(text[0]) || !digit(text[1]))
        return std::nullopt;
    const int number = text.toInt();
    if (number < 70 || number > 99)
        return std::nullopt;
    return number;
}

QString WithoutErrorNumber(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return text.mid(1);
    return text.mid(colon + 2);
}

} // namespace pm_module
