// The process's memory across an account's session: what a long session took goes back to
// the system once the account ends, read as the system sees it.

#include "tests/store/StoreTestSupport.h"
#include "tests/support/ResidentMemory.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QUuid>

#include <functional>
#include <iostream>

namespace zav {
namespace {

namespace pb = zav::protocol::v1;

constexpr quint64 senderUIN = 100777;

// A store in real-service mode on the service double. Its observer keeps only the connection:
// a copy of each state would share the messages' chunks, and the store's next change would
// copy the chunk it changes.
class StoreMemoryTest : public ::testing::Test {
protected:
    StoreMemoryTest()
    {
        service.addAccount(test::aliceEmail, test::alicePassword, test::aliceUIN, QStringLiteral("Alice"),
                           test::aliceToken);
        service.addAccount(test::bobEmail, test::bobPassword, test::bobUIN, QStringLiteral("Bob"), test::bobToken);
        service.session().setRecordsEnvelopes(false);
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                         [this](const test::RecordedEnvelope& received) {
                             acknowledgements += received.payloadCase() == pb::Envelope::kAcknowledgement;
                         });
    }

    void TearDown() override { test::endStore(store); }

    // A new store, with Alice signed in and online.
    void signIn()
    {
        test::endStore(store);
        ApplicationStoreServices services;
        services.bundle = BundleInfo(QJsonObject{{BundleInfo::shortVersionKey, "7.7.7-test"}});
        services.clock = &clock;
        services.keychainService = test::uniqueKeychainService();
        store = test::realStore(service.baseURL(), std::move(services));
        store->observers().emplace(QUuid::createUuid(),
                                   [this](const ApplicationState& state) { connection = state.connection.kind(); });
        const test::CompletionProbe<void> probe;
        store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        ASSERT_TRUE(test::processEventsUntil([&] { return connection == ConnectionState::Case::online; }, 10000));
    }

    // Pushes that many messages at once, as a backlog, and waits until each is acknowledged:
    // stored, shown and held in the state.
    bool receive(int count)
    {
        const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QList<pb::Envelope> messages;
            messages.reserve(count);
            for (int i = 0; i < count; ++i)
                messages.append(test::SessionServiceDouble::messageEvent(
                    QStringLiteral("%1-%2").arg(prefix).arg(i), senderUIN, test::aliceUIN,
                    QStringLiteral("message %1 of a long session").arg(i)));
            service.session().pushAll(messages);
        }
        const int target = acknowledgements + count;
        return test::processEventsUntil([&] { return acknowledgements >= target; }, 120000);
    }

    static qint64 residentKilobytes()
    {
        return test::residentMemory().value_or(test::ResidentMemory{}).residentKilobytes;
    }

    test::MessengerServiceDouble service;
    async::VirtualClock clock;
    std::unique_ptr<ApplicationStore> store;
    ConnectionState::Case connection = ConnectionState::Case::signedOut;
    int acknowledgements = 0;
};

// A session that received many messages holds them, their indexes and the history's cache;
// once the account ends, however it ends, that memory goes back to the system instead of
// staying with the process for as long as it runs.
TEST_F(StoreMemoryTest, AnAccountThatEndsGivesBackWhatItsLongSessionTook)
{
    if (!test::peakMemoryIsMeasurable)
        GTEST_SKIP() << "the address sanitizer holds freed memory back";
    const struct {
        const char* name;
        std::function<void()> end;
    } rows[] = {
        {"signed out", [&] { store->signOut(); }},
        {"signed out by the server",
         [&] {
             pb::Envelope revoked;
             revoked.set_protocol_version(1);
             revoked.mutable_session_revoked_event()->set_session_id("this-session");
             revoked.mutable_session_revoked_event()->set_current(true);
             service.session().push(revoked);
         }},
        {"another account signed in",
         [&] { store->signIn(test::bobEmail, test::bobPassword, [](const StoreResult<void>&) {}); }},
        // Last: it removes the account's files.
        {"deleted",
         [&] {
             const AccountDeletionResult deleted{ApplicationStore::accountDeletedStatus, QStringLiteral("delete-1"), 2};
             service.http().respond("/v2/account/delete", test::ScriptedResponse::json(200, deleted.toJson()));
             store->deleteAccount(test::alicePassword, [](const StoreResult<void>&) {});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        signIn();
        // The receiving path's own first costs (its code, the history's statements) come before.
        ASSERT_TRUE(receive(200));
        const qint64 signedIn = residentKilobytes();
        ASSERT_TRUE(receive(20000));
        const qint64 received = residentKilobytes();
        const qint64 growth = received - signedIn;
        ASSERT_GE(growth, 4 * 1024) << "the session should have grown the process";

        row.end();
        // Given back once the history has closed, on the store's own thread.
        const bool givenBack =
            test::processEventsUntil([&] { return residentKilobytes() - signedIn <= growth / 4; }, 10000);
        std::cout << row.name << ": resident " << signedIn << " kB signed in, " << received
                  << " kB after 20,000 messages, " << residentKilobytes() << " kB after the account ended\n";
        EXPECT_TRUE(givenBack) << "still held: " << residentKilobytes() - signedIn << " of " << growth << " kB";
    }
}

} // namespace
} // namespace zav
