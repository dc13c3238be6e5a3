// The entry point of the application's benchmarks: widgets on Qt's offscreen platform.
#include "KestruneLaser/Store/ProcessHeap.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char* argv[])
{
    // As the studio's own entry point does.
    kestrune::ProcessHeap::shareOne();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
