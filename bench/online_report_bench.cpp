// A report printed online: the program's frame logged in to the simulated Qen7..8 unit, the line
// at 19200 baud with the 150 ms pause, the unit's own report template printed to PDF. Measured
// against the line's bound for the exchanges the printout made (their bytes at 1920 bytes/s
// plus one pause each); counts the values the unit holds that print as no value ("---").
#include "bench/sim_link.h"
#include "reports/device_report_source.h"
#include "reports/print_view.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/reports/pdf_pages.h"

#include "device/qen/automat_qen78.h"
#include "foundation/window_messages.h"
#include "ui/param_value_text.h"

#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

constexpr int PauseMs = 150; // the link's usual pause before a transmission

void BM_OnlineReportQen78(benchmark::State &state)
{
    app_testing::AppHarness::Options options = app_testing::Qen78OnlineOptions(QStringLiteral("bench-online-report"));
    options.simulator = bench_support::SimOptions(true);
    options.sleepTime = PauseMs;
    app_testing::AppHarness h(options);
    app_testing::ReplyCounter parent;
    CAutomatQen78 *unit = h.start() && h.waitFor([&] { return h.loginDialog() != nullptr; })
        ? app_testing::ConnectQen78(h, parent, 300s)
        : nullptr;
    if (!unit) {
        state.SkipWithError("the unit did not come online");
        return;
    }
    sim::Simulator &sim = *h.simulator();
    // The unit's template, with the parameter numbers shown so that each line names its value.
    QFile shipped(QStringLiteral(TORVA_SOURCE_DIR "/DATA/report_Qen78.xml"));
    QFile numbered(h.sandbox().root() + QStringLiteral("/report_numbers.xml"));
    if (!shipped.open(QIODevice::ReadOnly) || !numbered.open(QIODevice::WriteOnly)
        || numbered.write(shipped.readAll().replace("show_param_numbers=\"false\"", "show_param_numbers=\"true\"")) < 0) {
        state.SkipWithError("cannot write the template");
        return;
    }
    numbered.close();
    CDeviceReportSource source(h.frame());
    CPrintView view;
    view.m_nKind = CPrintView::KindReport;
    view.m_strTemplatePath = numbered.fileName();
    view.m_pReportSource = &source;
    const QString pdf = h.sandbox().root() + QStringLiteral("/report.pdf");

    const auto figures = bench_support::PacedRuns(state, sim, PauseMs, "the printout failed", [&] {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        return view.Print(writer);
    });
    if (!figures)
        return;
    bench_support::SetLineCounters(state, *figures);
    state.counters["added_percent"] = (figures->measured - figures->bound) / figures->bound * 100;

    // The lines printed without a value, and of those the ones whose value the unit holds.
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+):\\[(\\d+)\\](.*?)\\s{2,}---\\s*$"),
                                         QRegularExpression::MultilineOption);
    int noValue = 0;
    QStringList held;
    for (const QString &text : pages.texts) {
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            ++noValue;
            const int number = match.captured(1).toInt();
            const int index = match.captured(2).toInt();
            app_testing::ReplyCounter caller;
            // A value the unit refuses comes as its type's no-value marker.
            if (unit->GetParamValue(caller.handle(), WM_PARAMVALUE, number, ~number, index, ~index)
                && h.waitFor([&] { return !caller.values.empty(); }, 10s)
                && caller.values.front().sValue != unit->InvalidValue(number, index).mid(1))
                held << match.captured(0).simplified();
        }
    }
    state.counters["pages"] = pages.count;
    state.counters["lines_without_value"] = noValue;
    state.counters["held_but_no_value"] = static_cast<double>(held.size());
    if (!held.isEmpty())
        std::printf("printed without a value although the unit holds it:\n  %s\n",
                    qPrintable(held.join(QStringLiteral("\n  "))));
}
BENCHMARK(BM_OnlineReportQen78)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
