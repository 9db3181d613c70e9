/*
 * Keeps the program's settings in one platform::SettingsStore per object, opened on first access.
 * SetCompanyAndApp must come first. Until then OpenAppKey returns null, every read gives its
 * default and every write answers false. Each accessor goes through OpenAppKey or OpenSectionKey,
 * so the store is created once and reused. Reads also create a missing section.
 */
#include "foundation/local_registry.h"

#include "foundation/string_ids.h"
#include "res/string_table.h"

CLocalRegistry::CLocalRegistry() = default;
CLocalRegistry::~CLocalRegistry() = default;

void CLocalRegistry::SetCompanyAndApp(const QString &company)
{
    m_sCompany = company;
    m_sApplication = res::stringText(ids::AppTitle);
    // Dropping the store makes the next access open the file of the new company.
    m_store.reset();
}

platform::SettingsStore *CLocalRegistry::OpenAppKey()
{
    if (m_sCompany.isEmpty() || m_sApplication.isEmpty())
        return nullptr;
    // A store that failed to open stays in m_store, so later calls return null without retrying
    // until SetCompanyAndApp resets it.
    if (!m_store)
        m_store = std::make_unique<platform::SettingsStore>(platform::SettingsStore::userFilePath(m_sCompany, m_sApplication));
    return m_store->isOpen() ? m_store.get() : nullptr;
}

bool CLocalRegistry::OpenSectionKey(const QString &section)
{
    platform::SettingsStore *store = OpenAppKey();
    return store && store->createSection(section);
}

bool CLocalRegistry::HasValue(const QString &section, const QString &name)
{
    platform::SettingsStore *store = OpenAppKey();
    return store && store->value(section, name).has_value();
}

QStringList CLocalRegistry::UnreadableValues()
{
    platform::SettingsStore *store = OpenAppKey();
    return store ? store->unreadableValues() : QStringList();
}

int CLocalRegistry::GetProfileInt(const QString &section, const QString &name, int defaultValue)
{
    if (!OpenSectionKey(section))
        return defaultValue;
    // OpenSectionKey succeeded, which happens only with an open store, so m_store is set here.
    const auto value = m_store->value(section, name);
    // A text stored under the name has no int32 alternative, so it gives the default.
    const auto *number = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return number ? *number : defaultValue;
}

QString CLocalRegistry::GetProfileString(const QString &section, const QString &name, const QString &defaultValue)
{
    if (!OpenSectionKey(section))
        return defaultValue;
    const auto value = m_store->value(section, name);
    const auto *text = value ? std::get_if<QString>(&*value) : nullptr;
    if (!text)
        return defaultValue;
    // The text is cut at its first zero character: "ab\0cd" reads as "ab".
    const qsizetype zero = text->indexOf(QChar(u'\0'));
    return zero < 0 ? *text : text->left(zero);
}

bool CLocalRegistry::WriteProfileInt(const QString &section, const QString &name, int value)
{
    return OpenSectionKey(section) && m_store->setValue(section, name, std::int32_t(value));
}

bool CLocalRegistry::WriteProfileString(const QString &section, const std::optional<QString> &name,
                                        const std::optional<QString> &text)
{
    platform::SettingsStore *store = OpenAppKey();
    if (!store)
        return false;
    // A section is deleted without OpenSectionKey, while a value delete or write first creates its
    // section.
    if (!name)
        return store->deleteSection(section);
    if (!OpenSectionKey(section))
        return false;
    if (!text)
        return store->deleteValue(section, *name);
    return store->setValue(section, *name, *text);
}

QString CLocalRegistry::GetSubKeyValueList(const QString &section, const QString &name)
{
    if (!OpenSectionKey(section))
        return {};
    QString result;
    int number = 0;
    // Numbers come from the sub-section of the same name under the section named by
    // ids::AutomatSection, not from the listed section.
    const QString automat = res::stringText(ids::AutomatSection);
    for (const QString &subSection : m_store->subSections(section)) {
        if (!result.isEmpty())
            result += u',';
        result += subSection;
        const auto value = m_store->value(automat + u'\\' + subSection, name);
        // number keeps its value across iterations. With sub-sections A holding 5 and B holding
        // none, the result is "A,5,B,5".
        if (const auto *n = value ? std::get_if<std::int32_t>(&*value) : nullptr)
            number = *n;
        result += u',' + QString::number(number);
    }
    return result;
}
