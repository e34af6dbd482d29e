// A conversation of 10,000 archived lines must not hold up the archive window: its text is
// built on a worker thread, and the main thread pays only for taking the finished text.
// The figures below separate the two halves and time the whole way from update to screen.

#include "app/windows/account/MessageArchiveWindowController.h"
#include "bench/support/BenchMain.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace zav {
namespace {

constexpr quint64 peer = 200001;

QList<ChatMessage> messages(qint64 count)
{
    QList<ChatMessage> result;
    result.reserve(count);
    for (qint64 n = 0; n < count; ++n) {
        ChatMessage message;
        message.id = QStringLiteral("local-%1").arg(n);
        message.peerUIN = peer;
        message.outgoing = n % 2 == 0;
        message.text = QStringLiteral("archived message number %1 with a few more words").arg(n);
        message.timestamp = Date::fromSecondsSinceReferenceDate(700000000.0 + double(n) * 60);
        message.delivery = DeliveryState::recipientDelivered;
        result.append(message);
    }
    return result;
}

ArchiveTranscriptRequest request(qint64 count, const QString& query)
{
    return {messages(count), QStringLiteral("Peer"), QStringLiteral("Me"), query};
}

// The worker's part: every line of the conversation, or the lines matching a query.
void BM_BuildTranscript(benchmark::State& run)
{
    const ArchiveTranscriptRequest all = request(run.range(0), QString());
    for (auto _ : run)
        benchmark::DoNotOptimize(buildArchiveTranscript(all));
}
BENCHMARK(BM_BuildTranscript)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SearchTranscript(benchmark::State& run)
{
    const ArchiveTranscriptRequest search = request(run.range(0), QStringLiteral("NUMBER 99"));
    for (auto _ : run)
        benchmark::DoNotOptimize(buildArchiveTranscript(search));
}
BENCHMARK(BM_SearchTranscript)->Arg(10000)->Unit(benchmark::kMillisecond);

// The main thread's part of a rendering: the finished text goes into the shown transcript.
void BM_ShowTranscriptText(benchmark::State& run)
{
    const QString text = buildArchiveTranscript(request(run.range(0), QString())).text;
    QPlainTextEdit transcript;
    transcript.resize(407, 331);
    transcript.show();
    for (auto _ : run) {
        transcript.setPlainText(text);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShowTranscriptText)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The main thread's part of an update, until it returns: the entries and the table, with
// the text still being built.
void BM_UpdateReturns(benchmark::State& run)
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Me");
    const QList<MessageArchiveEntry> archive = {
        {HistoryConversationSummary{peer, run.range(0), Date()}, QString(), messages(run.range(0))}};
    MessageArchiveWindowController window;
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &MessageArchiveWindowController::transcriptRendered, &loop, &QEventLoop::quit);
    for (auto _ : run) {
        window.update(state, archive);
        run.PauseTiming();
        loop.exec();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateReturns)->Arg(10000)->Unit(benchmark::kMillisecond);

// From the update to the text on screen, worker included.
void BM_UpdateUntilShown(benchmark::State& run)
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Me");
    const QList<MessageArchiveEntry> archive = {
        {HistoryConversationSummary{peer, run.range(0), Date()}, QString(), messages(run.range(0))}};
    MessageArchiveWindowController window;
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &MessageArchiveWindowController::transcriptRendered, &loop, &QEventLoop::quit);
    for (auto _ : run) {
        window.update(state, archive);
        loop.exec();
    }
}
BENCHMARK(BM_UpdateUntilShown)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QApplication>(argc, argv);
}
