#include "infrastructure/accounts/AccountRegistry.h"
#include "infrastructure/auth/AuthErrors.h"
#include "platform/async/Cancellation.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"
#include "tests/support/ResidentMemory.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zav {
namespace {

using namespace std::chrono_literals;
using test::ObserverLog;
using wire = test::wire::Envelope;
namespace pb = zav::protocol::v1;

constexpr quint64 half53 = quint64(1) << 52; // a unit draw of exactly one half: no jitter

// The envelope's frame with a field of the given size that this client does not know
// (number 6 is left unassigned for that) added, as a newer server's envelope may carry.
QByteArray withUnknownField(const pb::Envelope& envelope, int size)
{
    const std::string bytes = envelope.SerializeAsString();
    QByteArray frame(bytes.data(), qsizetype(bytes.size()));
    frame.append(char((6 << 3) | 2)); // field 6, length-delimited
    for (quint64 length = quint64(size);; length >>= 7) {
        if (length < 0x80) {
            frame.append(char(length));
            break;
        }
        frame.append(char((length & 0x7f) | 0x80));
    }
    frame.append(QByteArray(size, 'u'));
    return frame;
}

// The service, a store in real-service mode on it, and what the store told its observers.
class StoreSessionTest : public ::testing::Test {
protected:
    StoreSessionTest()
    {
        service.addAccount(test::aliceEmail, test::alicePassword, test::aliceUIN, QStringLiteral("Alice"),
                           test::aliceToken);
        service.addAccount(test::bobEmail, test::bobPassword, test::bobUIN, QStringLiteral("Bob"), test::bobToken);
    }

    // The store's session ends while the double and the clock are still there.
    void TearDown() override
    {
        log.reset();
        test::endStore(store);
    }

    ApplicationStoreServices services()
    {
        ApplicationStoreServices result;
        result.bundle = BundleInfo(QJsonObject{{BundleInfo::shortVersionKey, "7.7.7-test"}});
        result.clock = &clock;
        result.now = [] { return Date::fromSecondsSinceReferenceDate(1000.0); };
        result.random53 = [this] {
            const quint64 draw = draws.empty() ? half53 : draws.front();
            if (!draws.empty())
                draws.erase(draws.begin());
            return draw;
        };
        result.keychainService = keychainService;
        return result;
    }

    ApplicationStore& makeStore()
    {
        store = test::realStore(service.baseURL(), services());
        log = std::make_unique<ObserverLog>(*store);
        return *store;
    }

    void signIn(const QString& email, const QString& password)
    {
        const test::CompletionProbe<void> probe;
        store->signIn(email, password, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    }

    // Until the observers have been told of a state in this connection case (the greeting,
    // for instance, tells them only after its requests have gone out).
    bool waitForConnection(ConnectionState::Case kind)
    {
        return test::processEventsUntil(
            [&] { return log->count() > 0 && log->last().connection.kind() == kind; }, 10000);
    }

    bool waitForWaiting(qint64 attempt)
    {
        return test::processEventsUntil(
            [&] {
                const auto* waiting =
                    log->count() > 0 ? log->last().connection.as<ConnectionState::Waiting>() : nullptr;
                return waiting && waiting->attempt == attempt;
            },
            10000);
    }

    std::optional<QString> keychainToken(quint64 uin)
    {
        KeychainSessionStore keychain(keychainService);
        return test::await(keychain.token(uin));
    }

    AccountRegistryState savedAccounts() { return test::await(AccountRegistry().load()); }

    QList<test::RecordedEnvelope> clientHellos()
    {
        return service.session().envelopes(pb::Envelope::kClientHello);
    }

    void pushSessions(const QString& currentID)
    {
        pb::Envelope envelope;
        envelope.set_protocol_version(1);
        pb::SessionInfo* info = envelope.mutable_session_list_event()->add_sessions();
        info->set_session_id(currentID.toStdString());
        info->set_client_name("Murvale for macOS");
        info->set_created_unix_milliseconds(1700000000000);
        info->set_expires_unix_milliseconds(1800000000000);
        info->set_last_seen_unix_milliseconds(1700000000000);
        info->set_current(true);
        service.session().push(envelope);
    }

    test::MessengerServiceDouble service;
    async::VirtualClock clock;
    std::vector<quint64> draws;
    QString keychainService = test::uniqueKeychainService();
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<ObserverLog> log;
};

TEST_F(StoreSessionTest, SignInConnectsSavesTheTokenAndTheAccountAndGoesOnline)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);

    ASSERT_EQ(clientHellos().size(), 1);
    const pb::ClientHello hello = clientHellos().first().envelope.client_hello();
    EXPECT_EQ(hello.session_token(), test::aliceToken.toStdString());
    EXPECT_EQ(hello.client_name(), "Murvale for Linux");
    EXPECT_EQ(hello.client_version(), "7.7.7-test");
    EXPECT_EQ(hello.client_platform(), pb::CLIENT_PLATFORM_LINUX);

    // One call when connecting, one for the greeting.
    ASSERT_EQ(log->count(), 2);
    const ApplicationState& connecting = log->states()[0];
    EXPECT_EQ(connecting.activeUIN, test::aliceUIN);
    EXPECT_EQ(connecting.displayName, QStringLiteral("Alice"));
    EXPECT_EQ(connecting.connection, ConnectionState::connecting(1));
    EXPECT_EQ(connecting.selectedPresence, PresenceStatus::online);
    EXPECT_FALSE(connecting.mockMode);
    EXPECT_EQ(log->states()[1].connection, ConnectionState::online(PresenceStatus::online));

    EXPECT_EQ(store->sessionGeneration(), 2u);
    EXPECT_TRUE(store->reconnectAllowed());
    ASSERT_TRUE(store->history());
    EXPECT_EQ(store->history()->ownerUIN(), test::aliceUIN);
    ASSERT_TRUE(store->sessionConfiguration());
    EXPECT_EQ(store->sessionConfiguration()->sessionToken, test::aliceToken);

    EXPECT_EQ(keychainToken(test::aliceUIN), test::aliceToken);
    const AccountRegistryState saved = savedAccounts();
    EXPECT_EQ(saved.activeUIN, test::aliceUIN);
    ASSERT_EQ(saved.accounts.size(), 1);
    EXPECT_EQ(saved.accounts.first().displayName, QStringLiteral("Alice"));

    // The greeting asks for the account's lists and announces the presence.
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return !service.session().envelopes(pb::Envelope::kPresenceUpdate).isEmpty(); }));
}

TEST_F(StoreSessionTest, RefusedLoginShowsTheSignInFailureAndPassesTheServiceError)
{
    makeStore();
    const test::CompletionProbe<void> probe;
    store->signIn(test::aliceEmail, QStringLiteral("wrong"), probe.completion());
    const auto error = probe.wait().errorAs<AuthAPIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(store->state().connection, ConnectionState::offline(QStringLiteral("Unable to sign in.")));
    EXPECT_EQ(log->count(), 1);
    EXPECT_FALSE(store->session());
    EXPECT_EQ(store->sessionGeneration(), 1u);
    EXPECT_FALSE(keychainToken(test::aliceUIN));
}

TEST_F(StoreSessionTest, SignOutRevokesTheCurrentSessionClosesAndForgetsTheAccount)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    pushSessions(QStringLiteral("session-of-alice"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !store->state().sessions.isEmpty(); }));
    log->clear();

    store->signOut();
    EXPECT_EQ(log->count(), 1);
    EXPECT_EQ(store->state().connection, ConnectionState::signedOut());
    EXPECT_FALSE(store->state().mockMode);
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->history());
    EXPECT_FALSE(store->reconnectAllowed());

    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
    EXPECT_EQ(service.session().lastClosed()->clientCloseCode, 1000);
    const auto revokes = service.session().envelopes(pb::Envelope::kSessionRevokeRequest);
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(revokes.first().envelope.session_revoke_request().session_id(), "session-of-alice");
    ASSERT_TRUE(test::processEventsUntil([&] { return !savedAccounts().activeUIN; }));
    EXPECT_FALSE(keychainToken(test::aliceUIN));
    EXPECT_EQ(savedAccounts().accounts.size(), 1) << "the account stays known";
}

TEST_F(StoreSessionTest, SignOutWithoutACurrentSessionStillCloses)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    store->signOut();
    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
    EXPECT_EQ(service.session().lastClosed()->clientCloseCode, 1000);
    EXPECT_TRUE(service.session().envelopes(pb::Envelope::kSessionRevokeRequest).isEmpty());
}

TEST_F(StoreSessionTest, ASignInRightAfterSignOutKeepsItsTokenAndActiveAccount)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    store->signOut();
    signIn(test::aliceEmail, test::alicePassword);
    test::processEventsFor(100);
    EXPECT_EQ(keychainToken(test::aliceUIN), test::aliceToken);
    EXPECT_EQ(savedAccounts().activeUIN, test::aliceUIN);
}

TEST_F(StoreSessionTest, ANewProcessRestoresTheActiveAccountWithoutAPassword)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    const qsizetype loginsBefore = service.http().requestsFor(test::MessengerServiceDouble::loginPath).size();

    QProcess second;
    second.start(QStringLiteral(ZAV_STORE_PROBE), {service.baseURL().toString(), keychainService});
    ASSERT_TRUE(test::processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 25000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("100001 online Alice"));

    EXPECT_EQ(service.http().requestsFor(test::MessengerServiceDouble::loginPath).size(), loginsBefore);
    ASSERT_EQ(clientHellos().size(), 2);
    EXPECT_EQ(clientHellos().last().envelope.client_hello().session_token(), test::aliceToken.toStdString());
}

TEST_F(StoreSessionTest, RestoringWithoutAnActiveAccountOrTokenDoesNothing)
{
    makeStore();
    // Nothing saved yet.
    store->startRestoringSavedSession();
    ASSERT_TRUE(test::processEventsUntil([&] { return store->restoreTask().isFinished(); }));
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
    EXPECT_EQ(log->count(), 0);

    // An active account whose token is gone.
    test::await(AccountRegistry().remember(test::bobUIN, QStringLiteral("Bob"), true));
    store->startRestoringSavedSession();
    ASSERT_TRUE(test::processEventsUntil([&] { return store->restoreTask().isFinished(); }));
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
    EXPECT_TRUE(clientHellos().isEmpty());
}

TEST_F(StoreSessionTest, ASignInCancelsARestoreInProgress)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    store.reset();
    makeStore();
    const async::TaskHandle restore = store->startRestoringSavedSession();
    const test::CompletionProbe<void> probe;
    store->signIn(test::bobEmail, test::bobPassword, probe.completion());
    EXPECT_TRUE(restore.isCancelled());
    ASSERT_TRUE(probe.wait().succeeded());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    ASSERT_TRUE(test::processEventsUntil([&] { return store->restoreTask().isFinished(); }));
    test::processEventsFor(50);
    EXPECT_EQ(store->state().activeUIN, test::bobUIN);
    EXPECT_EQ(store->history()->ownerUIN(), test::bobUIN);
}

TEST_F(StoreSessionTest, SwitchingToASavedAccountConnectsItWithItsStoredToken)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    signIn(test::bobEmail, test::bobPassword);
    EXPECT_EQ(savedAccounts().activeUIN, test::bobUIN);

    const test::CompletionProbe<QList<LocalAccount>> accounts;
    store->loadSavedAccounts(accounts.completion());
    ASSERT_TRUE(accounts.wait().succeeded());
    ASSERT_EQ(accounts.wait().value().size(), 2);

    const test::CompletionProbe<void> probe;
    store->switchAccount(test::aliceUIN, probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_EQ(store->state().displayName, QStringLiteral("Alice"));
    EXPECT_EQ(store->history()->ownerUIN(), test::aliceUIN);
    EXPECT_EQ(savedAccounts().activeUIN, test::aliceUIN);
    EXPECT_EQ(clientHellos().last().envelope.client_hello().session_token(), test::aliceToken.toStdString());
    // Bob's token stays so that switching back needs no password.
    EXPECT_EQ(keychainToken(test::bobUIN), test::bobToken);
    EXPECT_EQ(service.session().closedConnections().size(), 2);
}

TEST_F(StoreSessionTest, SwitchingRefusesUnknownAccountsAndMissingTokens)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    test::await(AccountRegistry().remember(test::bobUIN, QStringLiteral("Bob"), false));

    const struct {
        quint64 uin;
        ClientModeError expected;
    } cases[] = {
        {123456, ClientModeError::accountRegistryUnavailable()},
        {test::bobUIN, ClientModeError::authenticatedSessionUnavailable()},
    };
    for (const auto& each : cases) {
        const test::CompletionProbe<void> probe;
        store->switchAccount(each.uin, probe.completion());
        EXPECT_EQ(probe.wait().errorAs<ClientModeError>(), each.expected) << each.uin;
    }
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_EQ(store->state().connection, ConnectionState::online(PresenceStatus::online));
}

// The later request wins: a sign-out right after a switch leaves nobody signed in, however
// far the switch had come.
TEST_F(StoreSessionTest, ASignOutRightAfterASwitchEndsSignedOut)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    signIn(test::bobEmail, test::bobPassword);
    const qsizetype hellosBefore = clientHellos().size();
    const test::CompletionProbe<void> switched;
    store->switchAccount(test::aliceUIN, switched.completion());
    store->signOut();

    EXPECT_TRUE(switched.wait().errorAs<async::CancelledError>());
    ASSERT_TRUE(test::processEventsUntil([&] { return !savedAccounts().activeUIN; }));
    EXPECT_TRUE(test::processEventsUntil([&] { return !service.session().isConnected(); }));
    // Time for a connect that should not come.
    test::processEventsFor(200);
    EXPECT_EQ(store->state().connection, ConnectionState::signedOut());
    EXPECT_FALSE(store->state().activeUIN);
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->history());
    EXPECT_FALSE(store->reconnectAllowed());
    EXPECT_FALSE(savedAccounts().activeUIN);
    EXPECT_FALSE(service.session().isConnected());
    EXPECT_EQ(clientHellos().size(), hellosBefore) << "nothing connects for the account switched to";
}

// A sign-in, a sign-out or a switch that overtakes a running connect: exactly one live
// session, no stale history, the later account's state.
TEST_F(StoreSessionTest, AnOperationThatOvertakesAConnectLeavesOnlyTheLaterOne)
{
    enum class Overtaker { signIn, signOut, switchAccount };
    for (const Overtaker overtaker : {Overtaker::signIn, Overtaker::signOut, Overtaker::switchAccount}) {
        SCOPED_TRACE(int(overtaker));
        makeStore();
        if (overtaker == Overtaker::switchAccount) {
            // Bob is saved with his token; Alice's sign-in then replaces his session.
            signIn(test::bobEmail, test::bobPassword);
            log->clear();
        }
        const test::CompletionProbe<void> later;
        bool overtaken = false;
        log->setHook([&](const ApplicationState& state) {
            if (overtaken || state.activeUIN != test::aliceUIN)
                return;
            overtaken = true;
            switch (overtaker) {
            case Overtaker::signIn:
                store->signIn(test::bobEmail, test::bobPassword, later.completion());
                break;
            case Overtaker::signOut:
                store->signOut();
                break;
            case Overtaker::switchAccount:
                store->switchAccount(test::bobUIN, later.completion());
                break;
            }
        });
        const test::CompletionProbe<void> first;
        store->signIn(test::aliceEmail, test::alicePassword, first.completion());
        // A switch does not move the generation until it connects itself, so the first
        // sign-in may still finish before it is replaced.
        if (overtaker != Overtaker::switchAccount) {
            EXPECT_TRUE(first.wait().errorAs<async::CancelledError>());
        }
        ASSERT_TRUE(first.wait().succeeded() || first.wait().errorAs<async::CancelledError>());
        ASSERT_TRUE(overtaken);
        if (overtaker == Overtaker::signOut) {
            EXPECT_TRUE(test::processEventsUntil([&] { return !service.session().isConnected(); }));
            // Time for a connect that should not come.
            test::processEventsFor(200);
            EXPECT_EQ(store->state().connection, ConnectionState::signedOut());
            EXPECT_FALSE(store->session());
            EXPECT_FALSE(store->history());
            EXPECT_FALSE(store->reconnectAllowed());
            EXPECT_FALSE(service.session().isConnected());
        } else {
            ASSERT_TRUE(later.wait().succeeded());
            ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
            // Every session but the last one has been closed.
            EXPECT_TRUE(test::processEventsUntil([&] {
                return service.session().closedConnections().size() == service.session().connectionCount() - 1;
            }));
            // Time for a late result of an overtaken connect that should not come.
            test::processEventsFor(100);
            EXPECT_EQ(store->state().activeUIN, test::bobUIN);
            EXPECT_EQ(store->history()->ownerUIN(), test::bobUIN);
            ASSERT_TRUE(store->session());
            EXPECT_EQ(store->session()->configuration().expectedUIN, test::bobUIN);
            EXPECT_EQ(service.session().closedConnections().size(), service.session().connectionCount() - 1);
            EXPECT_TRUE(service.session().isConnected());
        }
        // The next round counts the double's connections from here.
        store->signOut();
        EXPECT_TRUE(test::processEventsUntil([&] { return !service.session().isConnected(); }));
        store.reset();
    }
}

TEST_F(StoreSessionTest, ALostSessionReconnectsWithGrowingDelaysUntilTheServiceListensAgain)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    // The first three draws spread the first delays over the whole jitter range.
    draws = {0, quint64(1) << 53, half53};
    const double expectedDelays[] = {0.8, 2.4, 4, 8, 16, 32, 60, 60};
    log->clear();

    service.stopListening();
    service.session().dropConnection();
    qint64 attempt = 1;
    for (const double delay : expectedDelays) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(waitForWaiting(attempt));
        EXPECT_FALSE(store->session());
        EXPECT_EQ(store->state().connection,
                  ConnectionState::waiting(attempt, Date::fromSecondsSinceReferenceDate(1000.0 + delay)));
        const auto due = clock.nextDeadline();
        ASSERT_TRUE(due);
        const auto expected = std::chrono::duration_cast<async::Clock::Duration>(std::chrono::duration<double>(delay));
        EXPECT_LE(std::chrono::abs(*due - clock.now() - expected), 1ns);
        clock.advanceTo(*due);
        ++attempt;
    }
    // Each attempt: one call for waiting, one for connecting.
    ASSERT_TRUE(waitForWaiting(attempt));
    EXPECT_EQ(log->count(), 2 * qsizetype(std::size(expectedDelays)) + 1);
    for (qsizetype index = 0; index + 1 < log->count(); index += 2) {
        EXPECT_EQ(log->states()[index].connection.kind(), ConnectionState::Case::waiting);
        EXPECT_EQ(log->states()[index + 1].connection, ConnectionState::connecting(index / 2 + 1));
    }

    service.resumeListening();
    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_FALSE(store->reconnectTask().isCancelled());
    EXPECT_EQ(store->reconnectTask(), async::TaskHandle());
    EXPECT_NE(store->sessionEventsTask(), async::TaskHandle());
    ASSERT_TRUE(store->session());
    EXPECT_EQ(clientHellos().last().envelope.client_hello().session_token(), test::aliceToken.toStdString());
}

TEST_F(StoreSessionTest, ASessionThatDiesYoungKeepsTheBackOffGrowing)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    const auto reconnect = [&] {
        clock.advanceTo(*clock.nextDeadline());
        return waitForConnection(ConnectionState::Case::online);
    };

    // Dies right after the hand-over of each reconnect: 1, then 2, then 3 ...
    for (qint64 attempt = 1; attempt <= 3; ++attempt) {
        service.session().dropConnection();
        ASSERT_TRUE(waitForWaiting(attempt));
        ASSERT_TRUE(reconnect());
    }
    // A session that stayed up a while starts again at 1.
    clock.advance(61s);
    service.session().dropConnection();
    ASSERT_TRUE(waitForWaiting(1));
}

TEST_F(StoreSessionTest, SignOutWhileWaitingEndsTheLoopWithoutAnotherAttempt)
{
    makeStore();
    signIn(test::aliceEmail, test::alicePassword);
    service.session().dropConnection();
    ASSERT_TRUE(waitForWaiting(1));
    const int connections = service.session().connectionCount();
    log->clear();
    store->signOut();
    clock.advance(120s);
    test::processEventsFor(50);
    EXPECT_EQ(store->state().connection, ConnectionState::signedOut());
    EXPECT_EQ(log->count(), 1) << "no connecting after the sign-out";
    EXPECT_EQ(service.session().connectionCount(), connections);
}

TEST_F(StoreSessionTest, AnUnreachableServerStillSignsInAndReconnectsInTheBackground)
{
    makeStore();
    service.session().setAnswersHello(false);
    // The account API answers, but the session endpoint refuses the upgrade.
    service.http().setUpgradeRefusal(test::ScriptedResponse::errorFlat(503, "unavailable", "Try later."));
    const test::CompletionProbe<void> probe;
    store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    ASSERT_TRUE(waitForWaiting(1));
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_EQ(keychainToken(test::aliceUIN), test::aliceToken);
}

// A server that takes the connection but never greets holds nobody in "connecting": the
// wait for its hello ends like a failed connection, and reconnecting goes on until a server
// greets.
TEST_F(StoreSessionTest, AServerThatNeverGreetsIsGivenUpAndReconnectingGoesOn)
{
    makeStore();
    service.session().setAnswersHello(false);
    const test::CompletionProbe<void> probe;
    store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
    ASSERT_TRUE(probe.wait().succeeded());
    // The sign-in's own connection, then the first reconnect.
    for (qint64 attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(test::processEventsUntil([&] { return clientHellos().size() == attempt; }));
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::connecting);
        clock.advance(SessionController::serverHelloTimeout - 1ms);
        test::processEventsFor(20);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::connecting);
        clock.advance(1ms);
        ASSERT_TRUE(waitForWaiting(attempt));
        if (attempt == 2)
            service.session().setAnswersHello(true);
        clock.advanceTo(*clock.nextDeadline());
    }
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(clientHellos().size(), 3);
}

TEST_F(StoreSessionTest, ConnectingRebuildsStagedUploadsAndKeepsThemOnlyForTheSameAccount)
{
    const QByteArray data("staged picture");
    StagedAttachmentManifest manifest;
    manifest.clientMessageID = QStringLiteral("00000000-0000-4000-8000-000000000001");
    manifest.peerUIN = test::bobUIN;
    manifest.descriptor.kind = AttachmentKind::image;
    manifest.descriptor.filename = QStringLiteral("picture.png");
    manifest.descriptor.mediaType = QStringLiteral("image/png");
    manifest.descriptor.byteLength = quint64(data.size());
    manifest.descriptor.sha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    manifest.timestamp = Date::fromSecondsSinceReferenceDate(5000.0);
    ChatMessage message{manifest.clientMessageID, std::nullopt, test::bobUIN, true, QString(),
                        manifest.timestamp, DeliveryState::queued, {}, manifest.descriptor};
    const auto history = test::await(HistoryStoreActor::open(test::aliceUIN));
    test::await(history->persistOutgoing(message));
    test::await(history->close());

    makeStore();
    test::await(store->stageAttachment(manifest, data, test::aliceUIN));
    signIn(test::aliceEmail, test::alicePassword);
    ASSERT_EQ(store->pendingAttachmentUploads().size(), 1u);
    const PendingAttachmentUpload& upload = store->pendingAttachmentUploads().begin()->second;
    EXPECT_EQ(upload.clientMessageID, manifest.clientMessageID);
    EXPECT_EQ(upload.ownerUIN, test::aliceUIN);
    EXPECT_EQ(upload.generation, store->sessionGeneration());
    EXPECT_EQ(upload.data, data);

    // The same account again: the upload stays, stamped with the new generation.
    signIn(test::aliceEmail, test::alicePassword);
    ASSERT_EQ(store->pendingAttachmentUploads().size(), 1u);
    EXPECT_EQ(store->pendingAttachmentUploads().begin()->second.generation, store->sessionGeneration());

    // Another account: the upload is failed and forgotten; its files stay for next time.
    signIn(test::bobEmail, test::bobPassword);
    EXPECT_TRUE(store->pendingAttachmentUploads().empty());
    EXPECT_TRUE(QFile::exists(test::await(store->attachmentStagingDirectory(test::aliceUIN, false)) + u'/' +
                              manifest.clientMessageID + QStringLiteral(".bin")));
}

// A backlog far larger than the session's buffer, pushed at once as a server does for a
// client that was away: the client holds the server back while it works through it, and
// every message is stored, shown, reported and acknowledged once, all in one session,
// however many heartbeats go by meanwhile. The second backlog is also far more bytes than
// every buffer between the two holds (the client's read-ahead, both ends' TCP buffers at
// their largest): its bulk is a field this client does not know, as a newer server may
// send, so that it costs the network what a huge backlog would and the client little.
TEST_F(StoreSessionTest, ABacklogLargerThanTheBufferGetsThroughInOneSession)
{
    makeStore();
    service.session().serverHello().set_heartbeat_interval_seconds(5);
    service.session().setRecordsEnvelopes(false);
    signIn(test::aliceEmail, test::alicePassword);
    int reported = 0;
    store->setOnIncomingMessage([&](quint64 peer) { reported += peer == test::bobUIN; });
    QSet<QString> acknowledged;
    int acknowledgements = 0;
    int acknowledgedWhileHeldBack = 0;
    QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, store.get(),
                     [&](const test::RecordedEnvelope& received) {
                         if (received.payloadCase() != pb::Envelope::kAcknowledgement)
                             return;
                         ++acknowledgements;
                         acknowledgedWhileHeldBack += service.session().pendingBytes() > 0;
                         acknowledged.insert(QString::fromStdString(received.envelope.acknowledgement().target_id()));
                     });

    const struct {
        int backlog;
        int unknownBytes; // each message's field that this client does not know
    } backlogs[] = {{3000, 0}, {2000, 24 * 1024}};
    int expected = 0;
    for (const auto& backlog : backlogs) {
        SCOPED_TRACE(backlog.backlog);
        expected += backlog.backlog;
        acknowledgedWhileHeldBack = 0;
        const QString prefix = QStringLiteral("backlog %1 ").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        for (int i = 0; i < backlog.backlog; ++i) {
            const pb::Envelope message = test::SessionServiceDouble::messageEvent(
                QStringLiteral("%1srv").arg(prefix + QString::number(i)), test::bobUIN, test::aliceUIN,
                prefix + QString::number(i));
            service.session().sendBinary(withUnknownField(message, backlog.unknownBytes));
        }
        // A heartbeat interval goes by every tenth of a second.
        QElapsedTimer sinceBeat;
        sinceBeat.start();
        ASSERT_TRUE(test::processEventsUntil(
            [&] {
                if (sinceBeat.elapsed() >= 100) {
                    clock.advance(5s);
                    sinceBeat.restart();
                }
                return acknowledged.size() == expected;
            },
            180000))
            << acknowledged.size() << " acknowledged";

        // The server still had much of it while the client was acknowledging the first runs.
        if (backlog.unknownBytes > 0) {
            EXPECT_GT(acknowledgedWhileHeldBack, 0);
        }
        EXPECT_EQ(acknowledgements, expected);
        EXPECT_EQ(reported, expected);
        EXPECT_EQ(service.session().connectionCount(), 1);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);
        qint64 stored = 0;
        for (const HistoryConversationSummary& summary : test::await(store->history()->conversationSummaries(10)))
            stored += summary.peerUIN == test::bobUIN ? summary.messageCount : 0;
        EXPECT_EQ(stored, expected);
        qsizetype shown = 0;
        for (const ChatMessage& message : store->state().conversations.messages(test::bobUIN))
            shown += message.text.startsWith(prefix);
        EXPECT_EQ(shown, backlog.backlog);
    }
}

// A backlog far larger than the session's buffer streams in while the desktop is slow to
// take the notifications: each run's acknowledgements leave once its own messages are written
// as shown (after their notifications reached the desktop, or were waited for as long as the
// desktop is given), while the server is still sending, not all at the end. A server that
// gets no acknowledgement until then keeps the whole backlog, and sends all of it again when
// the client ends in between.
TEST_F(StoreSessionTest, AcknowledgementsOfABacklogLeaveWhileTheServerIsStillSending)
{
    const struct {
        const char* name;
        // How long the desktop takes to answer for a notification; none: it never does, and
        // the store's clock runs meanwhile.
        std::optional<std::chrono::milliseconds> answersAfter;
    } cases[] = {{"a desktop that answers a moment later", 20ms}, {"a desktop that never answers", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No heartbeat falls due while the clock runs.
        service.session().serverHello().set_heartbeat_interval_seconds(3600);
        makeStore();
        signIn(test::aliceEmail, test::alicePassword);
        std::vector<std::shared_ptr<QPromise<void>>> unanswered;
        store->setAnnouncementsDelivered([&] {
            auto answer = std::make_shared<QPromise<void>>();
            answer->start();
            if (c.answersAfter)
                QTimer::singleShot(*c.answersAfter, [answer] { answer->finish(); });
            else
                unanswered.push_back(answer);
            return answer->future();
        });
        QTimer clockRuns;
        QObject::connect(&clockRuns, &QTimer::timeout, [&] { clock.advance(500ms); });
        if (!c.answersAfter)
            clockRuns.start(5);

        // Far more bytes than the buffers of the network between the two take in, so that
        // the double holds most of the backlog until the client reads it. The bulk is a field
        // this client does not know, as a newer server may send: bytes on the wire that
        // nothing stores.
        constexpr int backlog = 3000;
        int acknowledged = 0;
        int acknowledgedWhileSending = 0;
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, store.get(),
                         [&](const test::RecordedEnvelope& received) {
                             if (received.payloadCase() != pb::Envelope::kAcknowledgement)
                                 return;
                             ++acknowledged;
                             if (service.session().pendingBytes() > 0)
                                 ++acknowledgedWhileSending;
                         });
        for (int i = 0; i < backlog; ++i) {
            const pb::Envelope message = test::SessionServiceDouble::messageEvent(
                QStringLiteral("stream-%1-%2").arg(i).arg(c.name), test::bobUIN, test::aliceUIN, QStringLiteral("b"));
            service.session().sendBinary(withUnknownField(message, 20000));
        }
        ASSERT_GT(service.session().pendingBytes(), 0);
        ASSERT_TRUE(test::processEventsUntil([&] { return acknowledged == backlog; }, 60000)) << acknowledged;
        // Not just the first run or two of a hundred, which may find the buffer empty behind
        // them.
        EXPECT_GT(acknowledgedWhileSending, 200);
        clockRuns.stop();
        log.reset();
        test::endStore(store);
    }
}

// A server that greets and then falls silent (a hung service, a connection that died
// half-open) does not keep the client "online": two heartbeat intervals after its first ping
// reached the server without a word back, not even a pong, the session is given up and
// reconnecting goes on as after any loss.
TEST_F(StoreSessionTest, ASilentServerIsGivenUpAndTheClientReconnects)
{
    makeStore();
    service.session().serverHello().set_heartbeat_interval_seconds(5);
    service.session().setFallsSilentAfterHello(true);
    signIn(test::aliceEmail, test::alicePassword);
    log->clear();
    for (int beat = 1; beat <= 3; ++beat) {
        ASSERT_TRUE(test::processEventsUntil([&] { return clock.pendingTimerCount() == 1; }));
        // As long as the answer to the previous beat's ping would take, and more.
        test::processEventsFor(100);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);
        clock.advance(5s);
    }
    ASSERT_TRUE(waitForWaiting(1));
    EXPECT_FALSE(store->session());

    service.session().setFallsSilentAfterHello(false);
    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(service.session().connectionCount(), 2);
}

// A server that pushes a large backlog and then stops reading (its process hung, say): the
// acknowledgements of the backlog fill every buffer between the two, and the client holds
// the server back while it waits to write them, so the server is never silent by the
// client's own count. It is still not "online" for ever: within three heartbeat intervals
// the session is given up, and reconnecting goes on as after any loss.
TEST_F(StoreSessionTest, AServerThatStopsReadingAfterABacklogIsGivenUpAndTheClientReconnects)
{
    makeStore();
    service.session().serverHello().set_heartbeat_interval_seconds(5);
    signIn(test::aliceEmail, test::alicePassword);
    int shown = 0;
    store->setOnIncomingMessage([&](quint64) { ++shown; });
    // Far more acknowledgements than the network's buffers hold: the server's message ids
    // are long, so each acknowledgement is too, and a few thousand fill the buffers.
    constexpr int backlog = 30000;
    QList<pb::Envelope> messages;
    messages.reserve(backlog);
    for (int i = 0; i < backlog; ++i)
        messages.append(test::SessionServiceDouble::messageEvent(
            QStringLiteral("unread-%1-").arg(i).leftJustified(1000, u'x'), test::bobUIN, test::aliceUIN,
            QStringLiteral("hello")));
    service.session().pushAll(messages);
    service.session().stopReading();
    // Until the client can go no further.
    for (int before = -1; before != shown;) {
        before = shown;
        test::processEventsFor(500);
    }
    log->clear();

    for (int beat = 1; beat <= 3; ++beat) {
        ASSERT_TRUE(test::processEventsUntil([&] { return clock.pendingTimerCount() == 1; })) << "beat " << beat;
        test::processEventsFor(50);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online) << "beat " << beat;
        clock.advance(5s);
    }
    ASSERT_TRUE(waitForWaiting(1)) << shown << " messages shown";
    EXPECT_FALSE(store->session());

    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::online));
    EXPECT_EQ(service.session().connectionCount(), 2);
}

} // namespace
} // namespace zav
