#pragma once

#include "device/string_b.h"

#include <QString>

#include <array>
#include <cstdint>

class CTagFile;

// The backup files (".bkp") of the Qen families: tagged text files whose values are raw bytes,
// closed by a signature, the program's 16-bit check value over the values in a fixed order
// as decimal text. Files must stay readable by every installation, so layouts, order and
// signature never change.
namespace qen_backup {

namespace tag {
inline constexpr char BackupRestore90[] = "<BackupRestore90>";
inline constexpr char BurnerID[] = "<BurnerID>";
inline constexpr char AutomatName[] = "<AutomatName>";
inline constexpr char CRCSignature[] = "<CRCSignature>";
inline constexpr char DataBlock07[] = "<dataBlock07>";
inline constexpr char SWVersionEEPROM[] = "<SWVersionEEPROM>";
inline constexpr char SWVersionROM[] = "<SWVersionROM>";
} // namespace tag

// A memory block of a Qen78 device: its pointer's address in the memory directory and the
// rule that turns the second byte b at the block start into the block's length.
struct MemoryBlock {
    int number;
    std::uint16_t directory;
    int factor;
    int extra;
    int Length(std::uint8_t b) const { return factor * b + extra; }
    // "<dataBlock%d>"
    QByteArray Tag() const;
};

// In the order of reading, of the file, of the signature and of the restore.
inline constexpr std::array<MemoryBlock, 10> Qen78Blocks{{
    {7, 182, 1, 1},
    {16, 198, 4, 2},
    {17, 200, 1, 1},
    {19, 202, 14, 2},
    {14, 194, 14, 2},
    {20, 204, 14, 2},
    {21, 206, 14, 2},
    {22, 208, 14, 2},
    {12, 156, 1, 1},
    {25, 210, 1, 2},
}};

// The values of a Qen78 backup, blocks in the order of Qen78Blocks.
struct Qen78Values {
    CStringB BackupRestore90;
    std::array<CStringB, 10> Blocks;
    CStringB BurnerID;
    CStringB AutomatName;
};

// The values of a Qen backup.
struct QenValues {
    CStringB DataBlock07;
    CStringB AutomatName;
    CStringB SWVersionEEPROM;
    CStringB SWVersionROM;
    CStringB BurnerID;
};

enum class Check {
    Valid,
    Unreadable,   // the file cannot be read
    BadSignature, // no signature, or one that does not match the values: the data are corrupted
};

// The signature text of the concatenated values: the check value as unsigned decimal.
QByteArray SignatureText(const QByteArray &values);
// Whether a stored signature text matches the check value of the concatenated values: its
// leading decimal number, low 16 bits.
bool SignatureMatches(const QByteArray &stored, const QByteArray &values);

// Writers: the items are set in the layout's order into the file (created when missing;
// other items of an existing file stay), then the file is saved. False, with the reason in
// error, when a value cannot be stored or the file cannot be written.
bool WriteQen78(const QString &path, const Qen78Values &values, QString *error = nullptr);
bool WriteQen(const QString &path, const QenValues &values, QString *error = nullptr);

// Readers. In a Qen78 file a missing item repeats the value of the item before it (the
// signature then fails unless it happens to match); in a Qen file it reads as empty.
Check ReadQen78(const QString &path, Qen78Values &values);
Check ReadQen(const QString &path, QenValues &values);
// The same from a file already loaded.
Check ReadQen78(const CTagFile &file, Qen78Values &values);
Check ReadQen(const CTagFile &file, QenValues &values);

} // namespace qen_backup
