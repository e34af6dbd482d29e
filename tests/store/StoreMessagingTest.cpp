/*
 * Tests how the store sends, receives and opens conversations, first against a mock store and then
 * against a service double with a history on disk. The mock fixture signs in before it attaches
 * its ObserverLog, so the log counts only what a test causes. The real-service tests follow one
 * message through the store's state, the history rows and the envelopes the service recorded. Both
 * halves run the same table of refused sends. Results come through the event loop, so a test
 * either pumps events until a condition holds or pumps for a short while to show that nothing more
 * happens.
 */
#include "infrastructure/history/HistoryStoreActor.h"
#include "tests/store/RealServiceStoreTest.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace zav {
namespace {

using test::isConnection;
using test::ObserverLog;
namespace pb = zav::protocol::v1;

using test::carolUIN;
// The mock fixture's clock returns this fixed time, so timestamps can be compared for equality.
const Date sendTime = test::RealServiceStoreTest::sendTime;

// Keeps repeated UINs as given, which the "same card twice" row depends on.
QList<SharedContactCard> cards(std::initializer_list<quint64> uins)
{
    QList<SharedContactCard> result;
    for (const quint64 uin : uins)
        result.append(SharedContactCard{uin, QStringLiteral("Card %1").arg(uin)});
    return result;
}

// The UINs are consecutive and so never repeat: 11 cards from 100010 end at 100020. A row built
// with this is refused for its count, not for a duplicate.
QList<SharedContactCard> cardRange(quint64 first, int count)
{
    QList<SharedContactCard> result;
    for (int index = 0; index < count; ++index)
        result.append(SharedContactCard{first + quint64(index), QStringLiteral("Card")});
    return result;
}

// Returns a reference into the given state, so that state must outlive its use. A message needed
// after more events have run has to be copied out first.
const MessageList& messagesWith(const ApplicationState& state, quint64 peerUIN)
{
    return state.conversations.messages(peerUIN);
}

// A message the store must refuse without a trace: no state change, no observer, no task.
struct RefusedSend {
    // Printed with a failed expectation to tell which row of the table broke.
    const char* name;
    quint64 peerUIN;
    QString text;
    QList<SharedContactCard> cards;
};

// Both UINs are parameters because the mock and the real tests use different accounts. Each row
// breaks one rule and is otherwise valid, so no refusal can hide behind another. The long text is
// plain ASCII, one byte per character in UTF-8, so 16385 characters are also 16385 bytes. Eleven
// cards are one more than the ten that a test below sends successfully.
QList<RefusedSend> refusedSends(quint64 ownUIN, quint64 peerUIN)
{
    return {
        {"peer below the UIN range", 99999, QStringLiteral("hi"), {}},
        {"peer above the UIN range", 150000001, QStringLiteral("hi"), {}},
        {"own UIN", ownUIN, QStringLiteral("hi"), {}},
        {"empty text without cards", peerUIN, QString(), {}},
        {"text over the byte limit", peerUIN, QString(16385, QLatin1Char('a')), {}},
        {"more than ten cards", peerUIN, QString(), cardRange(100010, 11)},
        {"the same card twice", peerUIN, QString(), cards({100010, 100010})},
        {"a card of no valid UIN", peerUIN, QString(), cards({42})},
    };
}

// ---- Mock mode ------------------------------------------------------------------------

class StoreMockMessagingTest : public ::testing::Test {
protected:
    // The clock has to be set before the services are moved into the store. The log is created
    // only after the sign-in has completed, otherwise the state changes of the sign-in would count
    // in every test.
    StoreMockMessagingTest()
    {
        ApplicationStoreServices services;
        services.now = [] { return sendTime; };
        store = test::mockStore(std::move(services));
        const test::CompletionProbe<void> probe;
        store->signIn(QString(), QString(), probe.completion());
        // A constructor cannot use the ASSERT macros, because they return from the function on
        // failure.
        EXPECT_TRUE(probe.wait().succeeded());
        log = std::make_unique<ObserverLog>(*store);
        store->setOnIncomingMessage([this](quint64 uin) { incomingFrom.append(uin); });
    }

    // Declared before the log that is built on it: members are destroyed in reverse order, so the
    // log goes first.
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<ObserverLog> log;
    QList<quint64> incomingFrom;
};

// One observer call shows the queued message. The next one brings the acceptance and the reply
// together, so the list grows from one message to two while the first changes its delivery state.
TEST_F(StoreMockMessagingTest, ShowsTheMessageQueuedThenAcceptedWithTheCannedReply)
{
    store->sendMessage(carolUIN, QStringLiteral("hello"), {});

    ASSERT_EQ(log->count(), 1) << "the message shows at once";
    const MessageList& queued = messagesWith(log->last(), carolUIN);
    ASSERT_EQ(queued.size(), 1);
    // A copy, because it is compared with the list of the later state.
    const ChatMessage sent = queued.front();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(sent.id)
                    .hasMatch())
        << sent.id.toStdString();
    EXPECT_TRUE(sent.outgoing);
    EXPECT_EQ(sent.text, QStringLiteral("hello"));
    EXPECT_EQ(sent.timestamp, sendTime);
    EXPECT_EQ(sent.delivery, DeliveryState::queued);
    EXPECT_FALSE(sent.serverID);

    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() == 2; }, 10000));
    const MessageList& both = messagesWith(log->last(), carolUIN);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].id, sent.id);
    EXPECT_EQ(both[0].serverID, QStringLiteral("mock-server-") + sent.id);
    EXPECT_EQ(both[0].delivery, DeliveryState::serverAccepted);
    EXPECT_FALSE(both[1].outgoing);
    EXPECT_EQ(both[1].peerUIN, carolUIN);
    EXPECT_EQ(both[1].text, QStringLiteral("Mock reply: hello"));
    // The reply is dated one second after the fixed clock, which puts it behind the message it
    // answers.
    EXPECT_EQ(both[1].timestamp, sendTime.addingSeconds(1));
    EXPECT_NE(both[1].serverID, both[0].serverID);
    EXPECT_EQ(incomingFrom, QList<quint64>{carolUIN});

    test::processEventsFor(50);
    EXPECT_EQ(log->count(), 2) << "exactly two observer calls";
}

// The call count is taken after the sign-out, so whatever the sign-out itself reports is left out.
// Only a late reply could raise it during the wait.
TEST_F(StoreMockMessagingTest, DropsTheReplyAfterSigningOut)
{
    store->sendMessage(carolUIN, QStringLiteral("hello"), {});
    store->signOut();
    const qsizetype calls = log->count();
    test::processEventsFor(100);
    EXPECT_EQ(log->count(), calls);
    EXPECT_TRUE(incomingFrom.isEmpty());
    EXPECT_TRUE(store->state().conversations.empty());
}

// The checks inside the loop catch a change made during the call itself. The wait after the loop
// catches work that was put off to the event loop.
TEST_F(StoreMockMessagingTest, RefusesWhatNeitherTheStateNorTheHistoryAccepts)
{
    const ApplicationState before = store->state();
    for (const RefusedSend& each : refusedSends(ApplicationStore::mockAccountUIN, carolUIN)) {
        store->sendMessage(each.peerUIN, each.text, each.cards);
        EXPECT_EQ(log->count(), 0) << each.name;
        EXPECT_EQ(store->state(), before) << each.name;
    }
    test::processEventsFor(50);
    EXPECT_EQ(log->count(), 0);
}

// The accepted side of two limits: ten cards still pass where eleven are refused, and empty text
// is allowed as long as there are cards.
TEST_F(StoreMockMessagingTest, SharesUpToTenCardsWithoutText)
{
    store->sendMessage(carolUIN, QString(), cardRange(100010, 10));
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(messagesWith(store->state(), carolUIN).front().sharedContacts.size(), 10);
}

// Does without the fixture, whose constructor signs in.
TEST(StoreMessaging, RefusesEverySendWhileSignedOut)
{
    const auto store = test::mockStore();
    const ObserverLog log(*store);
    store->sendMessage(carolUIN, QStringLiteral("hello"), {});
    test::processEventsFor(50);
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(store->state(), ApplicationState::signedOut(true));
}

// The first call selects the peer and nothing follows it, since the mock store loads no rows
// afterwards. The refused UIN 42 leaves the earlier selection in place.
TEST_F(StoreMockMessagingTest, OpeningAConversationOnlySelectsIt)
{
    store->openConversation(100001);
    EXPECT_EQ(log->count(), 1);
    EXPECT_EQ(store->state().selectedPeerUIN, 100001u);
    test::processEventsFor(50);
    EXPECT_EQ(log->count(), 1);

    store->openConversation(42);
    EXPECT_EQ(log->count(), 2) << "a refused selection still tells the observers";
    EXPECT_EQ(store->state().selectedPeerUIN, 100001u);
}

TEST_F(StoreMockMessagingTest, MarkingTheConnectionInterruptedShowsItOffline)
{
    store->markConnectionInterrupted();
    EXPECT_EQ(log->count(), 1);
    EXPECT_EQ(store->state().connection, ConnectionState::offline(QStringLiteral("Connection interrupted.")));
}

// ---- Real service ---------------------------------------------------------------------

// In real-service mode, each test with a peer of its own.
class StoreRealMessagingTest : public test::RealServiceStoreTest {
protected:
    // Reads the rows from the history rather than the store's state. The limit of 5000 is far
    // above the 520 rows that the largest test writes.
    QList<ChatMessage> storedMessages(quint64 peer)
    {
        return test::await(store->history()->messages(peer, 5000));
    }

    // Waits for exactly this count, so a list that jumps past it makes the wait fail instead of
    // passing unnoticed.
    bool waitForMessages(quint64 peer, qsizetype count)
    {
        return test::processEventsUntil(
            [&] { return store->state().conversations.messages(peer).size() == count; }, 10000);
    }

    QList<test::RecordedEnvelope> sentMessages() { return service.session().envelopes(pb::Envelope::kMessageSend); }
};

// Follows the fixed order of a send: the row is written, then the message shows, then the command
// goes out. The first two checks run before any event is processed, while the write cannot yet
// have been reported back.
TEST_F(StoreRealMessagingTest, WritesTheMessageBeforeShowingAndSendingIt)
{
    signIn();
    log->clear();
    store->sendMessage(peerUIN, QStringLiteral("hello"), cards({100010}));
    EXPECT_EQ(log->count(), 0) << "nothing shows before the row is on disk";
    EXPECT_TRUE(store->state().conversations.messages(peerUIN).isEmpty());

    ASSERT_TRUE(waitForMessages(peerUIN, 1));
    const ChatMessage shown = store->state().conversations.messages(peerUIN).front();
    EXPECT_EQ(shown.delivery, DeliveryState::queued);
    // Compares whole messages, so the row must match what is shown in every compared field, not
    // just in its id.
    EXPECT_EQ(storedMessages(peerUIN), QList<ChatMessage>{shown});
    EXPECT_EQ(log->count(), 1);

    ASSERT_TRUE(test::processEventsUntil([&] { return sentMessages().size() == 1; }, 10000));
    const test::RecordedEnvelope command = sentMessages().front();
    // One id runs through the whole send: the id of the shown message is also the request id, the
    // idempotency key and the client message id.
    EXPECT_EQ(command.requestID(), shown.id);
    EXPECT_EQ(command.idempotencyKey(), shown.id);
    EXPECT_EQ(QString::fromStdString(command.envelope.message_send().client_message_id()), shown.id);
    EXPECT_EQ(command.envelope.message_send().recipient_uin(), peerUIN);
    EXPECT_EQ(QString::fromStdString(command.envelope.message_send().text()), QStringLiteral("hello"));
    ASSERT_EQ(command.envelope.message_send().shared_contact_uins_size(), 1);
    EXPECT_EQ(command.envelope.message_send().shared_contact_uins(0), 100010u);
    EXPECT_EQ(service.session().connectionCount(), 1);
}

TEST_F(StoreRealMessagingTest, RefusesWhatTheHistoryWouldRefuseWithoutTouchingTheSession)
{
    signIn();
    log->clear();
    for (const RefusedSend& each : refusedSends(test::aliceUIN, peerUIN))
        store->sendMessage(each.peerUIN, each.text, each.cards);
    // A valid message after them: once it shows, every refused one had its chance.
    store->sendMessage(peerUIN, QStringLiteral("valid"), {});
    ASSERT_TRUE(waitForMessages(peerUIN, 1));
    EXPECT_EQ(store->state().conversations.messages(peerUIN).front().text, QStringLiteral("valid"));
    // A refused message that had reached the disk would add a second row here, even if it never
    // showed.
    EXPECT_EQ(storedMessages(peerUIN).size(), 1);
    EXPECT_TRUE(service.session().isConnected());
    // Still the first connection: a refused send did not make the store close the session and
    // connect again.
    EXPECT_EQ(service.session().connectionCount(), 1);
    EXPECT_TRUE(isConnection(store->state(), ConnectionState::Case::online));
}

// Listening stops before the connection drops, so that no reconnect can succeed and the store
// stays in its waiting state. The message must then show as queued and survive the store that
// wrote it.
TEST_F(StoreRealMessagingTest, QueuesWithoutASessionAndKeepsTheRowAcrossARestart)
{
    signIn();
    service.stopListening();
    service.session().dropConnection();
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::waiting));
    ASSERT_FALSE(store->session());

    store->sendMessage(peerUIN, QStringLiteral("while away"), {});
    ASSERT_TRUE(waitForMessages(peerUIN, 1));
    EXPECT_EQ(store->state().conversations.messages(peerUIN).front().delivery, DeliveryState::queued);
    EXPECT_TRUE(isConnection(store->state(), ConnectionState::Case::waiting)) << "no interruption is shown";
    // Read now, because the history is reached through the store, which is destroyed next.
    const quint64 owner = store->history()->ownerUIN();

    store.reset();
    // Gives work left over from the destroyed store time to run before the same owner's history is
    // opened again.
    test::processEventsFor(50);
    const std::shared_ptr<HistoryStoreActor> reopened = test::await(HistoryStoreActor::open(owner));
    QList<ChatMessage> queued = test::await(reopened->queuedOutgoingMessages(ApplicationStore::queuedMessageLimit));
    test::await(reopened->close());
    // The queue is read for the whole account, so rows for other peers may be in it.
    queued.removeIf([&](const ChatMessage& message) { return message.peerUIN != peerUIN; });
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.front().text, QStringLiteral("while away"));
    EXPECT_EQ(queued.front().delivery, DeliveryState::queued);
}

// The connection is open but the hello stays unanswered, so the store is still connecting when the
// message is sent. The message is stored and shown as usual, yet no command goes out and the
// session stays up.
TEST_F(StoreRealMessagingTest, LeavesAMessageSentBeforeTheHelloToTheGreeting)
{
    service.session().setAnswersHello(false);
    signIn(ConnectionState::Case::connecting);
    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().isConnected(); }, 10000));

    store->sendMessage(peerUIN, QStringLiteral("early"), {});
    ASSERT_TRUE(waitForMessages(peerUIN, 1));
    test::processEventsFor(50);
    EXPECT_TRUE(service.session().isConnected()) << "the session is not torn down";
    EXPECT_EQ(service.session().connectionCount(), 1);
    EXPECT_TRUE(service.session().closedConnections().isEmpty());
    EXPECT_TRUE(sentMessages().isEmpty());
    EXPECT_TRUE(isConnection(store->state(), ConnectionState::Case::connecting));
}

TEST_F(StoreRealMessagingTest, GivesUpTheSessionWhenItRefusesTheMessage)
{
    // Has to be set before the sign-in, during which the hello is answered. The text sent below
    // has 17 bytes, well over the 8 allowed.
    service.session().serverHello().set_maximum_message_bytes(8);
    signIn();

    store->sendMessage(peerUIN, QStringLiteral("longer than eight"), {});
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::waiting)) << "the session is closed and reconnecting";
    ASSERT_EQ(store->state().conversations.messages(peerUIN).size(), 1);
    // The row was written before the session saw the message, so the refusal costs the connection
    // but not the message, which stays queued.
    EXPECT_EQ(store->state().conversations.messages(peerUIN).front().delivery, DeliveryState::queued);
    EXPECT_EQ(storedMessages(peerUIN).size(), 1);
    EXPECT_TRUE(store->reconnectAllowed());
}

// Stores 520 rows and expects the 500 newest, so the 20 oldest, indexes 0 to 19, are left out and
// the list starts at ids[20], "stored-0020".
TEST_F(StoreRealMessagingTest, OpensAConversationWithItsNewestStoredMessages)
{
    signIn();
    const std::shared_ptr<HistoryStoreActor> history = store->history();
    QList<QString> ids;
    for (int index = 0; index < 520; ++index) {
        ChatMessage message;
        // Padded to four digits, so the ids sort as text in the same order as their indexes.
        message.id = QStringLiteral("stored-%1").arg(index, 4, 10, QLatin1Char('0'));
        message.peerUIN = peerUIN;
        message.outgoing = index % 2 == 0;
        message.text = QStringLiteral("text %1").arg(index);
        message.timestamp = Date::fromSecondsSinceReferenceDate(1000.0 + index);
        message.delivery = message.outgoing ? DeliveryState::queued : DeliveryState::recipientDelivered;
        // Only incoming rows get a server id here. The outgoing ones are still queued.
        if (!message.outgoing)
            message.serverID = QStringLiteral("server-%1").arg(index);
        QFuture<void> writing =
            message.outgoing ? history->persistOutgoing(message) : history->persistIncoming(message);
        // Each write is finished before the next begins, so the rows go in by index.
        test::await(writing);
        ids.append(message.id);
    }
    log->clear();

    store->openConversation(peerUIN);
    // The selection is reported at once, the loaded rows in a second call.
    EXPECT_EQ(log->count(), 1);
    EXPECT_EQ(store->state().selectedPeerUIN, peerUIN);
    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() == 2; }, 10000));
    const MessageList& shown = store->state().conversations.messages(peerUIN);
    ASSERT_EQ(shown.size(), 500);
    EXPECT_EQ(shown.front().id, ids[20]) << "the newest 500, oldest of them first";
    EXPECT_EQ(shown.back().id, ids.back());

    // Opening again replaces the same rows in place, with one observer call.
    store->openConversation(peerUIN);
    // Again one call for the selection and one for the rows, so the count goes from 2 to 4.
    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() == 4; }, 10000));
    EXPECT_EQ(store->state().conversations.messages(peerUIN).size(), 500);
    test::processEventsFor(50);
    EXPECT_EQ(log->count(), 4);
}

// The second call comes even though no rows were loaded, so an observer can count on it as the end
// of loading.
TEST_F(StoreRealMessagingTest, OpeningAnEmptyConversationStillTellsTheObserversOnce)
{
    signIn();
    log->clear();
    store->openConversation(peerUIN);
    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() == 2; }, 10000));
    test::processEventsFor(50);
    EXPECT_EQ(log->count(), 2);
    EXPECT_TRUE(isConnection(store->state(), ConnectionState::Case::online));
}

// Differs from the mock store, where a refused UIN only repeats the current state: here the store
// also shows itself offline, although its session stays connected.
TEST_F(StoreRealMessagingTest, OpeningAnInvalidConversationShowsTheConnectionInterrupted)
{
    signIn();
    store->openConversation(42);
    ASSERT_TRUE(waitForConnection(ConnectionState::Case::offline));
    EXPECT_EQ(store->state().connection, ConnectionState::offline(QStringLiteral("Connection interrupted.")));
    EXPECT_FALSE(store->state().selectedPeerUIN);
    EXPECT_TRUE(service.session().isConnected()) << "the session itself is left alone";
}

} // namespace
} // namespace zav
