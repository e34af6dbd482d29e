// The store killed with SIGKILL at each step of receiving a burst, then started again on the
// same data folder, keyring and service: what the user is shown across the runs, what the
// server hears, and what the history keeps.

#include "infrastructure/history/HistoryStore.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>

#include <sqlite3.h>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

// What a restart promises for a kill at that step.
enum class Promise {
    // Every message shown exactly once.
    exactlyOnce,
    // Every message shown; only those shown before the kill may be shown again.
    atLeastOnce,
};

struct KillCase {
    const char* name;
    // The receiver's argument (see StoreReceiver.cpp); "never" runs until all is acknowledged.
    const char* death;
    // The service delivers again what was not acknowledged, as the real one does at every
    // connection; without that, only the history can bring back what was never shown.
    bool redelivers;
    Promise promise;
};

// One burst of five messages from Bob to Alice; the service double stands for the server
// across every run of the receiver.
class StoreReceiveCrashTest : public ::testing::TestWithParam<KillCase> {
protected:
    StoreReceiveCrashTest()
    {
        service.addAccount(test::aliceEmail, test::alicePassword, test::aliceUIN, QStringLiteral("Alice"),
                           test::aliceToken);
        // The cases of one run share the data folder: each has ids of its own.
        for (int n = 1; n <= 5; ++n)
            burst.append(QStringLiteral("srv-%1-%2").arg(QString::fromLatin1(GetParam().name)).arg(n));
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                         [this](const test::RecordedEnvelope& received) { serve(received); });
    }

    // The server's side: the contact list on request, then the messages it owes, then a
    // fence after which the receiver has handled all of it.
    void serve(const test::RecordedEnvelope& received)
    {
        if (received.payloadCase() == pb::Envelope::kAcknowledgement) {
            acknowledged.insert(QString::fromStdString(received.envelope.acknowledgement().target_id()));
            return;
        }
        if (received.payloadCase() != pb::Envelope::kContactListRequest)
            return;
        service.session().push(bobAsContact());
        const bool firstDelivery = received.connection == 1;
        for (qsizetype index = 0; index < burst.size(); ++index) {
            if (acknowledged.contains(burst[index]) || !(firstDelivery || GetParam().redelivers))
                continue;
            pb::Envelope message = test::SessionServiceDouble::messageEvent(burst[index], test::bobUIN, test::aliceUIN,
                                                                            QStringLiteral("hello"));
            message.mutable_message_event()->set_server_unix_milliseconds(1700000000000 + index);
            service.session().push(message);
        }
        pb::Envelope fence;
        fence.set_protocol_version(1);
        pb::SessionInfo* session = fence.mutable_session_list_event()->add_sessions();
        session->set_session_id(QStringLiteral("fence-%1").arg(received.connection).toStdString());
        session->set_client_name("Murvale for macOS");
        service.session().push(fence);
    }

    static pb::Envelope bobAsContact()
    {
        pb::Envelope envelope;
        envelope.set_protocol_version(1);
        pb::Contact* bob = envelope.mutable_contact_list_event()->add_contacts();
        bob->set_uin(test::bobUIN);
        bob->set_display_name("Bob");
        bob->set_presence(pb::PRESENCE_STATUS_ONLINE);
        return envelope;
    }

    // What one run of the receiver showed, in order, with Bob's unread count after each.
    struct Run {
        QStringList shown;
        QList<qint64> unread;
        QStringList fences;
    };

    // Starts the receiver; with a death it returns once the receiver has killed itself,
    // else once it has handled everything of its connection and all was acknowledged, when
    // the test kills it.
    Run runReceiver(const QString& start, const QString& death)
    {
        QProcess receiver;
        receiver.start(QStringLiteral(ZAV_STORE_RECEIVER),
                       {service.baseURL().toString(), keychainService, start, death});
        EXPECT_TRUE(receiver.waitForStarted());
        QByteArray output;
        QObject::connect(&receiver, &QProcess::readyReadStandardOutput, &receiver,
                         [&] { output += receiver.readAllStandardOutput(); });
        Run run;
        const auto parse = [&] {
            run = {};
            for (const QByteArray& line : output.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 3 && words[0] == "shown") {
                    run.shown.append(QString::fromUtf8(words[1]));
                    run.unread.append(words[2].toLongLong());
                } else if (words.size() == 2 && words[0] == "fence") {
                    run.fences.append(QString::fromUtf8(words[1]));
                }
            }
        };
        if (death == QStringLiteral("never")) {
            const QString fence = QStringLiteral("fence-%1").arg(service.session().connectionCount() + 1);
            EXPECT_TRUE(test::processEventsUntil(
                [&] {
                    parse();
                    return run.fences.contains(fence) && acknowledgedEverythingDelivered();
                },
                30000))
                << receiver.readAllStandardError().toStdString();
            receiver.kill();
        }
        EXPECT_TRUE(test::processEventsUntil([&] { return receiver.state() == QProcess::NotRunning; }, 30000))
            << output.toStdString() << receiver.readAllStandardError().toStdString() << " connections "
            << service.session().connectionCount() << " envelopes " << service.session().envelopes().size();
        EXPECT_EQ(receiver.exitStatus(), QProcess::CrashExit) << receiver.readAllStandardError().toStdString();
        output += receiver.readAllStandardOutput();
        parse();
        return run;
    }

    bool acknowledgedEverythingDelivered() const
    {
        for (const QString& id : burst) {
            if (!acknowledged.contains(id) && GetParam().redelivers)
                return false;
        }
        return true;
    }

    // The messages of the burst that the history still lists as never shown.
    QStringList listedAsUnshown()
    {
        HistoryStore history(test::aliceUIN);
        QStringList ids;
        for (const ChatMessage& message : history.unannouncedMessages()) {
            if (burst.contains(message.id))
                ids.append(message.id);
        }
        return ids;
    }

    test::MessengerServiceDouble service;
    QString keychainService = test::uniqueKeychainService();
    QStringList burst;
    QSet<QString> acknowledged;
};

TEST_P(StoreReceiveCrashTest, EveryMessageIsShownAfterARestartAndNoneTwiceOnceItsShowingWasWritten)
{
    const KillCase& kill = GetParam();
    const Run killed = runReceiver(QStringLiteral("sign-in"), QString::fromLatin1(kill.death));
    const Run restarted = runReceiver(QStringLiteral("restore"), QStringLiteral("never"));

    QStringList shownOnce = killed.shown + restarted.shown;
    const qsizetype shownInAll = shownOnce.size();
    shownOnce.removeDuplicates();
    shownOnce.sort();
    EXPECT_EQ(shownOnce, burst) << "not every message was shown";
    if (kill.promise == Promise::exactlyOnce) {
        EXPECT_EQ(shownInAll, burst.size()) << "shown in the killed run: " << killed.shown.join(' ').toStdString()
                                            << "; after the restart: " << restarted.shown.join(' ').toStdString();
    } else {
        EXPECT_EQ(QSet<QString>(restarted.shown.cbegin(), restarted.shown.cend()).size(), restarted.shown.size())
            << "shown twice after the restart";
    }
    // The restart counts what it shows as unread: the contact list came first.
    for (qsizetype index = 0; index < restarted.unread.size(); ++index)
        EXPECT_EQ(restarted.unread[index], index + 1) << restarted.shown[index].toStdString();
    EXPECT_EQ(listedAsUnshown(), QStringList()) << "the history still lists shown messages";
    if (kill.redelivers) {
        EXPECT_EQ(acknowledged.size(), burst.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StoreReceiveCrashTest,
    ::testing::Values(
        // Nothing stored yet: the server delivers it all again.
        KillCase{"WhileStoring", "before-commit:1", true, Promise::exactlyOnce},
        // Stored, nothing shown: the history lists the messages as never shown.
        KillCase{"AfterStoring", "after-commit:1", true, Promise::exactlyOnce},
        KillCase{"AfterStoringWithoutRedelivery", "after-commit:1", false, Promise::exactlyOnce},
        // Shown and written as shown, not yet acknowledged: delivered again, only merged.
        KillCase{"AfterWritingTheyWereShown", "after-commit:2", true, Promise::exactlyOnce},
        KillCase{"AfterWritingTheyWereShownWithoutRedelivery", "after-commit:2", false, Promise::exactlyOnce},
        // Acknowledged: nothing comes again.
        KillCase{"AfterAcknowledging", "never", true, Promise::exactlyOnce},
        // Shown but not yet written as shown: they are shown once more, never lost.
        KillCase{"WhileShowing", "shown:2", true, Promise::atLeastOnce},
        KillCase{"WhileShowingWithoutRedelivery", "shown:2", false, Promise::atLeastOnce}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zav
