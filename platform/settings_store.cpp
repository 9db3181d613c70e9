/*
 * Keeps the user's settings file as an in-memory list of sections, each holding named numbers and
 * texts, matched without regard to case. parse() builds the sections from the file's lines and
 * records any it cannot read, and save() writes them all back as one text through replaceFile().
 * Every public call first runs refresh(), which compares the file's stat() state with the state
 * last read or written and parses the file again when they differ. A change copies the sections,
 * edits the copy and hands it to replace(), which saves before adopting it, or inside a batch only
 * adopts it and marks the batch changed.
 */
#include "platform/settings_store.h"

#include "platform/file_replace.h"
#include "platform/private_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <utility>
#include <sys/stat.h>

namespace platform {

namespace {

// Separates the levels of a section path: "Common\TimSel_Slow" has the parts "Common" and
// "TimSel_Slow".
constexpr QChar kSeparator = u'\\';

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The entry of that name in a section's entries (Entry is the store's own type).
template <typename Entries>
auto findEntry(Entries &entries, const QString &name)
{
    return std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return sameName(e.name, name); });
}

// Sets the value under the name, adding the entry when there is none yet.
template <typename Entries, typename Value>
void putEntry(Entries &entries, const QString &name, const Value &value)
{
    const auto it = findEntry(entries, name);
    if (it != entries.end())
        it->value = value;
    else
        entries.push_back({name, value});
}

// Refuses names that would not read back as written: parse() trims spaces, takes a leading '[' as
// a header and '#' or ';' as a comment, splits at the first '=', and splits the file at line ends.
bool validName(const QString &name)
{
    if (name != name.trimmed())
        return false;
    if (name.startsWith(u'[') || name.startsWith(u'#') || name.startsWith(u';'))
        return false;
    return !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r');
}

// Every part must be non-empty and untrimmed, so "A\\B", "\A" and "A\" all fail; brackets would
// break the "[path]" header line.
bool validSection(const QString &path)
{
    if (path.isEmpty())
        return false;
    for (const QString &part : path.split(kSeparator)) {
        if (part.isEmpty() || part != part.trimmed())
            return false;
        if (part.contains(u'[') || part.contains(u']') || part.contains(u'\n') || part.contains(u'\r'))
            return false;
    }
    return true;
}

// Quoted with the escapes of C: a text may hold anything, line ends and zero characters too.
QString quote(const QString &text)
{
    QString out(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QString::asprintf("\\u%04x", c.unicode());
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Reads a quoted text; an unknown escape keeps its backslash, so a hand-written Windows path
// (".\OEM\Mask.bmp") reads as written.
std::optional<QString> unquote(const QString &raw)
{
    QString out;
    // Starts after the opening quote, which the caller has checked. Text after the first unescaped
    // closing quote is ignored; without a closing quote the result is nullopt.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'"')
            return out;
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw.at(i + 1);
        bool ok = true;
        switch (e.unicode()) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
            const ushort code = raw.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok && i + 5 < raw.size()) {
                out += QChar(code);
                i += 4;
            } else {
                ok = false;
            }
            break;
        }
        default:
            ok = false;
        }
        // On success the escape letter is skipped. On failure only the backslash is added, and the
        // next pass adds the following character as ordinary text, so ".\OEM" keeps both.
        if (ok)
            ++i;
        else
            out += c;
    }
    return std::nullopt;
}

// Registry numbers are DWORDs: a value written unsigned reads back as the same 32 bits.
std::optional<std::int32_t> parseNumber(const QString &raw)
{
    // Accepts -2147483648 up to 4294967295. Values above INT32_MAX wrap, so 4294967295 reads as
    // -1. A raw text that does not parse, such as "12abc", stays a text.
    bool ok = false;
    const qlonglong v = raw.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > static_cast<qlonglong>(UINT32_MAX))
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

} // namespace

QString SettingsStore::userFilePath(const QString &company, const QString &application)
{
    return userConfigRoot() + u'/' + company + u'/' + application + QLatin1String("/settings.conf");
}

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    // A missing file is created empty, and the store is open only if that worked. A path that
    // exists but is no regular file, or cannot be read, leaves the store closed, so nothing is
    // ever written over it.
    const QFileInfo info(m_filePath);
    if (!info.exists()) {
        m_open = save({});
        return;
    }
    // Only a file that can be read is ever replaced.
    QFile file(m_filePath);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    m_open = true;
    // Recorded so that the next refresh() does not parse the same file again.
    m_state = fileState();
    parse(content);
}

SettingsStore::FileState SettingsStore::fileState() const
{
    // A missing file, or a failed stat(), gives the default state with exists false.
    struct stat s {};
    if (::stat(QFile::encodeName(m_filePath).constData(), &s) != 0)
        return {};
    return {true, static_cast<unsigned long long>(s.st_ino), static_cast<long long>(s.st_size),
            static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec};
}

void SettingsStore::refresh() const
{
    // The batch's changes win over the file as a write of each would have.
    if (!m_open || m_batchChanged)
        return;
    // Inode, size and nanosecond modification time are compared together. A file that has vanished
    // leaves the store empty but open, and the next write creates it again.
    const FileState now = fileState();
    if (now == m_state)
        return;
    m_state = now;
    m_sections.clear();
    m_unreadable.clear();
    m_unreadableValues.clear();
    QFile file(m_filePath);
    if (now.exists && file.open(QIODevice::ReadOnly))
        parse(file.readAll());
}

void SettingsStore::parse(const QByteArray &content) const
{
    m_unreadableValues.clear();
    Section *current = nullptr;
    int lineNumber = 0;
    for (const QByteArray &bytes : content.split('\n')) {
        ++lineNumber;
        // A fresh decoder for each line keeps one line that is not UTF-8 from affecting the lines
        // after it.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = QString(decoder(bytes)).trimmed();
        // A line that is not UTF-8 is not taken with replacement characters in it.
        const bool text = !decoder.hasError();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its closing ']' yields an empty path, which validSection() refuses.
            const QString path = line.endsWith(u']') ? line.mid(1, line.size() - 2).trimmed() : QString();
            if (!text || !validSection(path)) {
                m_unreadableValues.append(QStringLiteral("line %1").arg(lineNumber));
                // Values after a refused header have no section, so they are refused too and
                // reported by line number.
                current = nullptr;
                continue;
            }
            // "[A\B]" creates "A" as well, so every section's parents exist.
            addWithParents(m_sections, path);
            current = find(m_sections, path);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? QString() : line.left(eq).trimmed();
        // Reports "section\name" when the line sits in a valid section and names its value, else
        // "line N". For example, an unterminated "x=\"abc" under [Common] is reported as
        // "Common\x".
        const auto refuse = [&] {
            const bool named = current && !name.isEmpty() && !name.contains(QChar::ReplacementCharacter);
            m_unreadableValues.append(named ? current->path + kSeparator + name : QStringLiteral("line %1").arg(lineNumber));
        };
        if (!current || eq < 0 || !text) {
            refuse();
            continue;
        }
        const QString raw = line.mid(eq + 1).trimmed();
        Value value;
        // A quoted value is always a text. Otherwise "Count=-1" reads as the number -1 and
        // "Path=.\OEM" as the text ".\OEM", trimmed.
        if (raw.startsWith(u'"')) {
            const auto quoted = unquote(raw);
            if (!quoted) {
                refuse();
                continue;
            }
            value = *quoted;
        } else if (const auto number = parseNumber(raw)) {
            value = *number;
        } else {
            value = raw;
        }
        // When a name appears twice, the later line's value replaces the earlier one, and the
        // entry keeps the case it was first written with.
        putEntry(current->entries, name, value);
    }
    if (!m_unreadableValues.isEmpty())
        m_unreadable = content;
}

bool SettingsStore::save(const Sections &sections)
{
    if (!makePrivateFolders(QFileInfo(m_filePath).absolutePath()))
        return false;
    // The unreadable lines are kept in ".bad" before the main file loses them. If that write
    // fails, nothing is written and they stay pending.
    if (!m_unreadable.isEmpty()) {
        if (!replaceFile(m_filePath + QLatin1String(".bad"), m_unreadable, nullptr, FileAccess::Private))
            return false;
        m_unreadable.clear();
    }
    QString text = QStringLiteral("# Settings of this user, written by the program after every change.\n");
    for (const Section &section : sections) {
        text += u'[' + section.path + QLatin1String("]\n");
        for (const Entry &entry : section.entries) {
            text += entry.name + u'=';
            // Numbers are written bare and texts always quoted, so the text "12" reads back as a
            // text, not as a number.
            if (const auto *number = std::get_if<std::int32_t>(&entry.value))
                text += QString::number(*number);
            else
                text += quote(std::get<QString>(entry.value));
            text += u'\n';
        }
    }
    if (!replaceFile(m_filePath, text.toUtf8(), nullptr, FileAccess::Private))
        return false;
    // Recording the state of this store's own write stops refresh() from parsing it again.
    m_state = fileState();
    return true;
}

bool SettingsStore::replace(Sections sections)
{
    // Inside a batch nothing is written, and refresh() stops reading the file until the commit.
    if (m_inBatch) {
        m_sections = std::move(sections);
        m_batchChanged = true;
        return true;
    }
    // Saving before adopting means a failed write leaves m_sections as it was.
    if (!save(sections))
        return false;
    m_sections = std::move(sections);
    return true;
}

SettingsStore::Section *SettingsStore::find(Sections &sections, const QString &path)
{
    auto it = std::find_if(sections.begin(), sections.end(), [&](const Section &s) { return sameName(s.path, path); });
    return it == sections.end() ? nullptr : &*it;
}

const SettingsStore::Section *SettingsStore::find(const QString &path) const
{
    return find(const_cast<Sections &>(m_sections), path);
}

// For "A\B\C" the search finds 1, then 3, then -1, giving "A", "A\B" and "A\B\C". Only the missing
// ones are appended, so parents always come before their children.
void SettingsStore::addWithParents(Sections &sections, const QString &path)
{
    qsizetype at = -1;
    do {
        at = path.indexOf(kSeparator, at + 1);
        const QString prefix = at < 0 ? path : path.left(at);
        if (!find(sections, prefix))
            sections.push_back({prefix, {}});
    } while (at >= 0);
}

bool SettingsStore::hasSection(const QString &section) const
{
    refresh();
    return find(section) != nullptr;
}

bool SettingsStore::createSection(const QString &section)
{
    refresh();
    if (!m_open || !validSection(section))
        return false;
    // A section that already exists returns true without a write.
    if (find(section))
        return true;
    Sections next = m_sections;
    addWithParents(next, section);
    return replace(std::move(next));
}

bool SettingsStore::deleteSection(const QString &section)
{
    refresh();
    if (!m_open || !find(section) || !subSections(section).isEmpty())
        return false;
    Sections next = m_sections;
    // find() has just succeeded, so this iterator is valid. The section's values are deleted with
    // it.
    next.erase(std::find_if(next.begin(), next.end(), [&](const Section &s) { return sameName(s.path, section); }));
    return replace(std::move(next));
}

QStringList SettingsStore::subSections(const QString &section) const
{
    refresh();
    QStringList names;
    const QString prefix = section + kSeparator;
    for (const Section &s : m_sections) {
        // The separator in the prefix keeps "AB" from matching "A". A rest that still holds a
        // separator, as in "A\B\C" under "A", is a grandchild and is skipped.
        if (s.path.size() > prefix.size() && s.path.startsWith(prefix, Qt::CaseInsensitive)) {
            const QString rest = s.path.mid(prefix.size());
            if (!rest.contains(kSeparator))
                names.append(rest);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

std::optional<SettingsStore::Value> SettingsStore::value(const QString &section, const QString &name) const
{
    refresh();
    const Section *s = find(section);
    if (!s)
        return std::nullopt;
    const auto it = findEntry(s->entries, name);
    if (it == s->entries.end())
        return std::nullopt;
    return it->value;
}

bool SettingsStore::setValue(const QString &section, const QString &name, const Value &value)
{
    refresh();
    if (!m_open || !validSection(section) || !validName(name))
        return false;
    // Variant equality compares the type too, so turning the number 5 into the text "5" still
    // writes.
    if (this->value(section, name) == value)
        return true;
    Sections next = m_sections;
    addWithParents(next, section);
    // addWithParents() has just made sure the section exists, so find() is not null here.
    putEntry(find(next, section)->entries, name, value);
    return replace(std::move(next));
}

bool SettingsStore::deleteValue(const QString &section, const QString &name)
{
    refresh();
    // value() has confirmed both the section and the entry, so the lookups below succeed.
    if (!m_open || !value(section, name))
        return false;
    Sections next = m_sections;
    auto &entries = find(next, section)->entries;
    entries.erase(findEntry(entries, name));
    return replace(std::move(next));
}

void SettingsStore::beginBatch()
{
    m_inBatch = true;
}

bool SettingsStore::commitBatch()
{
    m_inBatch = false;
    if (!std::exchange(m_batchChanged, false))
        return true;
    if (save(m_sections))
        return true;
    // Clearing the state forces refresh() to parse the file again if it exists; if it does not,
    // the store stays empty, which matches the missing file.
    m_state = {};
    m_sections.clear();
    refresh();
    return false;
}

} // namespace platform
