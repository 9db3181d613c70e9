/*
 * Formats an address for a header, with or without its name, and detects a CR or LF in the name or
 * the address text.
 */
#include "mail/smtp_address.h"

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

QString CSMTPAddress::GetRegularFormat() const
{
    if (m_sFriendlyName.isEmpty())
        return m_sEmailAddress;
    return QStringLiteral("%1 <%2>").arg(m_sFriendlyName, m_sEmailAddress);
}

bool CSMTPAddress::HasLineBreak() const
{
    return ::HasLineBreak(m_sFriendlyName) || ::HasLineBreak(m_sEmailAddress);
}
