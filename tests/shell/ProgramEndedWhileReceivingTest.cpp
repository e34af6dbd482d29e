// The real program ended while it receives a burst from the service double, killed with
// SIGKILL, quit by the user or ended by SIGTERM, then started again on the same home, keyring
// and service: what the desktop's notification service was told across both runs, and what
// the history keeps. Everything runs on a D-Bus of the test's own, with a Secret Service of its own on
// it for the saved session that the second run restores.

#include "zav/protocol/v1/envelope.pb.h"
#include "app/shell/NotificationPoster.h"
#include "tests/conversation/FakeNotificationService.h"
#include "tests/conversation/PrivateSessionBus.h"
#include "tests/shell/PrivateKeyring.h"
#include "tests/shell/agent/ProgramDriver.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"

#include <QDBusConnectionInterface>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;
using test::ProgramDriver;

constexpr quint64 accountUIN = 100321;
constexpr quint64 senderUIN = 100322;
const QString senderName = QStringLiteral("Crash Example");

// How the first run ends.
enum class Ending {
    // Killed inside the notification service, as the first notification arrives: the
    // program never hears that it was shown.
    killedAtTheFirstNotification,
    // Killed as the service double holds the acknowledgement of every message.
    killedOnceAllAreAcknowledged,
    // Quit while the desktop holds its answers to every notification it was handed: as
    // many as the program lets out unanswered at once. The rest of the burst still waits
    // in the program, and the desktop never hears of it in this run.
    quitWhileTheDesktopHoldsItsAnswers,
    // The same, once the desktop has had as long as it is given and the server has had every
    // message acknowledged: quit, ended by SIGTERM as a stopped service is, or by SIGTERM and
    // SIGHUP at once as a logout is.
    quitAfterTheDesktopsPatience,
    terminatedAfterTheDesktopsPatience,
    loggedOutAfterTheDesktopsPatience,
};

struct EndingCase {
    const char* name;
    Ending ending;
    int burst;
    // Every message notified exactly once; else at least once.
    bool exactlyOnce;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgramEndedWhileReceivingTest : public ::testing::TestWithParam<EndingCase> {
protected:
    ProgramEndedWhileReceivingTest()
    {
        service.addAccount("crash@example.com", "correct horse", accountUIN, "Crash Test", "token-100321");
        for (int n = 1; n <= GetParam().burst; ++n)
            burst.append(QStringLiteral("srv-killed-%1").arg(n));
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                         [this](const test::RecordedEnvelope& received) { serve(received); });
    }

    // The server's side: the contact list on request, then every message not yet
    // acknowledged, as a server delivers again what was not.
    void serve(const test::RecordedEnvelope& received)
    {
        test::SessionServiceDouble& session = service.session();
        if (received.payloadCase() == pb::Envelope::kAcknowledgement) {
            acknowledged.insert(QString::fromStdString(received.envelope.acknowledgement().target_id()));
            if (GetParam().ending == Ending::killedOnceAllAreAcknowledged && acknowledged.size() == burst.size())
                kill();
            return;
        }
        if (received.payloadCase() != pb::Envelope::kContactListRequest)
            return;
        pb::Envelope contacts;
        contacts.set_protocol_version(1);
        pb::Contact* sender = contacts.mutable_contact_list_event()->add_contacts();
        sender->set_uin(senderUIN);
        sender->set_display_name(senderName.toStdString());
        sender->set_presence(pb::PRESENCE_STATUS_ONLINE);
        session.push(contacts);
        for (qsizetype index = 0; index < burst.size(); ++index) {
            if (acknowledged.contains(burst[index]))
                continue;
            pb::Envelope message = test::SessionServiceDouble::messageEvent(burst[index], senderUIN, accountUIN,
                                                                            QStringLiteral("hello"));
            message.mutable_message_event()->set_server_unix_milliseconds(1700000000000 + index);
            session.push(message);
        }
    }

    void kill()
    {
        if (killing && running && running->process().state() != QProcess::NotRunning) {
            killing = false;
            running->process().kill();
        }
    }

    // A run of the program on the private bus; the second in the first run's home.
    std::unique_ptr<ProgramDriver> program(ProgramDriver* first)
    {
        auto driver = std::make_unique<ProgramDriver>(QStringLiteral(ZAV_PROGRAM_PATH), QStringLiteral(ZAV_AGENT_PATH));
        if (first) {
            for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
                driver->environment().insert(name, first->environment().value(name));
        }
        driver->environment().insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        driver->environment().insert("ZAV2_LOOPBACK_BOOTSTRAP", service.baseURL().toString());
        return driver;
    }

    int notificationsFromTheSender() const
    {
        int count = 0;
        for (const test::FakeNotificationService::Received& received : notifications->received())
            count += received.body.startsWith(senderName) ? 1 : 0;
        return count;
    }

    // The messages the history still lists as never shown to the user.
    static qint64 listedAsUnshown(const QString& home)
    {
        const QString path = home + QStringLiteral("/.local/share/ZAV2/Accounts/%1/history.sqlite3").arg(accountUIN);
        sqlite3* database = nullptr;
        qint64 listed = -1;
        if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(database, "SELECT count(*) FROM unannounced_messages", -1, &statement, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                listed = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(database);
        return listed;
    }

    test::PrivateSessionBus bus;
    std::unique_ptr<test::PrivateKeyring> keyring;
    std::optional<test::FakeNotificationService> notifications;
    test::MessengerServiceDouble service;
    QStringList burst;
    QSet<QString> acknowledged;
    ProgramDriver* running = nullptr;
    bool killing = true;
};

TEST_P(ProgramEndedWhileReceivingTest, EveryMessageIsNotifiedAfterTheRestart)
{
    const EndingCase& c = GetParam();
    ASSERT_TRUE(bus.isRunning());
    keyring = std::make_unique<test::PrivateKeyring>(bus.address());
    QDBusConnection connection = bus.connect(QStringLiteral("test"));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
        10000))
        << "no Secret Service on the test's bus";
    notifications.emplace(bus.connect(QStringLiteral("notifications")), QStringList{QStringLiteral("body")});
    ASSERT_TRUE(notifications->isRegistered());
    notifications->setOnNotify([this](const auto&) {
        if (GetParam().ending == Ending::killedAtTheFirstNotification)
            kill();
    });
    const bool afterPatience = c.ending == Ending::quitAfterTheDesktopsPatience ||
                               c.ending == Ending::terminatedAfterTheDesktopsPatience ||
                               c.ending == Ending::loggedOutAfterTheDesktopsPatience;
    const bool quits = c.ending == Ending::quitWhileTheDesktopHoldsItsAnswers || afterPatience;
    notifications->setHoldsAnswers(quits);

    const std::unique_ptr<ProgramDriver> first = program(nullptr);
    running = first.get();
    ASSERT_TRUE(first->start({"--real-service"}));
    ASSERT_TRUE(first->waitUntil([&] { return first->isWindowVisible(test::loginWindow); }));
    ASSERT_TRUE(first->setText("identifierField", "crash@example.com"));
    ASSERT_TRUE(first->setText("passwordField", "correct horse"));
    ASSERT_TRUE(first->click("signInButton"));
    if (quits) {
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return notificationsFromTheSender() == NotificationPoster::maximumCallsInFlight; }, 20000))
            << notificationsFromTheSender() << " notified";
        if (afterPatience) {
            ASSERT_TRUE(first->waitUntil([&] { return acknowledged.size() == burst.size(); }, 20000))
                << acknowledged.size() << " acknowledged";
        }
        const pid_t pid = pid_t(first->process().processId());
        ASSERT_GT(pid, 0);
        if (c.ending == Ending::terminatedAfterTheDesktopsPatience) {
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
        } else if (c.ending == Ending::loggedOutAfterTheDesktopsPatience) {
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            ASSERT_EQ(::kill(pid, SIGHUP), 0);
        } else {
            first->menuItem("Quit Murvale", true);
        }
        // Well before the desktop's unanswered calls would time out: the program does not
        // wait for them.
        ASSERT_TRUE(first->waitForExit(NotificationPoster::callTimeoutMilliseconds - 1000)) << "still running";
        EXPECT_EQ(first->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->process().exitCode(), 0);
        notifications->setHoldsAnswers(false);
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return first->process().state() == QProcess::NotRunning; }, 20000))
        << "the first run did not end";
    const int notifiedInTheFirstRun = notificationsFromTheSender();
    const qint64 listedAfterTheFirstRun = listedAsUnshown(first->homePath());

    const std::unique_ptr<ProgramDriver> second = program(first.get());
    running = second.get();
    ASSERT_TRUE(second->start({"--real-service"}));
    ASSERT_TRUE(second->waitUntil(
        [&] { return acknowledged.size() == burst.size() && listedAsUnshown(first->homePath()) == 0; }, 20000))
        << "acknowledged " << acknowledged.size() << ", listed " << listedAsUnshown(first->homePath());
    ASSERT_TRUE(second->waitUntil([&] { return second->showsText(senderName); }));
    const int notifiedAfterTheRestart = notificationsFromTheSender() - notifiedInTheFirstRun;

    EXPECT_LE(notifiedAfterTheRestart, burst.size());
    const auto told = [&] {
        return testing::Message() << notifiedInTheFirstRun << " in the first run, " << notifiedAfterTheRestart
                                  << " after the restart; " << listedAfterTheFirstRun
                                  << " listed as never shown between the runs";
    };
    if (c.exactlyOnce)
        EXPECT_EQ(notifiedInTheFirstRun + notifiedAfterTheRestart, burst.size()) << told();
    else
        EXPECT_GE(notifiedInTheFirstRun + notifiedAfterTheRestart, burst.size()) << told();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProgramEndedWhileReceivingTest,
    ::testing::Values(EndingCase{"KilledAtTheFirstNotification", Ending::killedAtTheFirstNotification, 5, false},
                      EndingCase{"KilledOnceAllAreAcknowledged", Ending::killedOnceAllAreAcknowledged, 5, true},
                      EndingCase{"QuitWhileTheDesktopHoldsItsAnswers", Ending::quitWhileTheDesktopHoldsItsAnswers,
                                 NotificationPoster::maximumCallsInFlight + 36, true},
                      EndingCase{"QuitAfterTheDesktopsPatience", Ending::quitAfterTheDesktopsPatience,
                                 NotificationPoster::maximumCallsInFlight + 36, true},
                      EndingCase{"TerminatedAfterTheDesktopsPatience", Ending::terminatedAfterTheDesktopsPatience,
                                 NotificationPoster::maximumCallsInFlight + 36, true},
                      EndingCase{"LoggedOutAfterTheDesktopsPatience", Ending::loggedOutAfterTheDesktopsPatience,
                                 NotificationPoster::maximumCallsInFlight + 36, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zav
