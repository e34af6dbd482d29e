#pragma once

#include "platform/async/Clock.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <memory>

namespace zav::test {

// A store in real-service mode on the service double, Alice's account, and what the store
// told its observers. Every test gets a peer UIN of its own: the tests of one run share a
// home folder, and so the account's history file.
class RealServiceStoreTest : public ::testing::Test {
public:
    // What the store's clock says whenever a message is stamped.
    static inline const Date sendTime = Date::fromSecondsSinceReferenceDate(5000.0);

protected:
    RealServiceStoreTest()
    {
        service.addAccount(aliceEmail, alicePassword, aliceUIN, QStringLiteral("Alice"), aliceToken);
    }

    // Before the members of any subclass go: the store's session may still use them.
    void TearDown() override
    {
        log.reset();
        endStore(store);
    }

    ApplicationStoreServices services()
    {
        ApplicationStoreServices result;
        result.bundle = BundleInfo(QJsonObject{{BundleInfo::shortVersionKey, "7.7.7-test"}});
        result.clock = &clock;
        result.now = [] { return sendTime; };
        result.random53 = [] { return quint64(1) << 52; };
        result.keychainService = keychainService;
        return result;
    }

    void signIn(ConnectionState::Case until = ConnectionState::Case::online)
    {
        store = realStore(service.baseURL(), services());
        log = std::make_unique<ObserverLog>(*store);
        const CompletionProbe<void> probe;
        store->signIn(aliceEmail, alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        ASSERT_TRUE(waitForConnection(until));
        // What the greeting sent has reached the double: counts taken now are settled.
        ASSERT_TRUE(waitForCommandsSentSoFar(*store, service.session()));
    }

    bool waitForConnection(ConnectionState::Case kind)
    {
        return processEventsUntil([&] { return log->count() > 0 && log->last().connection.kind() == kind; }, 10000);
    }

    // Runs the operation and waits for its completion, then until the double has received
    // what the store sent meanwhile: a completion says only that the command left the store.
    template<class Operation>
    StoreResult<void> completed(Operation operation)
    {
        const CompletionProbe<void> probe;
        operation(probe.completion());
        const StoreResult<void>& result = probe.wait();
        if (store) {
            EXPECT_TRUE(waitForCommandsSentSoFar(*store, service.session()));
        }
        return result;
    }

    // The commands of one kind the double received.
    QList<RecordedEnvelope> commands(wire::Envelope::PayloadCase payloadCase)
    {
        return service.session().envelopes(payloadCase);
    }

    MessengerServiceDouble service;
    async::VirtualClock clock;
    QString keychainService = uniqueKeychainService();
    const quint64 peerUIN = nextPeerUIN++;
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<ObserverLog> log;

private:
    static inline quint64 nextPeerUIN = 120000;
};

} // namespace zav::test
