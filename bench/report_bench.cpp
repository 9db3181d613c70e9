// Printing to PDF: a report of 50 template pages, and a list sheet that runs over 50 pages,
// each counted first and then printed as the print command does it.
#include "reports/page_sheets.h"
#include "reports/print_list.h"
#include "reports/print_view.h"
#include "reports/report_source.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Every parameter is described and answers at once, as from the device's cache.
class CachedDevice : public IReportSource {
public:
    // Every number and index is described as one element with cPassRd 2, and the call always
    // succeeds, so no parameter the template names goes without a description.
    bool GetParamInfo(int number, int index, CParamInfo &info) override
    {
        info.nParNr = number;
        info.nParIdx = index;
        info.cElements = 1;
        info.cPassRd = 2;
        return true;
    }
    // The value is number * 7 + index as decimal text, with MakeInverse called only after sValue
    // is set. For example, parameter 545 at index 3 gives "3818".
    CParamData FetchParamValue(int number, int index) override
    {
        CParamData data;
        data.nParNr = number;
        data.nParIdx = index;
        data.sValue = QByteArray::number(number * 7 + index);
        data.MakeInverse();
        return data;
    }
    QString GetParamValueText(int, int, const CStringB &raw) override { return QString::fromLatin1(raw) + " mbar"; }
    // Only the last two decimal digits are kept, so "3818" gives 18.
    int GetParamValueInt(int, int, const CStringB &raw) override { return raw.toInt() % 100; }
    QString GetParamText(int number, int index) override
    {
        return QStringLiteral("%1:[%2] Setting of the burner control %1").arg(number).arg(index);
    }
    // Eight points per fuel, the same count as the eight rows of the template's curve table.
    int GetCouplCntPointsForFuel(int) override { return 8; }
    QString GetCouplPointNameForFuel(int point, int) override { return QStringLiteral("P%1").arg(point); }
    int Family() override { return 0; }
};

// Each page: a block of 25 parameters, and a curve table of 8 points with its diagram.
QByteArray FiftyPageTemplate()
{
    // Each of the 50 pages asks for parameters 300 to 324 at index 0. Its table rows 0 to 7 ask
    // for parameters 545 and 546 at the row's number as index. The diagram starts at the table's
    // top, and its left edge of 1200 lies beyond the table's right edge of 200 + 900 = 1100.
    QByteArray xml = "<report>";
    for (int page = 0; page < 50; ++page) {
        xml += "<page><parameters left=\"200\" width=\"1200\" name=\"Settings\">";
        for (int line = 0; line < 25; ++line)
            xml += QStringLiteral("<param number=\"%1\" index=\"0\"/>").arg(300 + line).toLatin1();
        xml += "</parameters><table left=\"200\" width=\"900\" style=\"frame\" top=\"2100\" name=\"Curve\">"
               "<tr><td width=\"300\">Point</td><td width=\"300\">Air</td><td width=\"300\">Fuel</td></tr>";
        for (int row = 0; row < 8; ++row) {
            xml += QStringLiteral("<tr><td width=\"300\">P</td><td width=\"300\"><v number=\"545\" index=\"%1\"/></td>"
                                  "<td width=\"300\"><v number=\"546\" index=\"%1\"/></td></tr>")
                       .arg(row)
                       .toLatin1();
        }
        xml += "</table><diagram top=\"2100\" left=\"1200\" width=\"700\" height=\"500\" xaxis=\"Point\" "
               "yaxis=\"%\"/></page>";
    }
    return xml + "</report>";
}

// Five columns of 50 * 54 = 2700 rows, where each cell reads "row.column", for example "12.3".
// Width changes are ignored, so every column stays at 80.
class Rows : public IPrintList {
public:
    int ColumnCount() const override { return 5; }
    QString ColumnCaption(int column) const override { return QStringLiteral("Column %1").arg(column); }
    int ColumnWidth(int) const override { return 80; }
    void SetColumnWidth(int, int) override {}
    int RowCount() const override { return 50 * 54; }
    QString CellText(int row, int column) const override { return QStringLiteral("%1.%2").arg(row).arg(column); }
    QString WindowText() const override { return {}; }
};

// Each iteration opens a new QPdfWriter on the same path, so every printout overwrites the last
// one. The first failed printout ends the benchmark. The pages counter is the figure the caller
// passes in, not a count taken from the PDF.
void PrintToPdf(benchmark::State &state, CPrintView &view, const QString &path, int pages)
{
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!view.Print(writer)) {
            state.SkipWithError("the printout failed");
            return;
        }
    }
    state.counters["pages"] = pages;
}

void BM_Report50PagesToPdf(benchmark::State &state)
{
    // The directory and the files in it are removed when the function returns, after every
    // iteration has run.
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("report.xml"));
    QFile file(templatePath);
    // QFile::write returns -1 on failure, so a negative result means the template is missing or
    // partial.
    if (!file.open(QIODevice::WriteOnly) || file.write(FiftyPageTemplate()) < 0) {
        state.SkipWithError("cannot write the template");
        return;
    }
    file.close();
    CachedDevice device;
    CPrintView view;
    view.m_nKind = CPrintView::KindReport;
    view.m_strTemplatePath = templatePath;
    view.m_pReportSource = &device;
    view.m_strTitle = QStringLiteral("Unload file preview");
    PrintToPdf(state, view, dir.filePath(QStringLiteral("report.pdf")), 50);
}
BENCHMARK(BM_Report50PagesToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListSheet50PagesToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    // rows is declared before view, so it is destroyed after the view and the sheet the view owns.
    Rows rows;
    CPrintView view;
    view.m_nKind = CPrintView::KindChangeParameter;
    view.m_pSheet = std::make_unique<CListSheet>(rows, QStringLiteral("Parameters"));
    PrintToPdf(state, view, dir.filePath(QStringLiteral("sheet.pdf")), 50);
}
BENCHMARK(BM_ListSheet50PagesToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
