// Reads arbitrary bytes as a report template. What it accepts holds only numbers in their
// ranges and is drawn, first page and last, without fault; what it refuses names a line.
#include "fuzz/device/require.h"
#include "reports/print_view.h"
#include "reports/report_renderer.h"
#include "reports/report_source.h"
#include "reports/report_template.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

// Describes every parameter and answers each with a value that depends on it, some of them
// outside the diagrams' range; curves of 5 points for fuel 0 and 8 for fuel 1.
class AnyDevice : public IReportSource {
public:
    bool GetParamInfo(int number, int index, CParamInfo &info) override
    {
        info.nParNr = number;
        info.nParIdx = (number % 3 == 0) ? -1 : index;
        info.cElements = static_cast<std::uint8_t>(number % 4);
        info.cPassRd = static_cast<std::uint8_t>(number % 5);
        return number % 7 != 0;
    }
    CParamData FetchParamValue(int number, int index) override
    {
        CParamData data;
        data.nParNr = number;
        data.nParIdx = index;
        if ((number + index) % 4 != 0)
            data.sValue = QByteArray::number((number * 31 + index) % 140 - 20);
        data.MakeInverse();
        return data;
    }
    QString GetParamValueText(int, int, const CStringB &raw) override { return QString::fromLatin1(raw); }
    int GetParamValueInt(int, int, const CStringB &raw) override { return raw.toInt(); }
    QString GetParamText(int number, int index) override { return QStringLiteral("%1:[%2] text").arg(number).arg(index); }
    int GetCouplCntPointsForFuel(int fuel) override { return fuel == 0 ? 5 : 8; }
    QString GetCouplPointNameForFuel(int point, int) override { return QStringLiteral("P%1").arg(point); }
    int Family() override { return 0; }
};

bool InRange(int value, int max)
{
    return value >= 0 && value <= max;
}

void CheckRanges(const CReportTemplate &read)
{
    for (const ReportPage &page : read.pages) {
        for (const ReportItem &item : page.items) {
            if (const auto *block = std::get_if<ReportParamBlock>(&item)) {
                require(InRange(block->left, 10000) && InRange(block->width, 10000));
                for (const ReportParam &param : block->params)
                    require(InRange(param.number, 65535) && InRange(param.index, 255));
                continue;
            }
            const ReportTable &table = std::get<ReportTable>(item);
            require(InRange(table.left, 10000) && InRange(table.width, 10000) && InRange(table.fuel, 1));
            require(!table.top || InRange(*table.top, 10000));
            for (const ReportRow &row : table.rows) {
                for (const ReportCell &cell : row.cells) {
                    require(InRange(cell.width, 10000));
                    require(!cell.value || (InRange(cell.value->number, 65535) && InRange(cell.value->index, 255)));
                }
            }
            if (table.diagram) {
                const ReportDiagram &d = *table.diagram;
                require(InRange(d.top, 10000) && InRange(d.left, 10000) && InRange(d.width, 10000) &&
                        InRange(d.height, 10000));
            }
        }
    }
}

void Draw(const CReportTemplate &read, std::size_t page)
{
    static QImage image(64, 64, QImage::Format_RGB32);
    static AnyDevice device;
    QPainter painter(&image);
    CPrintDC dc(painter);
    CPrintView view;
    view.m_pReportSource = &device;
    CReportPageRenderer(view, dc, PrintRect{0, 0, 2100, -2970}, &device, read.showParamNumbers)
        .Render(read.pages[page], page == 0);
}

} // namespace

// Fontconfig keeps what it loads for a fallback face, first met in the middle of the run, in
// caches that live as long as the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // Qt keeps the main thread's FreeType data, and the faces and glyphs it loads later, for
    // the life of the process: loaded here with leak checking off, it stays out of the leak
    // report at exit while every allocation of the inputs is still checked.
    __lsan::ScopedDisabler loadFonts;
    QImage image(8, 8, QImage::Format_RGB32);
    QPainter painter(&image);
    CPrintDC(painter).DrawText(PrintRect{0, 0, 8, -8}, QStringLiteral("0"), 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ReportTemplateResult result = ReadReportTemplate(bytes, QStringLiteral("fuzz.xml"));
    if (const auto *error = std::get_if<ReportTemplateError>(&result)) {
        require(error->line >= 0 && !error->text.isEmpty());
        require(error->Message().contains(QStringLiteral("fuzz.xml")));
        return 0;
    }
    const CReportTemplate &read = std::get<CReportTemplate>(result);
    CheckRanges(read);
    if (!read.pages.empty()) {
        Draw(read, 0);
        Draw(read, read.pages.size() - 1);
    }
    return 0;
}
