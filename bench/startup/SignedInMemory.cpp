// The resident memory of the signed-in program with a large account: the real program in
// real-service mode against the loopback service double, which serves 5,000 contacts, with
// a history file of 100,000 messages over those contacts written before it starts. It
// signs in, waits for the contact list, opens one conversation (its newest page) and prints
// the peak and settled resident memory. The same program with a small account (one
// contact, no history) shows what the large account costs; with the 5,000 contacts and no
// history, which part of that its history file takes. The yardstick of that cost is what
// the program holds of the account, in plain C++ structures: the contacts and the open
// conversation's page (the history stays in its file). The bare window program, driven the
// same way, shows what any Qt window costs.
//
// Usage: zav_signed_in_memory [runs]; prints one line per run kind: its name, the median
// peak (VmHWM) and the median settled resident memory (VmRSS), in kB; then the line
// "plain-data" and the heap, in bytes, that the plain structures take.
#include "bench/support/BenchData.h"
#include "bench/support/PlainState.h"
#include "bench/support/ProgramMemory.h"
#include "infrastructure/history/HistoryStore.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/MessengerServiceDouble.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

constexpr quint64 ownUIN = 100123;
constexpr int contactCount = 5000;
constexpr int messageCount = 100000;
constexpr quint64 firstContactUIN = 300000;

using Memory = test::ResidentMemory;

using bench::memoryOf;
using bench::settledMemory;

bool shows(test::ProgramDriver& program, const QString& widgetName)
{
    return program.request({{"op", "text"}, {"name", widgetName}})["ok"].toBool();
}

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

std::string serverID(int n)
{
    return bench::uuidLike('s', n);
}

using bench::sixtyBytes;

// The account's history as the program would have written it: 100,000 received messages of
// 60 bytes, spread evenly over the 5,000 contacts.
void fillHistory(const QString& home)
{
    // The program keeps its account folders private to the user and refuses any other.
    QString folder = home + QStringLiteral("/.local/share");
    for (const QString& name : {QStringLiteral("ZAV2"), QStringLiteral("Accounts"), QString::number(ownUIN)}) {
        folder += u'/' + name;
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString path = folder + QStringLiteral("/history.sqlite3");
    HistoryStore(ownUIN, path).close();
    sqlite3* database = nullptr;
    require(sqlite3_open_v2(QFile::encodeName(path).constData(), &database, SQLITE_OPEN_READWRITE, nullptr)
                == SQLITE_OK,
            "the history file cannot be opened");
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO messages(local_id, server_id, peer_uin, outgoing, body, timestamp_ms, delivery, "
                       "shared_contacts, attachment) VALUES (?, ?, ?, 0, ?, ?, 'recipient_delivered', '[]', NULL)",
                       -1, &insert, nullptr);
    for (int n = 0; n < messageCount; ++n) {
        const std::string id = serverID(n);
        const std::string text = sixtyBytes(n);
        sqlite3_bind_text(insert, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, qint64(firstContactUIN + quint64(n % contactCount)));
        sqlite3_bind_text(insert, 4, text.data(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + n);
        require(sqlite3_step(insert) == SQLITE_DONE, "a message cannot be stored");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    require(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "the history cannot be written");
    sqlite3_close(database);
}

// Three-letter names, "Aaa" to "Hkh": the session's frames are at most 64 KiB, and one
// contact list of 5,000 contacts only fits with names this short.
std::string shortName(int n)
{
    return {char('A' + n / 676), char('a' + n / 26 % 26), char('a' + n % 26)};
}

pb::Envelope contactList(int contacts)
{
    pb::Envelope envelope;
    envelope.set_protocol_version(1);
    pb::ContactListEvent* event = envelope.mutable_contact_list_event();
    for (int n = 0; n < contacts; ++n) {
        pb::Contact* contact = event->add_contacts();
        contact->set_uin(firstContactUIN + quint64(n));
        contact->set_display_name(shortName(n));
        contact->set_presence(n % 3 == 0 ? pb::PRESENCE_STATUS_ONLINE : pb::PRESENCE_STATUS_OFFLINE);
    }
    require(envelope.ByteSizeLong() <= 65536, "the contact list does not fit in one frame");
    return envelope;
}

struct Account {
    int contacts = 0;
    bool history = false;
    // Every third contact is online; the list shows at least those.
    int shownContacts() const { return (contacts + 2) / 3; }
};
constexpr Account largeAccount{contactCount, true};
constexpr Account contactsOnlyAccount{contactCount, false};
constexpr Account smallAccount{1, false};

// The conversation the benchmark opens is the first contact's ("Aaa"); the history holds
// every contactCount-th message for it.
constexpr int openedConversationMessages = messageCount / contactCount;

// What the signed-in program holds of the large account, in plain structures: the contacts
// as the list event gives them, and the open conversation's messages, indexed.
std::size_t plainBytesHeld()
{
    const std::size_t before = bench::heapBytesInUse();
    auto state = std::make_unique<bench::PlainState>();
    state->contacts.reserve(contactCount);
    for (int n = 0; n < contactCount; ++n)
        state->contacts.push_back({firstContactUIN + quint64(n), shortName(n), {}, std::nullopt,
                                   n % 3 == 0 ? 1 : 0, false, false, 0});
    for (int i = 0; i < openedConversationMessages; ++i) {
        const int n = i * contactCount;
        state->add({serverID(n), serverID(n), firstContactUIN, false, sixtyBytes(n), double(n), 3, {}, nullptr});
    }
    const std::size_t held = bench::heapBytesInUse() - before;
    require(state->conversations.at(firstContactUIN).size() == std::size_t(openedConversationMessages),
            "the plain page is incomplete");
    return held;
}

Memory signedInProgram(const QString& programPath, const QString& agentPath, Account account)
{
    test::MessengerServiceDouble service;
    service.addAccount("user@example.com", "correct horse", ownUIN, "Test User", "token-100123");
    test::SessionServiceDouble& session = service.session();
    QObject::connect(&session, &test::SessionServiceDouble::envelopeReceived, &session,
                     [&session, account](const test::RecordedEnvelope& received) {
                         if (received.payloadCase() == pb::Envelope::kContactListRequest)
                             session.push(contactList(account.contacts));
                     });

    test::ProgramDriver program(programPath, agentPath);
    if (account.history)
        fillHistory(program.homePath());
    program.environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
    require(program.start({"--real-service"}), "the program did not start");
    require(program.waitUntil([&] { return program.isWindowVisible(QStringLiteral("zav::LoginWindowController")); }),
            "no sign-in window");
    require(program.setText("identifierField", "user@example.com") && program.setText("passwordField", "correct horse")
                && program.click("signInButton"),
            "the sign-in window cannot be filled in");
    require(program.waitUntil(
                [&] {
                    return program.request({{"op", "rowCount"}, {"name", "contactTable"}})["rows"].toInt()
                               >= account.shownContacts()
                           && program.doubleClickRow("contactTable", "Aaa");
                },
                60000),
            "the contact list did not show its contacts");
    require(program.waitUntil([&] { return shows(program, "input"); }, 60000), "the conversation did not open");
    return settledMemory(program);
}

Memory bareWindow(const QString& programPath, const QString& agentPath)
{
    test::ProgramDriver program(programPath, agentPath);
    require(program.start(), "the bare window did not start");
    require(program.waitUntil([&] { return !program.windows().isEmpty(); }), "no bare window");
    return settledMemory(program);
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template<class Measure>
void report(const char* label, int runs, Measure measure)
{
    std::vector<qint64> peaks, residents;
    for (int run = 0; run < runs; ++run) {
        const Memory memory = measure();
        peaks.push_back(memory.peakKilobytes);
        residents.push_back(memory.residentKilobytes);
    }
    std::printf("%s %lld %lld\n", label, static_cast<long long>(median(peaks)),
                static_cast<long long>(median(residents)));
    std::fflush(stdout);
}

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The signed-in program keeps its session token in the Secret Service of a D-Bus session.
    constexpr int skipped = 77;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "zav_signed_in_memory: no D-Bus session, nothing measured\n");
        return skipped;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString agent = QStringLiteral(ZAV_AGENT_PATH);
    try {
        zav::report("bare-window", runs, [&] { return zav::bareWindow(QStringLiteral(ZAV_BARE_WINDOW_PATH), agent); });
        const QString program = QStringLiteral(ZAV_PROGRAM_PATH);
        zav::report("murvale-small-account", runs,
                    [&] { return zav::signedInProgram(program, agent, zav::smallAccount); });
        zav::report("murvale-contacts-only", runs,
                    [&] { return zav::signedInProgram(program, agent, zav::contactsOnlyAccount); });
        zav::report("murvale", runs, [&] { return zav::signedInProgram(program, agent, zav::largeAccount); });
        std::printf("plain-data %zu\n", zav::plainBytesHeld());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zav_signed_in_memory: %s\n", error.what());
        return 1;
    }
    return 0;
}
