#include "ui/trend.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr int kCurves = 11;
constexpr int kPoints = 1000000;
constexpr double kStart = 1.7e9; // seconds since 1970, one point a second

// A chart set up as the trending page sets it up, each curve filled with a random walk.
std::unique_ptr<CTrend> FullChart()
{
    auto chart = std::make_unique<CTrend>();
    chart->resize(1920, 1080);
    chart->SetProp20066(true);
    chart->SetProp20002(0.6);
    chart->SetCurveCount(kCurves);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    for (int c = 0; c < kCurves; ++c) {
        chart->SetCurveBufferSize(c, kPoints);
        chart->SetIndexProp21014(c, c == 0); // the referential axis only
        chart->SetCurveColor(c, 0x1F * c);
        double y = 50.0;
        for (int i = 0; i < kPoints; ++i) {
            y = std::clamp(y + step(random), 0.0, 100.0);
            chart->SetNewPointTime(c, kStart + i);
            chart->SetNewPointValue(c, y);
        }
    }
    return chart;
}

CTrend &SharedChart()
{
    static const std::unique_ptr<CTrend> chart = FullChart();
    return *chart;
}

// Redraws of an unchanged view take the curves' kept drawings; with newPoints each redraw
// follows a new point on every curve (out of view), so every curve is drawn anew.
void Redraw(benchmark::State &state, double visibleSeconds, bool newPoints = false)
{
    CTrend &chart = SharedChart();
    chart.SetIndexProp21088(0, 0);
    chart.SetXMin(0, kStart + kPoints - visibleSeconds);
    chart.SetXMax(0, kStart + kPoints);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const CTrendPoints &last = chart.CurvePoints(kCurves - 1);
    double t = std::max(kStart + 2.0 * kPoints, last.X(last.Size() - 1));
    for (auto _ : state) {
        if (newPoints) {
            t += 1.0;
            for (int c = 0; c < kCurves; ++c) {
                chart.SetNewPointTime(c, t);
                chart.SetNewPointValue(c, 50.0);
            }
        }
        chart.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// Every point of every curve in view: about 520 points per pixel column.
void BM_RedrawAllPoints(benchmark::State &state)
{
    Redraw(state, kPoints);
}
BENCHMARK(BM_RedrawAllPoints)->Unit(benchmark::kMillisecond);

// The same with a new point on every curve before each redraw.
void BM_RedrawAllPointsAfterNewPoints(benchmark::State &state)
{
    Redraw(state, kPoints, true);
}
BENCHMARK(BM_RedrawAllPointsAfterNewPoints)->Unit(benchmark::kMillisecond);

// A running trend's view: the last ten minutes, point to point.
void BM_RedrawTenMinutes(benchmark::State &state)
{
    Redraw(state, 600);
}
BENCHMARK(BM_RedrawTenMinutes)->Unit(benchmark::kMillisecond);

// One new point on each of the eleven full curves, the range following them.
void BM_AppendToElevenCurves(benchmark::State &state)
{
    CTrend &chart = SharedChart();
    chart.SetXMin(0, kStart + kPoints - 30.0);
    chart.SetXMax(0, kStart + kPoints);
    chart.SetIndexProp21088(0, 1);
    double t = kStart + kPoints;
    for (auto _ : state) {
        t += 1.0;
        for (int c = 0; c < kCurves; ++c) {
            chart.SetNewPointTime(c, t);
            chart.SetNewPointValue(c, c * 5.0 + (static_cast<long>(t) & 7));
        }
    }
    state.counters["per point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCurves,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendToElevenCurves);

} // namespace
