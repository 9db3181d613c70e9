#include "pages/monitoring/trigger_profile.h"

#include "foundation/translation.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstdint>
#include <stdexcept>

namespace trigger_profile {
namespace {

const QString kTag = QStringLiteral("TriggSetting file");
constexpr std::int32_t kVersion = 2;
constexpr unsigned kDescriptionText = 239;
// Marker byte and 16-bit marker of a wide archived string, and the smallest such string.
constexpr std::uint8_t kWideByte = 0xFF;
constexpr std::uint16_t kWideMark = 0xFFFE;
constexpr qsizetype kMinStringBytes = 4;

class Writer {
public:
    void u8(std::uint8_t v) { m_data.append(static_cast<char>(v)); }
    void u16(std::uint16_t v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void u32(std::uint32_t v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void string(const QString &s)
    {
        u8(kWideByte);
        u16(kWideMark);
        const auto n = static_cast<std::uint32_t>(s.size());
        if (n < 0xFF) {
            u8(static_cast<std::uint8_t>(n));
        } else if (n < 0xFFFE) {
            u8(0xFF);
            u16(static_cast<std::uint16_t>(n));
        } else {
            u8(0xFF);
            u16(0xFFFF);
            u32(n);
        }
        for (QChar c : s)
            u16(c.unicode());
    }
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

struct DamagedFile : std::runtime_error {
    DamagedFile() : std::runtime_error("damaged trigger profile") {}
};

// Every read checks against the bytes left, so a damaged length never reads past the end or
// allocates more than the file holds.
class Reader {
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    qsizetype left() const { return m_data.size() - m_pos; }
    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
    std::uint16_t u16() { return qFromLittleEndian<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return qFromLittleEndian<std::uint32_t>(take(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    QString string()
    {
        if (u8() != kWideByte || u16() != kWideMark)
            throw DamagedFile();
        std::uint32_t n = u8();
        if (n == 0xFF) {
            n = u16();
            if (n == 0xFFFF)
                n = u32();
        }
        if (n > static_cast<std::uint64_t>(left()) / 2)
            throw DamagedFile();
        const char *p = take(static_cast<qsizetype>(n) * 2);
        QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < n; ++i)
            s[i] = QChar(qFromLittleEndian<std::uint16_t>(p + 2 * i));
        return s;
    }

private:
    const char *take(qsizetype n)
    {
        if (n > left())
            throw DamagedFile();
        const char *p = m_data.constData() + m_pos;
        m_pos += n;
        return p;
    }

    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

bool ReadHead(Reader &in)
{
    return in.string() == kTag && in.i32() == kVersion;
}

std::vector<tTriggerRowCells> ReadRows(Reader &in)
{
    const std::int32_t n = in.i32();
    if (n < 0 || n > in.left() / (kMinStringBytes * kTriggerColumns))
        throw DamagedFile();
    std::vector<tTriggerRowCells> rows(static_cast<std::size_t>(n));
    for (tTriggerRowCells &row : rows)
        for (QString &cell : row)
            cell = in.string();
    return rows;
}

} // namespace

QByteArray Write(const CTriggerProfile &profile)
{
    Writer out;
    out.string(kTag);
    out.i32(kVersion);
    for (const QString *s : {&profile.sDescription, &profile.sRecordFile, &profile.sRecordCount,
                             &profile.sBefore, &profile.sAfter, &profile.sActivateAfter})
        out.string(*s);
    out.i32(profile.bRecordCount ? 1 : 0);
    out.i32(profile.bMail ? 1 : 0);
    out.i32(static_cast<std::int32_t>(profile.rows.size()));
    for (const tTriggerRowCells &row : profile.rows)
        for (const QString &cell : row)
            out.string(cell);
    return out.take();
}

ReadResult Read(const QByteArray &data)
{
    ReadResult result;
    try {
        Reader in(data);
        if (!ReadHead(in)) {
            result.status = ReadStatus::WrongType;
            return result;
        }
        CTriggerProfile p;
        for (QString *s : {&p.sDescription, &p.sRecordFile, &p.sRecordCount, &p.sBefore, &p.sAfter,
                           &p.sActivateAfter})
            *s = in.string();
        p.bRecordCount = in.i32() != 0;
        p.bMail = in.i32() != 0;
        p.rows = ReadRows(in);
        result.profile = std::move(p);
        result.status = ReadStatus::Ok;
    } catch (const DamagedFile &) {
        result.status = ReadStatus::Damaged;
    }
    return result;
}

bool WriteFile(const QString &path, const CTriggerProfile &profile)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = Write(profile);
    return file.write(data) == data.size() && file.commit();
}

ReadResult ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    return Read(file.readAll());
}

QString PreviewText(const QByteArray &data)
{
    const ReadResult r = Read(data);
    if (r.status != ReadStatus::Ok)
        return {};
    QString text;
    for (const tTriggerRowCells &row : r.profile.rows) {
        for (const QString &cell : row)
            text += cell + QStringLiteral("  ");
        text += QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n");
    if (!r.profile.sDescription.isEmpty())
        text += TranslateText(kDescriptionText) + QStringLiteral(": \r\n") + r.profile.sDescription;
    return text;
}

QString DescriptionBlock(const CTriggerProfile &profile, const QString &recipients)
{
    const QChar tab(u'\t');
    const QChar lf(u'\n');
    QString text = QStringLiteral("Trigger desc.:\tFlamme aus\n");
    text += QStringLiteral("Nr.\t&/|\tParameter\tEvent\tValue\n");
    int r = 0;
    for (const tTriggerRowCells &row : profile.rows) {
        QString parameter = row[1];
        parameter.replace(lf, u' ');
        text += QString::number(++r) + tab + row[0] + tab + parameter + tab + row[2] + tab + row[3] +
                tab + lf;
    }
    text += QStringLiteral("\n\n\n");
    text += QStringLiteral("Activate after:\t") + profile.sActivateAfter + lf;
    text += QStringLiteral("Record count of events:\t") + profile.sRecordCount + lf;
    text += QStringLiteral("Before:\t") + profile.sBefore + QStringLiteral("\t[s]\n");
    text += QStringLiteral("After:\t") + profile.sAfter + QStringLiteral("\t[s]\n");
    text += QStringLiteral("E-Mail:\t\t") + recipients + lf;
    text += QStringLiteral("\n\n\n");
    return text;
}

} // namespace trigger_profile
