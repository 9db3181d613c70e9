#pragma once

#include "device/device_export.h"
#include "device/string_b.h"

#include <QString>

// The ten identity and description items at the head of an unload file.
struct tUnloadHeader {
    CStringB AutomatName;
    CStringB AutomatNumber;
    CStringB AutomatID;
    CStringB BurnerID;
    CStringB UserID;
    CStringB LastSaveDate;
    CStringB BackupDescription;
    CStringB Field2;
    CStringB Field3;
    CStringB Field4;
};

// Opening tags of the unload file's header items.
namespace unload_tag {
inline constexpr char AutomatName[] = "<AutomatName>";
inline constexpr char AutomatNumber[] = "<AutomatNumber>";
inline constexpr char AutomatID[] = "<AutomatID>";
inline constexpr char BurnerID[] = "<BurnerID>";
inline constexpr char UserID[] = "<UserID>";
// "%u%02u%02u%02u%02u%02u": year, month, day, hour, minute, second.
inline constexpr char LastSaveDate[] = "<LastSaveDate>";
inline constexpr char BackupDescription[] = "<BackupDescription>";
inline constexpr char Field2[] = "<Field2>";
inline constexpr char Field3[] = "<Field3>";
inline constexpr char Field4[] = "<Field4>";
// The last item of a Qen78 unit's file: it repeats the value of the last parameter read.
inline constexpr char EndOfUnloadFile[] = "<EndOfUnloadFile>";
} // namespace unload_tag

// The program's container of its own data files (unload, backup and status description files):
// narrow text in which each item stands as opening tag, raw value, closing tag (the opening tag
// with "/" after its "<") and CR LF. No nesting and no escaping: a value is the raw bytes
// between the first occurrence of its opening tag and the next closing tag, so a value must
// not contain its own closing tag. Files are read and written whole, byte for byte.
class DEVICE_EXPORT CTagFile {
public:
    CTagFile();
    explicit CTagFile(const QString &fileName);
    CTagFile(const CTagFile &) = delete;
    CTagFile &operator=(const CTagFile &) = delete;
    ~CTagFile();

    // Reads the whole file; a missing file is created empty. On failure the text is empty and
    // the object has no file to save to.
    bool Load(const QString &fileName);
    // The value of the first item with this tag; false (value untouched) when there is none.
    bool GetValue(const CStringB &tag, CStringB &value) const;
    // Replaces the value of the first item with this tag, or appends a new item. Refused (false,
    // nothing changed) for a tag that is not "<...>" and for a value that holds the closing tag,
    // which could not be read back.
    bool SetValue(const CStringB &tag, const CStringB &value);
    // Writes the text to the file of the last successful Load when anything was set. The file is
    // replaced at once or not at all: a failed write leaves the old file as it was.
    bool Save();

    // Reads only as far as needed to find the ten header items; true when all ten were found
    // (the ones found stay in header either way).
    static bool ReadBackupHeader(const QString &fileName, tUnloadHeader *header);

    const CStringB &Text() const { return m_sText; }
    bool IsModified() const { return m_bModified; }
    const QString &FileName() const { return m_sFileName; }
    // What the last failed Load, SetValue or Save ran into, for the caller's report.
    const QString &LastError() const { return m_sError; }

private:
    bool Fail(const QString &error);

    CStringB m_sText;
    bool m_bModified = false;
    QString m_sFileName;
    QString m_sError;
};
