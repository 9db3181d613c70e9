/*
 * Masks the password items of an unload file. It scans the text for "<ParameterNumber%dIndex%d>"
 * tags and asks CAutomat::IsPasswordParameter about each number. A password item's value is
 * replaced by as many '*' as it has bytes, and the end item is masked too when it equals one of
 * those values. The file is then saved, which writes only when something changed.
 */
#include "device/unload_passwords.h"

#include "device/automat.h"
#include "device/tag_file.h"

#include <QFileInfo>
#include <QList>

#include <charconv>
#include <string_view>

namespace {

constexpr char ParameterPrefix[] = "<ParameterNumber";
constexpr char IndexWord[] = "Index";

// The parameter number of a "<ParameterNumber%dIndex%d>" tag starting at `at`, with the tag's
// length; nothing when the text there is no such tag.
bool ReadParameterTag(const CStringB &text, qsizetype at, int *number, qsizetype *length)
{
    const char *const begin = text.constData() + at;
    const char *const end = text.constData() + text.size();
    // Skips the prefix; sizeof counts the terminating zero, hence the - 1.
    const char *p = begin + sizeof(ParameterPrefix) - 1;
    const auto [afterNumber, numberError] = std::from_chars(p, end, *number);
    if (numberError != std::errc() || end - afterNumber < qsizetype(sizeof(IndexWord) - 1)
        || std::string_view(afterNumber, sizeof(IndexWord) - 1) != IndexWord)
        return false;
    p = afterNumber + sizeof(IndexWord) - 1;
    int index = 0;
    const auto [afterIndex, indexError] = std::from_chars(p, end, index);
    // The index digits must be followed at once by '>', and the length counts through that '>'.
    if (indexError != std::errc() || afterIndex == end || *afterIndex != '>')
        return false;
    *length = afterIndex + 1 - begin;
    return true;
}

} // namespace

QString MaskUnloadPasswords(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return {};
    CTagFile file;
    if (!file.Load(fileName))
        return file.LastError();
    // The scan runs over this copy while the file's text changes; masking keeps every length, so
    // the positions still match.
    const CStringB text = file.Text();
    QList<CStringB> passwords;
    // Each search starts one byte past the last hit.
    for (qsizetype at = text.indexOf(ParameterPrefix); at >= 0; at = text.indexOf(ParameterPrefix, at + 1)) {
        int number = 0;
        qsizetype length = 0;
        if (!ReadParameterTag(text, at, &number, &length) || !CAutomat::IsPasswordParameter(number))
            continue;
        const CStringB tag = text.mid(at, length);
        CStringB value;
        if (!file.GetValue(tag, value))
            continue;
        // The original values are kept only to compare with the end item.
        passwords.append(value);
        if (!file.SetValue(tag, CStringB(value.size(), '*')))
            return file.LastError();
    }
    // The end item may repeat a password.
    CStringB end;
    if (file.GetValue(unload_tag::EndOfUnloadFile, end) && passwords.contains(end)
        && !file.SetValue(unload_tag::EndOfUnloadFile, CStringB(end.size(), '*')))
        return file.LastError();
    // A file without passwords has had nothing set, so Save leaves it untouched.
    return file.Save() ? QString() : file.LastError();
}
