#include "reports/report_template.h"

#include "foundation/translation.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace {

// Far beyond any paper, yet small enough that sums of positions stay well inside an int.
constexpr int MaxGeometry = 10000;
constexpr int MaxParamNumber = 65535;
constexpr int MaxParamIndex = 255;
// A table's fuel names one of the two curves.
constexpr int MaxFuel = 1;
// Pages may sit in groups at any depth; a deeper nesting is not a template any more.
constexpr int MaxGroupDepth = 32;

bool IsNamed(const QDomElement &element, const char *name)
{
    return element.tagName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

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

class TemplateReader {
public:
    explicit TemplateReader(QString fileName)
        : m_file(std::move(fileName))
    {
    }

    ReportTemplateResult Read(const QByteArray &xml)
    {
        QDomDocument document;
        QString reason;
        int line = 0;
        int column = 0;
        if (!document.setContent(xml, false, &reason, &line, &column)) {
            return ReportTemplateError{m_file, line,
                                       TranslateString(QStringLiteral("At line")) + u' ' + QString::number(line) +
                                           u'\n' + reason};
        }
        const QDomElement root = document.documentElement();
        if (root.tagName() != QLatin1String("report")) {
            Fail(root, TranslateString(QStringLiteral("The root element is '%1', not 'report'.")).arg(root.tagName()));
        } else {
            m_template.showParamNumbers =
                root.attribute(QStringLiteral("show_param_numbers")).compare(u"true", Qt::CaseInsensitive) == 0;
            ReadGroup(root, 0);
        }
        if (m_error)
            return *m_error;
        return std::move(m_template);
    }

private:
    void Fail(const QDomNode &node, const QString &detail,
              const QString &headline = QStringLiteral("Error while loading XML file. It seems to be corrupted XML file.\n"))
    {
        if (m_error)
            return;
        const int line = node.lineNumber();
        m_error = ReportTemplateError{m_file, line,
                                      TranslateString(headline) + u'\n' + TranslateString(QStringLiteral("At line")) +
                                          u' ' + QString::number(line) + QStringLiteral(": ") + detail};
    }

    void FailUnknown(const QDomElement &element)
    {
        Fail(element, TranslateString(QStringLiteral("The element '%1' is not part of a report template."))
                          .arg(element.tagName()));
    }

    std::optional<int> Number(const QDomElement &element, const char *attribute, int max, bool required)
    {
        const QString name = QLatin1String(attribute);
        if (!element.hasAttribute(name)) {
            if (required) {
                Fail(element, TranslateString(QStringLiteral("The element '%1' lacks its attribute '%2'."))
                                  .arg(element.tagName(), name));
            }
            return std::nullopt;
        }
        const long long value = ReadLeadingNumber(element.attribute(name));
        if (value < 0 || value > max) {
            Fail(element, TranslateString(QStringLiteral("The attribute '%1' of '%2' reads %3, outside 0 to %4."))
                              .arg(name, element.tagName(), element.attribute(name), QString::number(max)));
            return std::nullopt;
        }
        return static_cast<int>(value);
    }

    int Required(const QDomElement &element, const char *attribute, int max)
    {
        return Number(element, attribute, max, true).value_or(0);
    }

    QString RequiredText(const QDomElement &element, const char *attribute)
    {
        const QString name = QLatin1String(attribute);
        if (!element.hasAttribute(name)) {
            Fail(element, TranslateString(QStringLiteral("The element '%1' lacks its attribute '%2'."))
                              .arg(element.tagName(), name));
        }
        return element.attribute(name);
    }

    static std::optional<QString> Optional(const QDomElement &element, const char *attribute)
    {
        const QString name = QLatin1String(attribute);
        if (!element.hasAttribute(name))
            return std::nullopt;
        return element.attribute(name);
    }

    // Visits the child elements in order, telling each whether it is still taken: the children
    // of a page, a block, a table and a row are taken up to the first node that is not an
    // element (a comment, a text); what follows is still checked, but not drawn. A visit that
    // answers false ends the walk.
    template<class Visit>
    void Children(const QDomElement &element, Visit visit)
    {
        bool taking = true;
        for (QDomNode node = element.firstChild(); !node.isNull() && !m_error; node = node.nextSibling()) {
            if (!node.isElement())
                taking = false;
            else if (!visit(node.toElement(), taking))
                break;
        }
    }

    // Walks a group below the root; answers how many pages it holds. An element that is
    // neither a page nor holds one is not part of the format.
    int ReadGroup(const QDomElement &group, int depth)
    {
        if (depth > MaxGroupDepth) {
            Fail(group, TranslateString(QStringLiteral("The elements are nested too deeply.")));
            return 0;
        }
        int pages = 0;
        for (QDomElement child = group.firstChildElement(); !child.isNull() && !m_error;
             child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("page")) {
                ReadPage(child);
                ++pages;
            } else if (const int inner = ReadGroup(child, depth + 1); inner > 0) {
                pages += inner;
            } else if (!m_error) {
                FailUnknown(child);
            }
        }
        return pages;
    }

    void ReadPage(const QDomElement &element)
    {
        ReportPage page;
        page.landscape =
            element.attribute(QStringLiteral("page_orientation")).compare(u"landscape", Qt::CaseInsensitive) == 0;
        QDomElement lastTable;
        Children(element, [&](const QDomElement &child, bool taking) {
            if (IsNamed(child, "parameters")) {
                ReportParamBlock block = ReadParamBlock(child);
                if (taking)
                    page.items.emplace_back(std::move(block));
            } else if (IsNamed(child, "table")) {
                ReportTable table = ReadTable(child);
                const QDomNode next = child.nextSibling();
                if (next.isElement() && IsNamed(next.toElement(), "diagram"))
                    table.diagram = ReadDiagram(next.toElement());
                if (taking)
                    page.items.emplace_back(std::move(table));
                lastTable = child;
            } else if (IsNamed(child, "diagram")) {
                if (lastTable.isNull() || lastTable.nextSibling() != child) {
                    Fail(child, TranslateString(
                                    QStringLiteral("A 'diagram' element belongs directly after a 'table' element.")));
                }
            } else {
                FailUnknown(child);
            }
            return true;
        });
        m_template.pages.push_back(std::move(page));
    }

    ReportParamBlock ReadParamBlock(const QDomElement &element)
    {
        ReportParamBlock block;
        block.left = Required(element, "left", MaxGeometry);
        block.width = Required(element, "width", MaxGeometry);
        block.name = Optional(element, "name");
        Children(element, [&](const QDomElement &child, bool taking) {
            if (!IsNamed(child, "param")) {
                FailUnknown(child);
                return false;
            }
            ReportParam param;
            param.number = Required(child, "number", MaxParamNumber);
            param.index = Required(child, "index", MaxParamIndex);
            param.name = Optional(child, "name");
            if (taking)
                block.params.push_back(std::move(param));
            return true;
        });
        return block;
    }

    ReportTable ReadTable(const QDomElement &element)
    {
        ReportTable table;
        table.left = Required(element, "left", MaxGeometry);
        table.width = Required(element, "width", MaxGeometry);
        table.top = Number(element, "top", MaxGeometry, false);
        table.name = Optional(element, "name");
        table.style = Optional(element, "style");
        table.fuel = Number(element, "fuel", MaxFuel, false).value_or(0);
        Children(element, [&](const QDomElement &child, bool taking) {
            if (!IsNamed(child, "tr")) {
                Fail(child, TranslateString(QStringLiteral("The element '%1' stands in a table.")).arg(child.tagName()),
                     QStringLiteral("Error while loading XML file. In 'table' element is not 'tr' element.\n"));
                return false;
            }
            ReportRow row = ReadRow(child);
            if (taking)
                table.rows.push_back(std::move(row));
            return true;
        });
        return table;
    }

    ReportRow ReadRow(const QDomElement &element)
    {
        ReportRow row;
        Children(element, [&](const QDomElement &cellElement, bool taking) {
            ReportCell cell;
            cell.width = Required(cellElement, "width", MaxGeometry);
            if (const QDomNode first = cellElement.firstChild(); first.isElement()) {
                const QDomElement reference = first.toElement();
                cell.value = ReportValueRef{Required(reference, "number", MaxParamNumber),
                                            Required(reference, "index", MaxParamIndex)};
            } else {
                cell.text = cellElement.text().trimmed();
            }
            if (taking)
                row.cells.push_back(std::move(cell));
            return true;
        });
        return row;
    }

    ReportDiagram ReadDiagram(const QDomElement &element)
    {
        ReportDiagram diagram;
        diagram.top = Required(element, "top", MaxGeometry);
        diagram.left = Required(element, "left", MaxGeometry);
        diagram.width = Required(element, "width", MaxGeometry);
        diagram.height = Required(element, "height", MaxGeometry);
        diagram.xAxis = RequiredText(element, "xaxis");
        diagram.yAxis = RequiredText(element, "yaxis");
        diagram.name = Optional(element, "name");
        return diagram;
    }

    QString m_file;
    CReportTemplate m_template;
    std::optional<ReportTemplateError> m_error;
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
    return ReadReportTemplate(file.readAll(), path);
}

