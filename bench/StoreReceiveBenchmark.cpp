// Incoming messages from the service double through the real store: each frame decoded,
// stored in the account's history file, shown and acknowledged. Beside each way of
// receiving, raw SQLite doing the same storing work in the same run: each frame parsed and
// its row inserted with the history's schema and file settings. All report items per
// second: messages received, rows committed.
//
// Two ways of receiving, each with its own baseline:
// - a burst: the double pushes 50 messages at once, as a server does with what waited for
//   an offline client; the iteration ends with the 50th acknowledgement. Beside it, the 50
//   rows inserted in one transaction;
// - one at a time: the double pushes the next message only once the previous one is
//   acknowledged, so nothing overlaps and each message pays the whole round trip. Beside
//   it, one row per transaction, each inserted in autocommit.
// Every run of a case starts on a history of its own and receives ids never used before;
// once the clock has stopped it checks that the rows are in the file.
//
// The double runs on a thread of its own, as a server runs on a machine of its own, so the
// main thread does the program's work only (the CPU column); while it waits it sleeps in its
// event loop. Timed on one processor, the double's own work still takes its share of the
// time.
//
// The store signs in through the double, so the program needs the Secret Service the
// keychain tests use (scripts/with-keyring.sh).

#include "app/store/ApplicationStore.h"
#include "bench/support/BenchMain.h"
#include "bench/support/RawHistory.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <deque>
#include <memory>
#include <mutex>

namespace zav {
namespace {

using namespace zav::bench;

constexpr quint64 aliceUIN = 100001;
constexpr quint64 bobUIN = 100002;
// Messages pushed at once; the iteration ends with the last one's acknowledgement.
constexpr int burst = 50;

// The service double on a thread of its own, as a server runs on a machine of its own. It
// counts the acknowledgements it receives and wakes the main thread once a number of them
// has arrived.
class RemoteService {
public:
    RemoteService()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_service = std::make_unique<test::MessengerServiceDouble>();
            m_service->addAccount(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), aliceUIN,
                                  QStringLiteral("Alice"), QStringLiteral("alice-session-token"));
            m_service->session().setRecordsEnvelopes(false);
            QObject::connect(&m_service->session(), &test::SessionServiceDouble::envelopeReceived, &m_context,
                             [this](const test::RecordedEnvelope& received) {
                                 if (received.payloadCase() == wire::Envelope::kAcknowledgement)
                                     acknowledged();
                             });
        });
    }

    ~RemoteService()
    {
        run([this] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    QUrl baseURL()
    {
        QUrl url;
        run([&] { url = m_service->baseURL(); });
        return url;
    }

    // Sends the frames from the double's thread without waiting: all at once, or each once
    // the one before it is acknowledged, as a server that has one message at a time.
    enum class Pace { atOnce, eachAfterAcknowledgement };
    void push(QList<QByteArray> frames, Pace pace)
    {
        QMetaObject::invokeMethod(&m_context, [this, frames = std::move(frames), pace] {
            if (pace == Pace::atOnce) {
                for (const QByteArray& frame : frames)
                    m_service->session().sendBinary(frame);
                return;
            }
            m_following.assign(frames.begin(), frames.end());
            sendFollowing();
        });
    }

    int acknowledgements()
    {
        const std::lock_guard lock(m_mutex);
        return m_acknowledgements;
    }

    // Runs the main thread's event loop until that many acknowledgements have arrived; false
    // when they did not all arrive within 30 seconds. The main thread sleeps in the loop
    // between its own events, as the program does; the double's thread wakes it once the
    // last acknowledgement has arrived.
    bool waitFor(int target)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_acknowledgements >= target)
                return true;
            m_target = target;
        }
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_waiting, &QEventLoop::quit);
        timeout.start(30000);
        m_waiting.exec();
        return acknowledgements() >= target;
    }

private:
    // Runs fn on the double's thread and waits for it.
    template<class F>
    void run(F fn)
    {
        QMetaObject::invokeMethod(&m_context, fn, Qt::BlockingQueuedConnection);
    }

    // On the double's thread.
    void acknowledged()
    {
        sendFollowing();
        const std::lock_guard lock(m_mutex);
        if (++m_acknowledgements == m_target)
            QMetaObject::invokeMethod(&m_waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void sendFollowing()
    {
        if (m_following.empty())
            return;
        m_service->session().sendBinary(m_following.front());
        m_following.pop_front();
    }

    QThread m_thread;
    QObject m_context; // lives on the double's thread
    std::unique_ptr<test::MessengerServiceDouble> m_service;
    std::deque<QByteArray> m_following; // on the double's thread
    QEventLoop m_waiting;
    std::mutex m_mutex;
    int m_acknowledgements = 0;
    int m_target = 0;
};

// A store in real-service mode on the double, signed in as Alice and online.
std::unique_ptr<ApplicationStore> signedInStore(RemoteService& service, const QString& keychainService)
{
    ApplicationStoreServices services;
    services.keychainService = keychainService;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), service.baseURL().toString());
    auto store = std::make_unique<ApplicationStore>(
        QStringList{QStringLiteral("murvale"), QStringLiteral("--real-service")}, environment, services);
    bool signedIn = false;
    store->signIn(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"),
                  [&](StoreResult<void> result) { signedIn = result.succeeded(); });
    const bool online = test::processEventsUntil(
        [&] { return signedIn && store->state().connection.kind() == ConnectionState::Case::online; }, 10000);
    return online ? std::move(store) : nullptr;
}

// Signing out removes the keychain item the sign-in saved.
void signOut(ApplicationStore& store)
{
    store.signOut();
    test::processEventsUntil([&] { return !store.state().activeUIN.has_value(); }, 30000);
}

// Frames of messages from Bob to Alice with ids never used before.
QList<QByteArray> freshFrames(int count)
{
    const qint64 first = freshMessageNumbers(count);
    QList<QByteArray> frames;
    for (qint64 n = first; n < first + count; ++n)
        frames.append(messageFrame(n, bobUIN, aliceUIN));
    return frames;
}

// A signed-in store on the double, with a data folder of its own on the run's medium.
struct ReceivingStore {
    explicit ReceivingStore(benchmark::State& run) : folder(folderOn(int(run.range(0))))
    {
        if (!folder) {
            run.SkipWithError("no such file system here");
            return;
        }
        qputenv("XDG_DATA_HOME", folder->path().toLocal8Bit());
        const QString keychainService =
            QStringLiteral("net.zav2.bench.store.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        store = signedInStore(service, keychainService);
        if (!store)
            run.SkipWithError("could not sign in (is a Secret Service running?)");
    }

    ~ReceivingStore()
    {
        if (store)
            signOut(*store);
    }

    // After the clock: every message received must be in the state and in the file.
    void finish(benchmark::State& run, qint64 received)
    {
        run.SetItemsProcessed(received);
        if (store->state().conversations.messages(bobUIN).size() != received)
            run.SkipWithError("the state does not hold every message");
        RawDatabase file(HistoryStore::defaultDatabaseURL(aliceUIN), aliceUIN);
        if (file.messageCount(bobUIN) != received)
            run.SkipWithError("the history file does not hold every message");
    }

    std::unique_ptr<QTemporaryDir> folder;
    RemoteService service;
    std::unique_ptr<ApplicationStore> store;
};

void BM_StoreReceivesBurst(benchmark::State& run)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 received = 0;
    for (auto _ : run) {
        QList<QByteArray> frames = freshFrames(burst);
        const int target = receiving.service.acknowledgements() + burst;
        const auto start = Clock::now();
        receiving.service.push(std::move(frames), RemoteService::Pace::atOnce);
        const bool all = receiving.service.waitFor(target);
        run.SetIterationTime(secondsSince(start));
        if (!all) {
            run.SkipWithError("not every message was acknowledged");
            return;
        }
        received += burst;
    }
    receiving.finish(run, received);
}

void BM_StoreReceivesOneAtATime(benchmark::State& run)
{
    ReceivingStore receiving(run);
    if (!receiving.store)
        return;
    qint64 received = 0;
    for (auto _ : run) {
        QList<QByteArray> frames = freshFrames(burst);
        const int target = receiving.service.acknowledgements() + burst;
        const auto start = Clock::now();
        receiving.service.push(std::move(frames), RemoteService::Pace::eachAfterAcknowledgement);
        const bool all = receiving.service.waitFor(target);
        run.SetIterationTime(secondsSince(start));
        if (!all) {
            run.SkipWithError("a message was not acknowledged");
            return;
        }
        received += burst;
    }
    receiving.finish(run, received);
}

// The raw side (RawReceiver) on a connection with the history's file settings.
void receiveRaw(benchmark::State& run, int rowsPerTransaction)
{
    const auto folder = folderOn(int(run.range(0)));
    if (!folder) {
        run.SkipWithError("no such file system here");
        return;
    }
    RawDatabase raw(folder->filePath(QStringLiteral("history.sqlite3")), aliceUIN);
    RawReceiver receiver(raw);
    qint64 stored = 0;
    for (auto _ : run) {
        const QList<QByteArray> frames = freshFrames(burst);
        const auto start = Clock::now();
        const bool written = receiver.store(frames, rowsPerTransaction);
        run.SetIterationTime(secondsSince(start));
        if (!written) {
            run.SkipWithError("a raw insert failed");
            return;
        }
        stored += burst;
    }
    run.SetItemsProcessed(stored);
    if (raw.messageCount(bobUIN) != stored)
        run.SkipWithError("the file does not hold every row");
}

void BM_RawBatchedInserts(benchmark::State& run)
{
    receiveRaw(run, burst);
}

void BM_RawOneRowPerTransaction(benchmark::State& run)
{
    receiveRaw(run, 1);
}

BENCHMARK(BM_StoreReceivesBurst)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawBatchedInserts)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_StoreReceivesOneAtATime)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();
BENCHMARK(BM_RawOneRowPerTransaction)->ArgName("disk")->Arg(tmpfs)->Arg(disk)->UseManualTime();

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QCoreApplication>(argc, argv, zav::bench::Home::privateFolder);
}
