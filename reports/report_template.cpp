#include "reports/report_template.h"

#include "foundation/translation.h"

#include "reports/print_view.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Far beyond any paper, yet small enough that sums of positions stay well inside an int.
constexpr int MaxGeometry = 10000;
constexpr int MaxParamNumber = 65535;
constexpr int MaxParamIndex = 255;
// A table's fuel names one of the two curves.
constexpr int MaxFuel = 1;
// Pages may sit in groups at any depth, and a cell may hold elements; a deeper nesting is not
// a template any more.
constexpr int MaxDepth = 64;
// The shipped templates are a few kilobytes.
constexpr qsizetype MaxTemplateBytes = 1024 * 1024;

} // namespace

long long ReadLeadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (value < 100'000'000'000LL)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

namespace {

// An element as its start tag gives it: its name, its attributes and the line of the tag.
struct StartTag {
    QString name;
    QXmlStreamAttributes attributes;
    int line = 0;

    bool Has(const QString &attribute) const { return attributes.hasAttribute(attribute); }
    QString Attribute(const QString &attribute) const { return attributes.value(attribute).toString(); }
};

bool IsNamed(const StartTag &element, const char *name)
{
    return element.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Where a child stands among its siblings: whether it is still taken (no node that is not an
// element came before it) and whether it follows the element before it directly.
struct ChildPlace {
    bool taking = true;
    bool followsElement = false;
};

// Reads the template as a stream, building its pages while it reads: a nesting or a size that
// no paper holds ends the reading at once, before the work grows with it.
class TemplateReader {
public:
    explicit TemplateReader(QString fileName)
        : m_file(std::move(fileName))
    {
    }

    ReportTemplateResult Read(const QByteArray &xml)
    {
        if (xml.size() > MaxTemplateBytes) {
            return ReportTemplateError{
                m_file, 0,
                TranslateString(CorruptedHeadline()) + u'\n' +
                    TranslateString(QStringLiteral("The template is larger than %1 bytes.")).arg(MaxTemplateBytes)};
        }
        m_reader.addData(xml);
        m_reader.setNamespaceProcessing(false);
        if (ReadToRoot()) {
            const StartTag root = Tag();
            if (root.name != QLatin1String("report")) {
                Fail(root.line,
                     TranslateString(QStringLiteral("The root element is '%1', not 'report'.")).arg(root.name));
            } else {
                m_template.showParamNumbers = root.Attribute(QStringLiteral("show_param_numbers"))
                                                  .compare(u"true", Qt::CaseInsensitive) == 0;
                ReadGroup();
            }
        }
        // A document that is not well-formed is refused as such, whatever else is wrong in it.
        while (!m_reader.atEnd())
            Next();
        if (m_reader.hasError() && !m_limit) {
            const int line = static_cast<int>(m_reader.lineNumber());
            return ReportTemplateError{m_file, line,
                                       TranslateString(QStringLiteral("At line")) + u' ' + QString::number(line) +
                                           u'\n' + m_reader.errorString()};
        }
        if (m_error)
            return *m_error;
        return std::move(m_template);
    }

private:
    static QString CorruptedHeadline()
    {
        return QStringLiteral("Error while loading XML file. It seems to be corrupted XML file.\n");
    }

    void Fail(int line, const QString &detail, const QString &headline = CorruptedHeadline())
    {
        if (m_error)
            return;
        m_error = ReportTemplateError{m_file, line,
                                      TranslateString(headline) + u'\n' + TranslateString(QStringLiteral("At line")) +
                                          u' ' + QString::number(line) + QStringLiteral(": ") + detail};
    }

    // Ends the reading: nothing after this point is looked at.
    void FailLimit(const QString &detail)
    {
        Fail(static_cast<int>(m_reader.lineNumber()), detail);
        m_limit = true;
        m_reader.raiseError(detail);
    }

    QXmlStreamReader::TokenType Next()
    {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++m_depth > MaxDepth)
                FailLimit(TranslateString(QStringLiteral("The elements are nested too deeply.")));
        } else if (token == QXmlStreamReader::EndElement) {
            --m_depth;
        } else if (token == QXmlStreamReader::Characters) {
            // Entities may make the text far longer than the file.
            m_textChars += m_reader.text().size();
            if (m_textChars > MaxTemplateBytes) {
                FailLimit(TranslateString(QStringLiteral("The template is larger than %1 bytes."))
                              .arg(MaxTemplateBytes));
            }
        }
        return token;
    }

    bool ReadToRoot()
    {
        while (!m_reader.atEnd()) {
            if (Next() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    StartTag Tag() const
    {
        return {m_reader.qualifiedName().toString(), m_reader.attributes(), static_cast<int>(m_reader.lineNumber())};
    }

    // A node that is not an element: a text other than white space, a comment, an
    // instruction, an entity.
    bool IsOtherNode(QXmlStreamReader::TokenType token) const
    {
        switch (token) {
        case QXmlStreamReader::Characters:
            return !m_reader.isWhitespace();
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            return true;
        default:
            return false;
        }
    }

    // Reads the children of the element whose start tag was read last, up to its end tag.
    // Each child element is handed to the visit at its start tag; the visit reads it to its
    // end (or fails). The children of a page, a block, a table and a row are taken up to the
    // first node that is not an element; what follows is still checked, but not drawn.
    template<class Visit>
    void Children(Visit visit)
    {
        ChildPlace place;
        while (!m_error && !m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::EndElement)
                return;
            if (token == QXmlStreamReader::StartElement) {
                visit(Tag(), place);
                place.followsElement = true;
            } else if (IsOtherNode(token)) {
                place.taking = false;
                place.followsElement = false;
            }
        }
    }

    // Reads past the end tag of the element whose start tag was read last; answers the text
    // of its descendants, as a cell shows it.
    QString Skip()
    {
        QString text;
        for (int open = 1; open > 0 && !m_reader.atEnd();) {
            switch (Next()) {
            case QXmlStreamReader::StartElement:
                ++open;
                break;
            case QXmlStreamReader::EndElement:
                --open;
                break;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    text += m_reader.text();
                break;
            default:
                break;
            }
        }
        return text;
    }

    void FailUnknown(const StartTag &element)
    {
        Fail(element.line, TranslateString(QStringLiteral("The element '%1' is not part of a report template."))
                               .arg(element.name));
    }

    std::optional<int> Number(const StartTag &element, const char *attribute, int max, bool required)
    {
        const QString name = QLatin1String(attribute);
        if (!element.Has(name)) {
            if (required) {
                Fail(element.line, TranslateString(QStringLiteral("The element '%1' lacks its attribute '%2'."))
                                       .arg(element.name, name));
            }
            return std::nullopt;
        }
        const long long value = ReadLeadingNumber(element.Attribute(name));
        if (value < 0 || value > max) {
            Fail(element.line, TranslateString(QStringLiteral("The attribute '%1' of '%2' reads %3, outside 0 to %4."))
                                   .arg(name, element.name, element.Attribute(name), QString::number(max)));
            return std::nullopt;
        }
        return static_cast<int>(value);
    }

    int Required(const StartTag &element, const char *attribute, int max)
    {
        return Number(element, attribute, max, true).value_or(0);
    }

    QString RequiredText(const StartTag &element, const char *attribute)
    {
        const QString name = QLatin1String(attribute);
        if (!element.Has(name)) {
            Fail(element.line, TranslateString(QStringLiteral("The element '%1' lacks its attribute '%2'."))
                                   .arg(element.name, name));
        }
        return element.Attribute(name);
    }

    static std::optional<QString> Optional(const StartTag &element, const char *attribute)
    {
        const QString name = QLatin1String(attribute);
        if (!element.Has(name))
            return std::nullopt;
        return element.Attribute(name);
    }

    // Reads a group (the root or an element below it) to its end; answers how many pages it
    // holds. An element that is neither a page nor holds one is not part of the format.
    int ReadGroup()
    {
        int pages = 0;
        Children([&](const StartTag &child, ChildPlace) {
            if (child.name == QLatin1String("page")) {
                ReadPage(child);
                ++pages;
            } else if (const int inner = ReadGroup(); inner > 0) {
                pages += inner;
            } else {
                FailUnknown(child);
            }
        });
        return pages;
    }

    void ReadPage(const StartTag &element)
    {
        if (static_cast<int>(m_template.pages.size()) >= CPrintView::PageCap) {
            FailLimit(TranslateString(QStringLiteral("The template holds more than %1 pages."))
                          .arg(CPrintView::PageCap));
            return;
        }
        ReportPage page;
        page.landscape = element.Attribute(QStringLiteral("page_orientation"))
                             .compare(u"landscape", Qt::CaseInsensitive) == 0;
        // The table a diagram right after it belongs to; null when the table is not drawn.
        ReportTable *lastTable = nullptr;
        bool afterTable = false;
        Children([&](const StartTag &child, ChildPlace place) {
            const bool followsTable = afterTable && place.followsElement;
            afterTable = false;
            if (IsNamed(child, "parameters")) {
                ReportParamBlock block = ReadParamBlock(child);
                if (place.taking)
                    page.items.emplace_back(std::move(block));
            } else if (IsNamed(child, "table")) {
                ReportTable table = ReadTable(child);
                lastTable = nullptr;
                if (place.taking)
                    lastTable = &std::get<ReportTable>(page.items.emplace_back(std::move(table)));
                afterTable = true;
            } else if (IsNamed(child, "diagram")) {
                if (!followsTable) {
                    Fail(child.line, TranslateString(QStringLiteral(
                                         "A 'diagram' element belongs directly after a 'table' element.")));
                    return;
                }
                ReportDiagram diagram = ReadDiagram(child);
                if (lastTable)
                    lastTable->diagram = std::move(diagram);
            } else {
                FailUnknown(child);
            }
        });
        m_template.pages.push_back(std::move(page));
    }

    ReportParamBlock ReadParamBlock(const StartTag &element)
    {
        ReportParamBlock block;
        block.left = Required(element, "left", MaxGeometry);
        block.width = Required(element, "width", MaxGeometry);
        block.name = Optional(element, "name");
        Children([&](const StartTag &child, ChildPlace place) {
            if (!IsNamed(child, "param")) {
                FailUnknown(child);
                return;
            }
            ReportParam param;
            param.number = Required(child, "number", MaxParamNumber);
            param.index = Required(child, "index", MaxParamIndex);
            param.name = Optional(child, "name");
            Skip();
            if (place.taking)
                block.params.push_back(std::move(param));
        });
        return block;
    }

    ReportTable ReadTable(const StartTag &element)
    {
        ReportTable table;
        table.left = Required(element, "left", MaxGeometry);
        table.width = Required(element, "width", MaxGeometry);
        table.top = Number(element, "top", MaxGeometry, false);
        table.name = Optional(element, "name");
        table.style = Optional(element, "style");
        table.fuel = Number(element, "fuel", MaxFuel, false).value_or(0);
        Children([&](const StartTag &child, ChildPlace place) {
            if (!IsNamed(child, "tr")) {
                Fail(child.line, TranslateString(QStringLiteral("The element '%1' stands in a table.")).arg(child.name),
                     QStringLiteral("Error while loading XML file. In 'table' element is not 'tr' element.\n"));
                return;
            }
            ReportRow row = ReadRow();
            if (place.taking)
                table.rows.push_back(std::move(row));
        });
        return table;
    }

    ReportRow ReadRow()
    {
        ReportRow row;
        Children([&](const StartTag &cellElement, ChildPlace place) {
            ReportCell cell = ReadCell(cellElement);
            if (place.taking)
                row.cells.push_back(std::move(cell));
        });
        return row;
    }

    // A cell whose first node is an element refers to a value; any other shows the text of
    // all its descendants, trimmed.
    ReportCell ReadCell(const StartTag &element)
    {
        ReportCell cell;
        cell.width = Required(element, "width", MaxGeometry);
        QString text;
        while (!m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = Next();
            if (token == QXmlStreamReader::EndElement)
                return cell;
            if (token == QXmlStreamReader::StartElement) {
                const StartTag reference = Tag();
                cell.value = ReportValueRef{Required(reference, "number", MaxParamNumber),
                                            Required(reference, "index", MaxParamIndex)};
                Skip();
                Skip();
                return cell;
            }
            if (IsOtherNode(token)) {
                if (token == QXmlStreamReader::Characters)
                    text = m_reader.text().toString();
                cell.text = (text + Skip()).trimmed();
                return cell;
            }
        }
        return cell;
    }

    ReportDiagram ReadDiagram(const StartTag &element)
    {
        ReportDiagram diagram;
        diagram.top = Required(element, "top", MaxGeometry);
        diagram.left = Required(element, "left", MaxGeometry);
        diagram.width = Required(element, "width", MaxGeometry);
        diagram.height = Required(element, "height", MaxGeometry);
        diagram.xAxis = RequiredText(element, "xaxis");
        diagram.yAxis = RequiredText(element, "yaxis");
        diagram.name = Optional(element, "name");
        Skip();
        return diagram;
    }

    QString m_file;
    QXmlStreamReader m_reader;
    int m_depth = 0;
    qsizetype m_textChars = 0;
    CReportTemplate m_template;
    std::optional<ReportTemplateError> m_error;
    // A limit ended the reading; the reader's own error is then that limit.
    bool m_limit = false;
};

} // namespace

QString ReportTemplateError::Message() const
{
    return text + u'\n' + file;
}

ReportTemplateResult ReadReportTemplate(const QByteArray &xml, const QString &fileName)
{
    return TemplateReader(fileName).Read(xml);
}

ReportTemplateResult LoadReportTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReportTemplateError{path, 0,
                                   TranslateString(QStringLiteral("The report template cannot be read: %1"))
                                       .arg(file.errorString())};
    }
    // One byte past the limit is enough to refuse it.
    return ReadReportTemplate(file.read(MaxTemplateBytes + 1), path);
}

