/*
 * Writes and reads the signed backup files of both families through CTagFile. A writer sets each
 * value under its tag in a fixed order, then stores the signature of the values concatenated in
 * that same order, and saves. A reader takes the values back, rebuilds the same concatenation and
 * compares it with the stored signature. The signature covers the values only, never the tags, so
 * writer and reader must concatenate in identical order.
 */
#include "device/qen_backup_file.h"

#include "device/tag_file.h"
#include "foundation/check_value.h"
#include "foundation/text_helpers.h"

#include <QFileInfo>


namespace qen_backup {
namespace {

QByteArray qen78SignedValues(const Qen78Values &v)
{
    // Same order as WriteQen78 sets the items: BackupRestore90, the ten blocks in Qen78Blocks
    // order, BurnerID, AutomatName.
    QByteArray text = v.BackupRestore90;
    for (const CStringB &block : v.Blocks)
        text += block;
    return text + v.BurnerID + v.AutomatName;
}

QByteArray qenSignedValues(const QenValues &v)
{
    // This is the signature order, not the order of ReadQen's reads; it matches the item order of
    // WriteQen.
    return v.DataBlock07 + v.AutomatName + v.SWVersionEEPROM + v.SWVersionROM + v.BurnerID;
}

// Sets the items in order, then the signature, then saves.
bool write(const QString &path, std::initializer_list<std::pair<QByteArray, const CStringB *>> items,
           const QByteArray &signedValues, QString *error)
{
    CTagFile file;
    bool ok = file.Load(path);
    // After the first failed SetValue the rest are skipped and nothing is signed or saved; the
    // error text then comes from the file.
    for (const auto &[tagText, value] : items) {
        if (ok)
            ok = file.SetValue(tagText, *value);
    }
    if (ok)
        ok = file.SetValue(tag::CRCSignature, SignatureText(signedValues)) && file.Save();
    if (!ok && error)
        *error = file.LastError();
    return ok;
}

// Reading never creates a file.
bool openExisting(const QString &path, CTagFile &file)
{
    // A directory or a missing path is Unreadable before Load is tried.
    return QFileInfo(path).isFile() && file.Load(path);
}

Check signatureCheck(const CTagFile &file, const QByteArray &signedValues)
{
    CStringB signature;
    if (!file.GetValue(tag::CRCSignature, signature) || !SignatureMatches(signature, signedValues))
        return Check::BadSignature;
    return Check::Valid;
}

} // namespace

QByteArray MemoryBlock::Tag() const
{
    // Number 7 gives "<dataBlock7>", not the Qen file's "<dataBlock07>".
    return "<dataBlock" + QByteArray::number(number) + ">";
}

QByteArray SignatureText(const QByteArray &values)
{
    return QByteArray::number(TextCrc16(values));
}

bool SignatureMatches(const QByteArray &stored, const QByteArray &values)
{
    // Only the low 16 bits of the leading number count: a stored "70000" compares as 4464.
    return static_cast<std::uint16_t>(LeadingDecimal(stored)) == TextCrc16(values);
}

bool WriteQen78(const QString &path, const Qen78Values &v, QString *error)
{
    std::array<QByteArray, 10> tags;
    for (std::size_t i = 0; i < tags.size(); ++i)
        tags[i] = Qen78Blocks[i].Tag();
    return write(path,
                 {{tag::BackupRestore90, &v.BackupRestore90}, {tags[0], &v.Blocks[0]}, {tags[1], &v.Blocks[1]},
                  {tags[2], &v.Blocks[2]}, {tags[3], &v.Blocks[3]}, {tags[4], &v.Blocks[4]},
                  {tags[5], &v.Blocks[5]}, {tags[6], &v.Blocks[6]}, {tags[7], &v.Blocks[7]},
                  {tags[8], &v.Blocks[8]}, {tags[9], &v.Blocks[9]}, {tag::BurnerID, &v.BurnerID},
                  {tag::AutomatName, &v.AutomatName}},
                 qen78SignedValues(v), error);
}

bool WriteQen(const QString &path, const QenValues &v, QString *error)
{
    return write(path,
                 {{tag::DataBlock07, &v.DataBlock07}, {tag::AutomatName, &v.AutomatName},
                  {tag::SWVersionEEPROM, &v.SWVersionEEPROM}, {tag::SWVersionROM, &v.SWVersionROM},
                  {tag::BurnerID, &v.BurnerID}},
                 qenSignedValues(v), error);
}

Check ReadQen78(const QString &path, Qen78Values &values)
{
    CTagFile file;
    if (!openExisting(path, file))
        return Check::Unreadable;
    return ReadQen78(file, values);
}

Check ReadQen78(const CTagFile &file, Qen78Values &values)
{
    CStringB working;
    // working outlives each call, so a tag that GetValue does not fill leaves the previous item's
    // value. The return value is ignored, and only the signature judges the file.
    const auto next = [&](const char *tagText, CStringB &value) {
        file.GetValue(tagText, working);
        value = working;
    };
    next(tag::BackupRestore90, values.BackupRestore90);
    for (std::size_t i = 0; i < Qen78Blocks.size(); ++i)
        next(Qen78Blocks[i].Tag().constData(), values.Blocks[i]);
    next(tag::BurnerID, values.BurnerID);
    next(tag::AutomatName, values.AutomatName);
    return signatureCheck(file, qen78SignedValues(values));
}

Check ReadQen(const QString &path, QenValues &values)
{
    CTagFile file;
    if (!openExisting(path, file))
        return Check::Unreadable;
    return ReadQen(file, values);
}

Check ReadQen(const CTagFile &file, QenValues &values)
{
    const auto read = [&](const char *tagText, CStringB &value) {
        // This clear is what makes a missing tag read as empty; without it the caller's old value
        // would survive.
        value.clear();
        file.GetValue(tagText, value);
    };
    read(tag::AutomatName, values.AutomatName);
    read(tag::SWVersionEEPROM, values.SWVersionEEPROM);
    read(tag::SWVersionROM, values.SWVersionROM);
    read(tag::BurnerID, values.BurnerID);
    read(tag::DataBlock07, values.DataBlock07);
    return signatureCheck(file, qenSignedValues(values));
}

} // namespace qen_backup
