#pragma once

// The entry point the benchmark programs share: an application object of the program's kind,
// then the benchmarks the command line selects.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace zav::bench {

enum class Home {
    asIs,
    // The store's services make their folders under HOME and XDG_DATA_HOME; a private home
    // keeps them, and whatever a run leaves there, away from the real ones.
    privateFolder,
};

// Reports as Reporter does and remembers the benchmarks that ended with an error: a check
// after the clock that failed, or a case that could not run at all.
template <typename Reporter>
class ErrorRecordingReporter final : public Reporter {
public:
    using Reporter::Reporter;

    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        for (const benchmark::BenchmarkReporter::Run& run : runs) {
            if (run.error_occurred)
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        Reporter::ReportRuns(runs);
    }

    const std::vector<std::string>& failed() const { return m_failed; }

private:
    std::vector<std::string> m_failed;
};

template <typename Reporter>
int runReportingErrors(std::unique_ptr<ErrorRecordingReporter<Reporter>> reporter)
{
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    benchmark::Shutdown();
    for (const std::string& failure : reporter->failed())
        std::fprintf(stderr, "failed: %s\n", failure.c_str());
    return reporter->failed().empty() ? 0 : 1;
}

// The format the command line asks for (--benchmark_format=console|json).
inline std::string requestedFormat(int argc, char** argv)
{
    static constexpr const char flag[] = "--benchmark_format=";
    std::string format = "console";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0)
            format = argv[i] + sizeof flag - 1;
    }
    return format;
}

// Runs the benchmarks the command line selects. 1 when it names an argument nobody knows,
// and when any benchmark ended with an error: the library itself only prints those and
// answers 0, so without this a smoke run would pass whatever its checks found.
inline int runSelectedBenchmarks(int& argc, char** argv)
{
    const std::string format = requestedFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    using Console = benchmark::ConsoleReporter;
    if (format == "json")
        return runReportingErrors(std::make_unique<ErrorRecordingReporter<benchmark::JSONReporter>>());
    return runReportingErrors(std::make_unique<ErrorRecordingReporter<Console>>(
        ::isatty(STDOUT_FILENO) ? Console::OO_Color : Console::OO_None));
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
