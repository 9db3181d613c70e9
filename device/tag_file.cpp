/*
 * Implements CTagFile. Load keeps a file's whole text in memory. GetValue and SetValue find an
 * item by the first opening tag and the next closing tag after it. Save writes the text back
 * through platform::replaceFile only after SetValue has changed it, and each failure keeps its
 * message in m_sError through Fail. ReadBackupHeader works apart from any object: it reads
 * 4096-byte blocks and runs one GrowingSearch per header item over the growing text until all ten
 * are found.
 */
#include "device/tag_file.h"

#include "platform/file_replace.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

constexpr qint64 BlockSize = 4096;

bool IsTag(const CStringB &tag)
{
    // "<a>" passes and "a" fails; "<>" is the shortest accepted tag.
    return tag.size() >= 2 && tag.front() == '<' && tag.back() == '>';
}

CStringB ClosingTag(const CStringB &tag)
{
    CStringB closing = tag;
    // "<Tag>" becomes "</Tag>".
    closing.insert(1, '/');
    return closing;
}

// Where the value of the first item with this tag lies: from the end of the opening tag to the
// start of the next closing tag.
struct ItemSpan {
    qsizetype begin = -1;
    qsizetype end = -1;
    // Only end is tested, since begin is set together with it.
    bool found() const { return end >= 0; }
};

ItemSpan FindItem(const CStringB &text, const CStringB &tag)
{
    ItemSpan span;
    const qsizetype open = text.indexOf(tag);
    if (open < 0)
        return span;
    // The closing tag is sought after the opening tag, so "<a></a>" gives an empty value with
    // begin equal to end.
    const qsizetype close = text.indexOf(ClosingTag(tag), open + tag.size());
    if (close < 0)
        return span;
    span.begin = open + tag.size();
    span.end = close;
    return span;
}

// One header item being looked for in a text that grows block by block. Each search starts
// where the last one could not have matched, so a long file is scanned once.
class GrowingSearch {
public:
    GrowingSearch(const char *tag, CStringB tUnloadHeader::*field)
        : m_tag(tag)
        , m_closing(ClosingTag(m_tag))
        , m_field(field)
    {
    }

    bool found() const { return m_found; }

    void advance(const CStringB &text, tUnloadHeader &header)
    {
        if (m_found)
            return;
        if (m_open < 0) {
            m_open = text.indexOf(m_tag, m_openFrom);
            if (m_open < 0) {
                // The next search restarts tag length - 1 bytes before the end, so a tag split
                // over two blocks is still found: with 4096 bytes and a 13-byte tag it restarts at
                // 4084.
                m_openFrom = qMax<qsizetype>(0, text.size() - m_tag.size() + 1);
                return;
            }
            // Once the opening tag is found its position is kept; later blocks only look for the
            // closing tag.
            m_closeFrom = m_open + m_tag.size();
        }
        const qsizetype close = text.indexOf(m_closing, m_closeFrom);
        if (close < 0) {
            // Same restart rule for the closing tag, but never before the opening tag's end, so
            // the two cannot overlap.
            m_closeFrom = qMax(m_open + m_tag.size(), text.size() - m_closing.size() + 1);
            return;
        }
        const qsizetype begin = m_open + m_tag.size();
        header.*m_field = text.mid(begin, close - begin);
        m_found = true;
    }

private:
    CStringB m_tag;
    CStringB m_closing;
    CStringB tUnloadHeader::*m_field;
    qsizetype m_openFrom = 0;
    qsizetype m_open = -1;
    qsizetype m_closeFrom = 0;
    bool m_found = false;
};

} // namespace

CTagFile::CTagFile() = default;

CTagFile::CTagFile(const QString &fileName)
{
    Load(fileName);
}

CTagFile::~CTagFile() = default;

bool CTagFile::Fail(const QString &error)
{
    m_sError = error;
    return false;
}

bool CTagFile::Load(const QString &fileName)
{
    // State is reset first, so after a failed load there is no text and no file name, and Save
    // then fails.
    m_sText.clear();
    m_sFileName.clear();
    m_bModified = false;
    if (fileName.isEmpty())
        return Fail(QStringLiteral("No file name given."));
    if (!QFileInfo::exists(fileName)) {
        QFile create(fileName);
        // NewOnly fails if the file appeared in the meantime; a newly created file is then read as
        // empty text.
        if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Fail(QStringLiteral("Cannot create %1: %2").arg(fileName, create.errorString()));
    }
    // Read whole or in large blocks: Qt's own buffer would only copy the bytes once more.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Fail(QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    CStringB text = file.readAll();
    // readAll gives no failure of its own, so the device's error is checked.
    if (file.error() != QFileDevice::NoError)
        return Fail(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    m_sText = std::move(text);
    m_sFileName = fileName;
    return true;
}

bool CTagFile::GetValue(const CStringB &tag, CStringB &value) const
{
    if (!IsTag(tag))
        return false;
    const ItemSpan span = FindItem(m_sText, tag);
    if (!span.found())
        return false;
    value = m_sText.mid(span.begin, span.end - span.begin);
    return true;
}

bool CTagFile::SetValue(const CStringB &tag, const CStringB &value)
{
    if (!IsTag(tag))
        return Fail(QStringLiteral("Not a tag: %1").arg(QString::fromLatin1(tag)));
    const CStringB closing = ClosingTag(tag);
    // Such a value would be cut short at its closing tag by the next GetValue.
    if (value.contains(closing))
        return Fail(QStringLiteral("The value of %1 contains its closing tag and cannot be stored.")
                        .arg(QString::fromLatin1(tag)));
    const ItemSpan span = FindItem(m_sText, tag);
    // A replacement keeps both tags and any text around them; a new item goes at the end with CR
    // LF.
    if (span.found())
        m_sText.replace(span.begin, span.end - span.begin, value);
    else
        m_sText.append(tag).append(value).append(closing).append("\r\n");
    // Set even when the new value equals the old one, so Save writes anyway.
    m_bModified = true;
    return true;
}

bool CTagFile::Save()
{
    // Nothing set since the load: success without writing.
    if (!m_bModified)
        return true;
    if (m_sFileName.isEmpty())
        return Fail(QStringLiteral("No file loaded to save to."));
    QString error;
    if (!platform::replaceFile(m_sFileName, m_sText, &error))
        return Fail(QStringLiteral("Cannot write %1: %2").arg(m_sFileName, error));
    return true;
}

bool CTagFile::ReadBackupHeader(const QString &fileName, tUnloadHeader *header)
{
    if (!header)
        return false;
    *header = tUnloadHeader();
    std::array<GrowingSearch, 10> items{{
        {unload_tag::AutomatName, &tUnloadHeader::AutomatName},
        {unload_tag::AutomatNumber, &tUnloadHeader::AutomatNumber},
        {unload_tag::LastSaveDate, &tUnloadHeader::LastSaveDate},
        {unload_tag::BackupDescription, &tUnloadHeader::BackupDescription},
        {unload_tag::AutomatID, &tUnloadHeader::AutomatID},
        {unload_tag::BurnerID, &tUnloadHeader::BurnerID},
        {unload_tag::UserID, &tUnloadHeader::UserID},
        {unload_tag::Field2, &tUnloadHeader::Field2},
        {unload_tag::Field3, &tUnloadHeader::Field3},
        {unload_tag::Field4, &tUnloadHeader::Field4},
    }};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    CStringB text;
    for (;;) {
        const CStringB block = file.read(BlockSize);
        if (file.error() != QFileDevice::NoError)
            return false;
        // End of file before all ten are found, including an empty file, gives false; the items
        // found so far stay in header.
        if (block.isEmpty())
            return false;
        text.append(block);
        bool all = true;
        // Every search advances on each block, whichever of the others are still missing.
        for (GrowingSearch &item : items) {
            item.advance(text, *header);
            all = all && item.found();
        }
        if (all)
            return true;
    }
}
