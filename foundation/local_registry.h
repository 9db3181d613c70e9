#pragma once

#include "platform/settings_store.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The program's values under <company>\<application>\<section> of the current user's
// settings store. One object serves one pass over the settings: it opens the store at its
// first use and keeps it until it is deleted.
//
// No operation reports an error itself: reads fall back to their defaults, writes answer
// false, and the caller decides.
class CLocalRegistry {
public:
    CLocalRegistry();
    virtual ~CLocalRegistry();
    CLocalRegistry(const CLocalRegistry &) = delete;
    CLocalRegistry &operator=(const CLocalRegistry &) = delete;

    // The application name is the program's title from the string table.
    void SetCompanyAndApp(const QString &company);

    // The store of company and application, created when missing; null when it cannot be
    // opened.
    platform::SettingsStore *OpenAppKey();
    // Creates the section when it is missing; false when it cannot.
    bool OpenSectionKey(const QString &section);

    // Whether a value of that name is stored (a number or a text).
    bool HasValue(const QString &section, const QString &name);
    // The values of the store's file that could not be read (see SettingsStore).
    QStringList UnreadableValues();

    // The number stored under the name, else the default (also for a text).
    int GetProfileInt(const QString &section, const QString &name, int defaultValue);
    // The text stored under the name up to its first zero character, else the default (also
    // for a number).
    QString GetProfileString(const QString &section, const QString &name, const QString &defaultValue);

    bool WriteProfileInt(const QString &section, const QString &name, int value);
    // Without a name the section is deleted (it must have no sub-sections); without a text the
    // value is deleted.
    bool WriteProfileString(const QString &section, const std::optional<QString> &name,
                            const std::optional<QString> &text);

    // "name,id,name,id..." over the section's sub-sections in name order: each name followed by
    // the number stored under the value name in Automat\<name>. A number that cannot be read
    // repeats the one before it (0 for the first).
    QString GetSubKeyValueList(const QString &section, const QString &name);

private:
    QString m_sCompany;
    QString m_sApplication;
    std::unique_ptr<platform::SettingsStore> m_store;
};
