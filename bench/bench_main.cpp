// The benchmarks' main: the message layer and the link need a Qt application object, the
// chart's benchmark a widget application on the offscreen platform.
#ifdef TORVA_BENCH_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char **argv)
{
#ifdef TORVA_BENCH_WIDGETS
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
