#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

// The current user's settings: a registry-like tree of sections ("Common", nested as
// "Common\TimSel_Slow") that hold named 32-bit integers and texts. Section and value names
// compare without regard to case and keep the case they were first written with.
//
// One file per user, read whole and written whole after every change (or once at the end of a
// batch of changes): into a private temporary file beside it, flushed to disk, then renamed
// over the old one, so a crash leaves either the old or the new file. Before every read and change the store takes in the file
// again when it has changed on disk, so a change never undoes a write it could have seen.
// Writers are not locked against each other, though: when another process writes between
// that look and this store's write, the later write wins and the other change is lost. File and folders are private to the user
// (0600, 0700): settings may hold secrets.
class SettingsStore {
public:
    using Value = std::variant<std::int32_t, QString>;

    // <$XDG_CONFIG_HOME, default ~/.config>/<company>/<application>/settings.conf
    static QString userFilePath(const QString &company, const QString &application);

    // Reads the file, creating it and its folders when missing.
    explicit SettingsStore(QString filePath);

    // False when the file could neither be read nor created. Reads then find nothing and
    // writes fail, so a file that could not be read is never overwritten.
    bool isOpen() const { return m_open; }
    const QString &filePath() const { return m_filePath; }
    // The lines of the file as last read that could not be read, whose values read as missing:
    // "section\name" where the line names its value, else "line <number>". The file as it
    // was is kept in "<file>.bad" at the next write.
    const QStringList &unreadableValues() const
    {
        refresh();
        return m_unreadableValues;
    }

    bool hasSection(const QString &section) const;
    // Creates the section and its parents; true when it exists afterwards.
    bool createSection(const QString &section);
    // False when the section does not exist or still has sub-sections.
    bool deleteSection(const QString &section);
    // The direct sub-sections' names, sorted without regard to case.
    QStringList subSections(const QString &section) const;

    std::optional<Value> value(const QString &section, const QString &name) const;
    // Creates the section when missing. Writing the value already held changes nothing on disk.
    bool setValue(const QString &section, const QString &name, const Value &value);
    // False when there is no such value.
    bool deleteValue(const QString &section, const QString &name);

    // The changes made until commitBatch() stay in the store, which reads them back, and reach
    // the file in one write at the commit; a change inside a batch answers true when the store
    // took it. Batches do not nest.
    void beginBatch();
    // Writes the batch's changes; true when they reached the file or there were none. On
    // failure the store drops them and holds what the file holds.
    bool commitBatch();

private:
    struct Entry {
        QString name;
        Value value;
    };
    struct Section {
        QString path;
        std::vector<Entry> entries;
    };
    using Sections = std::vector<Section>;

    struct FileState {
        bool exists = false;
        unsigned long long inode = 0;
        long long size = 0;
        long long modified = 0; // nanoseconds
        bool operator==(const FileState &) const = default;
    };

    static Section *find(Sections &sections, const QString &path);
    const Section *find(const QString &path) const;
    static void addWithParents(Sections &sections, const QString &path);
    FileState fileState() const;
    // Reads the file again when it changed since this store last read or wrote it.
    void refresh() const;
    void parse(const QByteArray &content) const;
    bool save(const Sections &sections);
    // Saves the sections and makes them the store's; on failure the store keeps what it held.
    bool replace(Sections sections);

    QString m_filePath;
    bool m_open = false;
    mutable Sections m_sections; // in the order they were created
    mutable FileState m_state;
    // The file held lines that could not be read; they are kept aside before the next save.
    mutable QByteArray m_unreadable;
    mutable QStringList m_unreadableValues;
    bool m_inBatch = false;
    bool m_batchChanged = false;
};

} // namespace platform
