#pragma once

#include <QString>

// A mail address with its display name.
class CSMTPAddress {
public:
    CSMTPAddress() = default;
    explicit CSMTPAddress(const QString &address)
        : m_sEmailAddress(address)
    {
    }
    CSMTPAddress(const QString &name, const QString &address)
        : m_sFriendlyName(name)
        , m_sEmailAddress(address)
    {
    }

    // "name <address>", or the address alone without a name.
    QString GetRegularFormat() const;
    // True when the address is empty or only blanks: such a recipient is left out.
    bool IsEmpty() const { return m_sEmailAddress.trimmed().isEmpty(); }
    // True when the name or the address holds a CR or LF, which would start a header line.
    bool HasLineBreak() const;

    QString m_sFriendlyName;
    QString m_sEmailAddress;
};

// True when the text holds a CR or LF.
bool HasLineBreak(const QString &text);
