// A burst of incoming messages through the whole signed-in program: the service double
// pushes N messages over its loopback WebSocket, the store decodes, stores, shows and
// acknowledges each, and the coordinator renders the windows (offscreen) — with the message
// window showing that conversation, and with it closed. The double sends as a server with a
// window would: never more than senderWindow messages unacknowledged. Timed from the first
// frame pushed until the double holds the last acknowledgement and the windows have
// rendered the last state (a render still waiting for its turn is done at once: the figure
// counts the work; the wait, at most AppCoordinator::renderInterval, is the display's).
// Beside it, in the same run, the floor of the same messages: each frame parsed into a
// kept envelope and its row inserted into the history's table, as many rows a transaction
// as the store stores together, with the history's file settings. All on tmpfs.
//
// The double shares the main thread with the program, so its sending and its recording of
// each acknowledgement are in the figure. Sounds are recorded, not played; notifications
// are off, so both cases do the same work outside the windows.
//
// The store signs in through the double, so the program needs the Secret Service the
// keychain tests use (scripts/with-keyring.sh).

#include "app/preferences/MacPreferencesStore.h"
#include "app/shell/AppCoordinator.h"
#include "app/shell/SystemSound.h"
#include "app/store/ApplicationStore.h"
#include "app/windows/contactlist/ContactListWindowController.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "bench/support/BenchMain.h"
#include "infrastructure/history/HistoryStore.h"
#include "platform/settings/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;
using Clock = std::chrono::steady_clock;

constexpr quint64 aliceUIN = 100001;
constexpr quint64 bobUIN = 100002;
constexpr int contactCount = 100;
// As many as the store takes from its buffer to store together.
constexpr int rowsPerTransaction = 100;
// Messages the double keeps unacknowledged at most, as a server with a send window does
// (a client that falls behind holds a sender without one back; the store's receive
// benchmark times such a backlog).
constexpr int senderWindow = 400;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString messageText(qint64 n)
{
    return QStringLiteral("an incoming message of about sixty bytes, number %1").arg(n);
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

// The program signed in as Alice on the double, online, with its contact list; its files
// in a folder of its own on tmpfs.
class SignedInProgram {
public:
    explicit SignedInProgram(benchmark::State& run)
        : m_data(QStringLiteral("/dev/shm/zav-burst-bench-XXXXXX"))
        , m_defaults(m_data.filePath(QStringLiteral("defaults.conf")))
        , m_sounds(setSystemSoundHook([this](const QString&) { ++m_soundsPlayed; }))
    {
        if (!m_data.isValid()) {
            run.SkipWithError("no tmpfs at /dev/shm");
            return;
        }
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        m_service.addAccount(QStringLiteral("alice@example.test"), QStringLiteral("alice-password"), aliceUIN,
                             QStringLiteral("Alice"), QStringLiteral("alice-session-token"));
        MacPreferencesStore preferences(m_defaults, MacPreferencesStore::applicationNamespace);
        MacPreferences quiet = MacPreferences::defaults();
        quiet.showMessageNotifications = false;
        preferences.save(quiet, aliceUIN);

        ApplicationStoreServices services;
        services.keychainService =
            QStringLiteral("net.zav2.bench.burst.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), m_service.baseURL().toString());
        auto store = std::make_unique<ApplicationStore>(
            QStringList{QStringLiteral("murvale"), QStringLiteral("--real-service")}, environment, services);
        m_coordinator = std::make_unique<AppCoordinator>(std::move(store), std::move(preferences), m_defaults);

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
        m_service.session().push(contactList());
        if (!test::processEventsUntil([&] { return state().contacts.size() == contactCount; }, 10000)) {
            run.SkipWithError("the contact list did not arrive");
            return;
        }
        QObject::connect(&m_service.session(), &test::SessionServiceDouble::envelopeReceived, &m_context,
                         [this](const test::RecordedEnvelope& received) {
                             if (received.payloadCase() != wire::Envelope::kAcknowledgement)
                                 return;
                             ++m_acknowledgements;
                             sendWhileTheWindowAllows();
                             if (m_acknowledgements >= m_target)
                                 m_loop.quit();
                         });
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

    // Pushes the frames, keeping at most senderWindow of them unacknowledged, and sleeps in
    // the event loop until the last one is acknowledged; then renders what still waits to be
    // rendered, so that every render's work is in the time. False after 60 seconds.
    bool receive(const QList<QByteArray>& frames)
    {
        m_frames = &frames;
        m_sent = 0;
        m_target = m_acknowledgements + frames.size();
        m_burstStart = m_acknowledgements;
        sendWhileTheWindowAllows();
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        timeout.start(60000);
        if (m_acknowledgements < m_target)
            m_loop.exec();
        m_frames = nullptr;
        m_coordinator->renderPendingChanges();
        return m_acknowledgements >= m_target;
    }

private:
    void sendWhileTheWindowAllows()
    {
        if (!m_frames)
            return;
        const qint64 acknowledged = m_acknowledgements - m_burstStart;
        while (m_sent < m_frames->size() && m_sent - acknowledged < senderWindow)
            m_service.session().sendBinary(m_frames->at(m_sent++));
    }

    QTemporaryDir m_data;
    UserDefaults m_defaults;
    SystemSoundHook m_sounds;
    int m_soundsPlayed = 0;
    test::MessengerServiceDouble m_service;
    std::unique_ptr<AppCoordinator> m_coordinator;
    QObject m_context;
    QEventLoop m_loop;
    qint64 m_acknowledgements = 0;
    // The burst under way.
    const QList<QByteArray>* m_frames = nullptr;
    qsizetype m_sent = 0;
    qint64 m_burstStart = 0;
    qint64 m_target = 0;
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

void BM_BurstIntoProgram(benchmark::State& run)
{
    const bool open = run.range(1) != 0;
    const int burst = int(run.range(0));
    SignedInProgram program(run);
    if (!program.ready())
        return;
    if (open) {
        program.coordinator().openConversation(bobUIN);
        test::processEventsUntil([&] { return program.coordinator().conversation()->window()->isVisible(); });
    }
    qint64 next = 0;
    for (auto _ : run) {
        const QList<QByteArray> frames = messageFrames(next, burst);
        const auto start = Clock::now();
        const bool all = program.receive(frames);
        run.SetIterationTime(secondsSince(start));
        next += burst;
        if (!all) {
            run.SkipWithError("not every message was acknowledged and shown");
            return;
        }
    }
    // Each message stored, in the state and on screen.
    if (storedRows(program.historyPath()) != next || program.state().conversations.messages(bobUIN).size() != next) {
        run.SkipWithError("the history or the state lacks messages");
        return;
    }
    const bool shown = open ? transcriptShows(*program.coordinator().conversation(), messageText(next - 1))
                            : unreadShownForBob(program.coordinator().contacts()) == next;
    if (!shown)
        run.SkipWithError("the windows do not show the last message");
    run.SetItemsProcessed(next);
}

// The floor: the same frames parsed into a kept envelope, their rows inserted in batches.
void BM_RawParseAndInsert(benchmark::State& run)
{
    const int burst = int(run.range(0));
    QTemporaryDir folder(QStringLiteral("/dev/shm/zav-burst-raw-XXXXXX"));
    if (!folder.isValid()) {
        run.SkipWithError("no tmpfs at /dev/shm");
        return;
    }
    // The history creates the file, so both sides share its schema and indexes.
    const QString path = folder.filePath(QStringLiteral("history.sqlite3"));
    HistoryStore(aliceUIN, path).close();
    sqlite3* database = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=FULL;", "PRAGMA foreign_keys=ON;", "PRAGMA busy_timeout=5000;"})
        sqlite3_exec(database, pragma, nullptr, nullptr, nullptr);
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_prepare_v2(database, "BEGIN IMMEDIATE;", -1, &begin, nullptr);
    sqlite3_prepare_v2(database,
                       "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
                       "shared_contacts, attachment) VALUES (?, ?, ?, 0, ?, ?, 'recipient_delivered', '[]', NULL);",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(database, "COMMIT;", -1, &commit, nullptr);
    const auto step = [](sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    };

    wire::Envelope envelope;
    qint64 next = 0;
    bool stored = true;
    for (auto _ : run) {
        const QList<QByteArray> frames = messageFrames(next, burst);
        const auto start = Clock::now();
        for (qsizetype i = 0; i < frames.size() && stored; ++i) {
            if (i % rowsPerTransaction == 0)
                stored = step(begin);
            stored = stored && envelope.ParseFromArray(frames[i].constData(), int(frames[i].size()));
            const wire::MessageEvent& message = envelope.message_event();
            const std::string& id = message.message_id();
            const std::string& text = message.text();
            sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, qint64(message.sender_uin()));
            sqlite3_bind_text(insert, 4, text.data(), int(text.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, message.server_unix_milliseconds());
            stored = stored && step(insert);
            if (i % rowsPerTransaction == rowsPerTransaction - 1 || i == frames.size() - 1)
                stored = stored && step(commit);
        }
        run.SetIterationTime(secondsSince(start));
        next += burst;
        if (!stored) {
            run.SkipWithError("a raw insert failed");
            break;
        }
    }
    for (sqlite3_stmt* statement : {begin, insert, commit})
        sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    if (stored && storedRows(path) != next)
        run.SkipWithError("the file lacks rows");
    run.SetItemsProcessed(next);
}

BENCHMARK(BM_BurstIntoProgram)->ArgNames({"messages", "open"})->Args({2000, 0})->Args({2000, 1})->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawParseAndInsert)->ArgName("messages")->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QApplication>(argc, argv, zav::bench::Home::privateFolder);
}
