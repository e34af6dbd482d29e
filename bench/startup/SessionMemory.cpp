// The resident memory of the real program through one long session and after it: in
// real-service mode against the loopback service double (on a thread of its own), it signs
// in, receives a number of messages from one contact (the double keeps at most a window of
// them unacknowledged, as a server does), and signs out. Read from outside the process at
// the sign-in window, once signed in, once every message is acknowledged, and a number of
// seconds after Sign Out: what an ended session leaves behind.
//
// Usage: zav_session_memory [messages] [seconds after sign-out]; prints one line per
// moment: its name, the resident memory (VmRSS), its anonymous part (RssAnon: what the
// program holds, not its files' pages) and the peak (VmHWM), in kB; then the growth per
// message received, in bytes, and what is left after Sign Out. ZAV_PROGRAM_WRAPPER, when set, is a command the
// program runs under, for example "heaptrack -o session" (the figures are then the
// wrapper's own).
#include "bench/support/RawHistory.h"
#include "bench/support/RemoteService.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "bench/support/ProgramMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;

constexpr quint64 ownUIN = 100123;
constexpr quint64 senderUIN = 100124;
// Messages the double keeps unacknowledged at most.
constexpr int senderWindow = 400;
// Frames are built and pushed this many at a time, so the double never holds them all.
constexpr int batch = 10000;

using Memory = test::ResidentMemory;

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

using bench::memoryOf;
using bench::settledMemory;

// The resident memory at one moment, with the part of it that is the program's own (its
// heap and other private memory) rather than pages of the program's and its libraries' files.
struct Moment {
    Memory memory;
    qint64 anonymousKilobytes = 0;
};

Moment momentOf(qint64 pid, const Memory& memory)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    require(status.open(QIODevice::ReadOnly), "the program's status cannot be read");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return {memory, line.mid(8).trimmed().split(' ').value(0).toLongLong()};
    }
    return {memory, 0};
}

Moment print(const char* name, const Moment& moment)
{
    std::printf("%-15s resident %7lld kB (anonymous %7lld kB), peak %7lld kB\n", name,
                static_cast<long long>(moment.memory.residentKilobytes),
                static_cast<long long>(moment.anonymousKilobytes), static_cast<long long>(moment.memory.peakKilobytes));
    std::fflush(stdout);
    return moment;
}

wire::Envelope contactList()
{
    wire::Envelope envelope;
    envelope.set_protocol_version(1);
    wire::Contact* contact = envelope.mutable_contact_list_event()->add_contacts();
    contact->set_uin(senderUIN);
    contact->set_display_name("Sender");
    contact->set_presence(wire::PRESENCE_STATUS_ONLINE);
    return envelope;
}

int run(int messages, int secondsAfterSignOut)
{
    bench::RemoteService service({QStringLiteral("user@example.com"), QStringLiteral("correct horse"), ownUIN,
                                  QStringLiteral("Test User"), QStringLiteral("token-100123")});
    QStringList command = qEnvironmentVariable("ZAV_PROGRAM_WRAPPER").split(u' ', Qt::SkipEmptyParts);
    command << QStringLiteral(ZAV_PROGRAM_PATH) << QStringLiteral("--real-service");
    test::ProgramDriver program(command.takeFirst(), QStringLiteral(ZAV_AGENT_PATH));
    program.environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
    require(program.start(command), "the program did not start");
    require(program.waitUntil([&] { return program.isWindowVisible(test::loginWindow); }), "no sign-in window");
    const qint64 pid = program.process().processId();
    std::printf("program %lld\n", static_cast<long long>(pid));
    const Moment start = print("start", momentOf(pid, settledMemory(program)));

    require(program.setText("identifierField", "user@example.com") && program.setText("passwordField", "correct horse")
                && program.click("signInButton"),
            "the sign-in window cannot be filled in");
    require(program.waitUntil([&] { return program.isWindowVisible(test::contactListWindow); }, 60000),
            "no contact list");
    service.push(contactList());
    require(program.waitUntil(
                [&] { return program.request({{"op", "rowCount"}, {"name", "contactTable"}})["rows"].toInt() >= 1; },
                60000),
            "the contact list did not show its contact");
    const Moment signedIn = print("signed in", momentOf(pid, settledMemory(program)));

    for (int first = 0; first < messages; first += batch) {
        const int count = std::min(batch, messages - first);
        QList<QByteArray> frames;
        frames.reserve(count);
        for (int n = first; n < first + count; ++n)
            frames.append(bench::messageFrame(n, senderUIN, ownUIN));
        const int target = service.acknowledgements() + count;
        service.push(std::move(frames), senderWindow);
        require(service.waitFor(target, 600000), "not every message was acknowledged");
    }
    const Moment received = print("after messages", momentOf(pid, settledMemory(program)));

    require(program.menuItem(QStringLiteral("Sign Out"), true)["ok"].toBool(), "Sign Out cannot be chosen");
    require(program.waitUntil([&] { return program.isWindowVisible(test::loginWindow); }), "no sign-in window");
    QThread::sleep(secondsAfterSignOut);
    const Moment signedOut = print("after sign-out", momentOf(pid, memoryOf(pid)));

    const auto perMessage = [messages](qint64 kilobytes) {
        return messages > 0 ? double(kilobytes) * 1024 / messages : 0.0;
    };
    std::printf("per message received: %.0f bytes resident, %.0f anonymous\n",
                perMessage(received.memory.residentKilobytes - signedIn.memory.residentKilobytes),
                perMessage(received.anonymousKilobytes - signedIn.anonymousKilobytes));
    std::printf("after sign-out, over signed in: %+lld kB resident, %+lld kB anonymous; over the start: %+lld kB, "
                "%+lld kB\n",
                static_cast<long long>(signedOut.memory.residentKilobytes - signedIn.memory.residentKilobytes),
                static_cast<long long>(signedOut.anonymousKilobytes - signedIn.anonymousKilobytes),
                static_cast<long long>(signedOut.memory.residentKilobytes - start.memory.residentKilobytes),
                static_cast<long long>(signedOut.anonymousKilobytes - start.anonymousKilobytes));
    return 0;
}

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The signed-in program keeps its session token in the Secret Service of a D-Bus session.
    constexpr int skipped = 77;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "zav_session_memory: no D-Bus session, nothing measured\n");
        return skipped;
    }
    const int messages = argc > 1 ? std::max(0, std::atoi(argv[1])) : 100000;
    const int seconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 15;
    try {
        return zav::run(messages, seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zav_session_memory: %s\n", error.what());
        return 1;
    }
}
