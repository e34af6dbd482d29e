// A burst of incoming messages through the whole signed-in program: the service double
// pushes N messages over its loopback WebSocket, the store decodes, stores, shows and
// acknowledges each, and the coordinator renders the windows (offscreen) and raises each
// message's notification — with the message window showing that conversation, and with it
// closed. The double sends as a server with a window would: never more than senderWindow
// messages unacknowledged. Timed from the first frame pushed until the double holds the last
// acknowledgement and the windows have rendered the last state (a render still waiting for
// its turn is done at once: the figure counts the work; the wait, at most
// AppCoordinator::renderInterval, is the display's). Beside it, in the same run, the floor
// of the same messages: each frame parsed into a kept envelope and its row inserted into the
// history's table, as many rows a transaction as the store stores together, with the
// history's file settings. All on tmpfs.
//
// The rows, by their preferences:
// - default: the preferences of an account that never changed them, as users run the
//   program: each message raises a notification with its sound. The notifications go to a
//   D-Bus of the benchmark's own, with a notification service on it (on a thread of its own,
//   as a service runs in a process of its own), or with none, where the program plays the
//   sound itself;
// - notifications off: the account turned them off, so no notification and no sound.
// Sounds are recorded, not played.
//
// The double runs on a thread of its own, as a server runs on a machine of its own, so the
// main thread does the program's work only; its CPU time is reported per message.
//
// A long session receives 200,000 messages, 2,000 at a time, and reports the main thread's
// CPU time per message over the first 2,000 after a warm-up burst and over the last 2,000:
// a cost that grows with what the session holds shows as their ratio.
//
// The store signs in through the double, so the program needs the Secret Service the
// keychain tests use (scripts/with-keyring.sh).

#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/shell/FreedesktopNotificationCenter.h"
#include "app/shell/SystemSound.h"
#include "app/store/ApplicationStore.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "bench/support/BenchMain.h"
#include "bench/support/RawHistory.h"
#include "bench/support/RemoteService.h"
#include "infrastructure/history/HistoryStore.h"
#include "platform/settings/UserDefaults.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SessionServiceDouble.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using bench::RemoteService;
using bench::Clock;
using bench::secondsSince;

constexpr quint64 aliceUIN = 100001;
constexpr quint64 bobUIN = 100002;
constexpr int contactCount = 100;
// As many as the store takes from its buffer to store together.
constexpr int rowsPerTransaction = 100;
// Messages the double keeps unacknowledged at most, as a server with a send window does
// (a client that falls behind holds a sender without one back; the store's receive
// benchmark times such a backlog).
constexpr int senderWindow = 400;

// The CPU time the calling thread has used.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

QString messageText(qint64 n)
{
    return QString::fromStdString(bench::incomingText(n));
}

// The frames of messages first to first + count - 1, as the double sends them.
QList<QByteArray> messageFrames(qint64 first, int count)
{
    QList<QByteArray> frames;
    frames.reserve(count);
    for (qint64 n = first; n < first + count; ++n) {
        const std::string bytes =
            test::SessionServiceDouble::messageEvent(QStringLiteral("srv-%1").arg(n), bobUIN, aliceUIN, messageText(n))
                .SerializeAsString();
        frames.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    return frames;
}

// Bob and the others, ungrouped, all online.
wire::Envelope contactList()
{
    wire::Envelope envelope;
    envelope.set_protocol_version(1);
    for (int i = 0; i < contactCount; ++i) {
        wire::Contact* contact = envelope.mutable_contact_list_event()->add_contacts();
        contact->set_uin(bobUIN + quint64(i));
        contact->set_display_name(QStringLiteral("Contact %1").arg(i).toStdString());
        contact->set_presence(wire::PRESENCE_STATUS_ONLINE);
    }
    return envelope;
}

// The rows the history file holds for Bob, read by a connection of the benchmark's own.
qint64 storedRows(const QString& path)
{
    sqlite3* database = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT count(*) FROM messages WHERE peer_uin = ?;", -1, &count, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_int64(count, 1, qint64(bobUIN));
            if (sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int64(count, 0);
        }
        sqlite3_finalize(count);
    }
    sqlite3_close(database);
    return rows;
}

enum class Notifications { defaultWithService, defaultWithoutService, off };

const char* labelOf(Notifications notifications)
{
    switch (notifications) {
    case Notifications::defaultWithService:
        return "default preferences, notification service";
    case Notifications::defaultWithoutService:
        return "default preferences, no notification service";
    case Notifications::off:
        return "notifications off";
    }
    return "";
}

// The desktop's notification service on a thread of its own, on the benchmark's bus.
class NotificationServiceThread {
public:
    explicit NotificationServiceThread(test::PrivateSessionBus& bus)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, &bus] {
                m_service = std::make_unique<test::FakeNotificationService>(bus.connect(QStringLiteral("service")),
                                                                            QStringList{QStringLiteral("body")});
            },
            Qt::BlockingQueuedConnection);
    }

    ~NotificationServiceThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_service.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isRegistered()
    {
        bool registered = false;
        QMetaObject::invokeMethod(&m_context, [&] { registered = m_service->isRegistered(); },
                                  Qt::BlockingQueuedConnection);
        return registered;
    }

    qsizetype received()
    {
        qsizetype count = 0;
        QMetaObject::invokeMethod(&m_context, [&] { count = m_service->received().size(); },
                                  Qt::BlockingQueuedConnection);
        return count;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<test::FakeNotificationService> m_service;
};

// The program signed in as Alice on the double, online, with its contact list; its files
// in a folder of its own on tmpfs.
class SignedInProgram {
public:
    SignedInProgram(benchmark::State& run, Notifications notifications)
        : m_data(QStringLiteral("/dev/shm/zav-burst-bench-XXXXXX"))
        , m_defaults(m_data.filePath(QStringLiteral("defaults.conf")))
        , m_sounds(setSystemSoundHook([this](const QString&) { ++m_soundsPlayed; }))
        , m_service({QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), aliceUIN,
                     QStringLiteral("Alice"), QStringLiteral("alice-session-token")})
    {
        if (!m_data.isValid()) {
            run.SkipWithError("no tmpfs at /dev/shm");
            return;
        }
        if (!m_bus.isRunning()) {
            run.SkipWithError("no dbus-daemon for the notification bus");
            return;
        }
        if (notifications == Notifications::defaultWithService) {
            m_notificationService = std::make_unique<NotificationServiceThread>(m_bus);
            if (!m_notificationService->isRegistered()) {
                run.SkipWithError("the notification service did not register");
                return;
            }
        }
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        // An account that never saved its preferences has the defaults: notifications on.
        MacPreferencesStore preferences(m_defaults, MacPreferencesStore::applicationNamespace);
        if (notifications == Notifications::off) {
            MacPreferences quiet = MacPreferences::fallback();
            quiet.showMessageNotifications = false;
            preferences.save(quiet, aliceUIN);
        }

        ApplicationStoreServices services;
        services.keychainService =
            QStringLiteral("net.zav2.bench.burst.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), m_service.baseURL().toString());
        auto store = std::make_unique<ApplicationStore>(
            QStringList{QStringLiteral("murvale"), QStringLiteral("--real-service")}, environment, services);
        auto notificationCenter =
            std::make_unique<FreedesktopNotificationCenter>(m_bus.connect(QStringLiteral("program")));
        // The burst comes while the user works in another program: each message is notified,
        // as it need not be while the program is in front.
        notificationCenter->setIsInFront([] { return false; });
        m_coordinator = std::make_unique<AppCoordinator>(std::move(store), std::move(preferences), m_defaults,
                                                         std::move(notificationCenter));

        bool signedIn = false;
        m_coordinator->store().signIn(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"),
                                      [&](StoreResult<void> result) { signedIn = result.succeeded(); });
        const bool online = test::processEventsUntil(
            [&] { return signedIn && state().connection.kind() == ConnectionState::Case::online; }, 10000);
        if (!online) {
            run.SkipWithError("could not sign in (is a Secret Service running?)");
            m_coordinator.reset();
            return;
        }
        m_service.push(contactList());
        if (!test::processEventsUntil([&] { return state().contacts.size() == contactCount; }, 10000)) {
            run.SkipWithError("the contact list did not arrive");
            return;
        }
    }

    ~SignedInProgram()
    {
        setSystemSoundHook(std::move(m_sounds));
        if (!m_coordinator)
            return;
        // Signing out removes the keychain item the sign-in saved.
        m_coordinator->store().signOut();
        test::processEventsUntil([&] { return !state().activeUIN.has_value(); }, 30000);
    }

    bool ready() const { return m_coordinator && state().contacts.size() == contactCount; }
    AppCoordinator& coordinator() { return *m_coordinator; }
    const ApplicationState& state() const { return m_coordinator->state(); }
    QString historyPath() const
    {
        return m_data.filePath(QStringLiteral("ZAV2/Accounts/%1/history.sqlite3").arg(aliceUIN));
    }
    int soundsPlayed() const { return m_soundsPlayed; }
    qsizetype notificationsShown() { return m_notificationService ? m_notificationService->received() : 0; }

    // Pushes the frames, keeping at most senderWindow of them unacknowledged, and sleeps in
    // the event loop until the last one is acknowledged; then renders what still waits to be
    // rendered, so that every render's work is in the time. False after 60 seconds.
    bool receive(QList<QByteArray> frames)
    {
        const int target = m_service.acknowledgements() + int(frames.size());
        m_service.push(std::move(frames), senderWindow);
        const bool all = m_service.waitFor(target, 60000);
        m_coordinator->renderPendingChanges();
        return all;
    }

private:
    QTemporaryDir m_data;
    UserDefaults m_defaults;
    SystemSoundHook m_sounds;
    int m_soundsPlayed = 0;
    test::PrivateSessionBus m_bus;
    std::unique_ptr<NotificationServiceThread> m_notificationService;
    RemoteService m_service;
    std::unique_ptr<AppCoordinator> m_coordinator;
};

// Whether the message window's transcript shows this text.
bool transcriptShows(const ConversationWindowController& conversation, const QString& text)
{
    const auto* transcript = conversation.window()->findChild<QTextEdit*>(QStringLiteral("transcript"));
    if (!transcript)
        return false;
    const QTextDocument* document = transcript->document();
    return !document->find(text, document->characterCount(), QTextDocument::FindBackward).isNull();
}

// The unread count the contact list shows for Bob.
int unreadShownForBob(const ContactListWindowController& contacts)
{
    for (const ContactRow& row : contacts.rows()) {
        if (row.isContact() && row.asContact().uin == bobUIN)
            return row.asContact().unreadCount;
    }
    return -1;
}

bool openConversationWithBob(SignedInProgram& program)
{
    program.coordinator().openConversation(bobUIN);
    return test::processEventsUntil([&] { return program.coordinator().conversation()->window()->isVisible(); });
}

// After the clock: each message stored, in the state and on screen, and what it raised:
// with the conversation closed, a notification where a service takes them, else the sound
// the program plays itself.
void checkReceived(benchmark::State& run, SignedInProgram& program, Notifications notifications, bool open,
                   qint64 received)
{
    if (storedRows(program.historyPath()) != received ||
        program.state().conversations.messages(bobUIN).size() != received) {
        run.SkipWithError("the history or the state lacks messages");
        return;
    }
    const bool shown = open ? transcriptShows(*program.coordinator().conversation(), messageText(received - 1))
                            : unreadShownForBob(program.coordinator().contacts()) == received;
    if (!shown) {
        run.SkipWithError("the windows do not show the last message");
        return;
    }
    const qsizetype notified = open ? 0 : received;
    if (notifications == Notifications::defaultWithService &&
        !test::processEventsUntil([&] { return program.notificationsShown() == notified; }, 10000))
        run.SkipWithError("the notification service was not told of each message");
    if (notifications == Notifications::defaultWithoutService && !open && program.soundsPlayed() == 0)
        run.SkipWithError("no message sound played");
}

void BM_BurstIntoProgram(benchmark::State& run)
{
    const int burst = int(run.range(0));
    const bool open = run.range(1) != 0;
    const auto notifications = Notifications(run.range(2));
    run.SetLabel(labelOf(notifications));
    SignedInProgram program(run, notifications);
    if (!program.ready())
        return;
    if (open && !openConversationWithBob(program)) {
        run.SkipWithError("the message window did not open");
        return;
    }
    qint64 next = 0;
    double mainThreadSeconds = 0;
    for (auto _ : run) {
        QList<QByteArray> frames = messageFrames(next, burst);
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        const bool all = program.receive(std::move(frames));
        mainThreadSeconds += threadSeconds() - cpuStart;
        run.SetIterationTime(secondsSince(start));
        next += burst;
        if (!all) {
            run.SkipWithError("not every message was acknowledged and shown");
            return;
        }
    }
    checkReceived(run, program, notifications, open, next);
    run.SetItemsProcessed(next);
    run.counters["main_us_per_msg"] = mainThreadSeconds * 1e6 / double(next);
    run.counters["sounds"] = program.soundsPlayed();
    run.counters["notified"] = double(program.notificationsShown());
}

// The least-squares line through the figures, each at its place in the list: the value it
// takes at the first place and at the last.
std::pair<double, double> fittedEnds(const std::vector<double>& values)
{
    const double n = double(values.size());
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sumX += double(i);
        sumY += values[i];
        sumXX += double(i) * double(i);
        sumXY += double(i) * values[i];
    }
    const double slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    const double intercept = (sumY - slope * sumX) / n;
    return {intercept, intercept + slope * (n - 1)};
}

// One session receiving 200,000 messages, 2,000 at a time: the main thread's CPU time per
// message at the start of the session and at its end. The first burst is the warm-up
// (caches filled, the notification service's first question); "first" is the next one. On a
// busy machine one burst's figure varies by half with what else runs, so beside the ratio
// of the two bursts stands that of the line fitted through all 99.
void BM_LongSessionWhileGrowing(benchmark::State& run)
{
    constexpr int burst = 2000;
    constexpr qint64 sessionLength = 200000;
    const bool open = run.range(0) != 0;
    const auto notifications = Notifications(run.range(1));
    run.SetLabel(labelOf(notifications));
    SignedInProgram program(run, notifications);
    if (!program.ready())
        return;
    if (open && !openConversationWithBob(program)) {
        run.SkipWithError("the message window did not open");
        return;
    }
    qint64 next = 0;
    std::vector<double> perMessage; // microseconds, each burst after the warm-up
    for (auto _ : run) {
        const auto start = Clock::now();
        while (next < sessionLength) {
            QList<QByteArray> frames = messageFrames(next, burst);
            const double cpuStart = threadSeconds();
            const bool all = program.receive(std::move(frames));
            const double used = threadSeconds() - cpuStart;
            if (next > 0)
                perMessage.push_back(used * 1e6 / burst);
            next += burst;
            if (!all) {
                run.SkipWithError("not every message was acknowledged and shown");
                return;
            }
        }
        run.SetIterationTime(secondsSince(start));
    }
    checkReceived(run, program, notifications, open, next);
    run.SetItemsProcessed(next);
    const auto [fittedFirst, fittedLast] = fittedEnds(perMessage);
    run.counters["first_us_per_msg"] = perMessage.front();
    run.counters["last_us_per_msg"] = perMessage.back();
    run.counters["last_to_first"] = perMessage.back() / perMessage.front();
    run.counters["fitted_last_to_first"] = fittedLast / fittedFirst;
}

// The floor: the same frames parsed into a kept envelope, their rows inserted in batches.
void BM_RawParseAndInsert(benchmark::State& run)
{
    const int burst = int(run.range(0));
    const std::unique_ptr<QTemporaryDir> folder = bench::folderOn(bench::tmpfs);
    if (!folder) {
        run.SkipWithError("no tmpfs at /dev/shm");
        return;
    }
    bench::RawDatabase raw(folder->filePath(QStringLiteral("history.sqlite3")), aliceUIN);
    bench::RawReceiver receiver(raw);
    qint64 next = 0;
    for (auto _ : run) {
        const QList<QByteArray> frames = messageFrames(next, burst);
        const auto start = Clock::now();
        const bool stored = receiver.store(frames, rowsPerTransaction);
        run.SetIterationTime(secondsSince(start));
        next += burst;
        if (!stored) {
            run.SkipWithError("a raw insert failed");
            return;
        }
    }
    if (raw.messageCount(bobUIN) != next)
        run.SkipWithError("the file lacks rows");
    run.SetItemsProcessed(next);
}

constexpr int withService = int(Notifications::defaultWithService);
constexpr int withoutService = int(Notifications::defaultWithoutService);
constexpr int notificationsOff = int(Notifications::off);

// The headline: the default preferences, as users run the program; the rows with
// notifications off beside them.
BENCHMARK(BM_BurstIntoProgram)
    ->ArgNames({"messages", "open", "notifications"})
    ->ArgsProduct({{2000}, {0, 1}, {withoutService, withService, notificationsOff}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawParseAndInsert)->ArgName("messages")->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongSessionWhileGrowing)
    ->ArgNames({"open", "notifications"})
    ->Args({0, withoutService})
    ->Args({1, withoutService})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QApplication>(argc, argv, zav::bench::Home::privateFolder);
}
