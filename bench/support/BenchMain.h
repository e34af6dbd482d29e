#pragma once

// The entry point the benchmark programs share: an application object of the program's kind,
// then the benchmarks the command line selects.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace zav::bench {

enum class Home {
    asIs,
    // The store's services make their folders under HOME and XDG_DATA_HOME; a private home
    // keeps them, and whatever a run leaves there, away from the real ones.
    privateFolder,
};

// Runs the benchmarks the command line selects; 1 when it names an argument nobody knows.
inline int runSelectedBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The same inside an application object of type Application; windows draw offscreen.
template <typename Application>
int runBenchmarks(int argc, char** argv, Home home = Home::asIs)
{
    std::optional<QTemporaryDir> privateHome;
    if (home == Home::privateFolder) {
        privateHome.emplace();
        qputenv("HOME", privateHome->path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (privateHome->path() + QStringLiteral("/data")).toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    return runSelectedBenchmarks(argc, argv);
}

} // namespace zav::bench
