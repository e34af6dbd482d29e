/*
 * Drives a signed-in store through a service double and checks what each server event does to the
 * history file, the state, the observers and the commands sent back. A test pushes envelopes, runs
 * the event loop until a condition holds, then reads the recorded commands and the database over a
 * connection of its own. The central rule is an order: a message is stored, shown, written as
 * shown once its notification is delivered, and acknowledged, with a time limit that can release
 * the acknowledgement but not the mark. Time is virtual, so reconnects and the desktop's patience
 * pass only when a test moves the clock. Sign-outs, lost connections and account switches are
 * placed between these steps to show that no message is lost or shown twice.
 */
#include "infrastructure/accounts/AccountRegistry.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"
#include "tests/support/StoreTestAccess.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace zav {
namespace {

using test::ObserverLog;
namespace pb = zav::protocol::v1;

using test::carolUIN;

pb::Envelope versionOne()
{
    pb::Envelope envelope;
    envelope.set_protocol_version(1);
    return envelope;
}

// The target is the server's id of a message, while the request id repeats the sender's local one.
// An empty request id stands for a receipt that names the message by its server id alone.
pb::Envelope acknowledgementEvent(pb::AckKind kind, const QString& targetID, const QString& requestID)
{
    pb::Envelope envelope = versionOne();
    envelope.set_request_id(requestID.toStdString());
    envelope.mutable_acknowledgement()->set_kind(kind);
    envelope.mutable_acknowledgement()->set_target_id(targetID.toStdString());
    envelope.mutable_acknowledgement()->set_unix_milliseconds(1700000000000);
    return envelope;
}

// Builds on the double's failure and then sets the retry flag and the request id. The request id
// decides whether a message, a transfer or a privacy change takes the failure; an empty one names
// none of them. The fixed text is compared again where a failure's message has to reach the state.
pb::Envelope failureEvent(const QString& code, bool retryable, const QString& requestID)
{
    pb::Envelope envelope = test::SessionServiceDouble::failureEvent(code, QStringLiteral("Server says no."));
    envelope.mutable_error()->set_retryable(retryable);
    envelope.set_request_id(requestID.toStdString());
    return envelope;
}

// A list with a single session whose id the caller picks. Because the id can be found again in the
// state, the same event serves as a marker: once it shows up, the envelopes pushed before it have
// been handled.
pb::Envelope sessionsEvent(const QString& sessionID)
{
    pb::Envelope envelope = versionOne();
    pb::SessionInfo* info = envelope.mutable_session_list_event()->add_sessions();
    info->set_session_id(sessionID.toStdString());
    info->set_client_name("Murvale for macOS");
    info->set_created_unix_milliseconds(1700000000000);
    info->set_expires_unix_milliseconds(1800000000000);
    info->set_last_seen_unix_milliseconds(1700000000000);
    return envelope;
}

// The flag decides the outcome: revoking another session costs one notification and nothing else,
// while revoking the current one signs the account out.
pb::Envelope revokedEvent(const QString& sessionID, bool current)
{
    pb::Envelope envelope = versionOne();
    envelope.mutable_session_revoked_event()->set_session_id(sessionID.toStdString());
    envelope.mutable_session_revoked_event()->set_current(current);
    return envelope;
}

pb::Envelope blockListEvent(quint64 uin)
{
    pb::Envelope envelope = versionOne();
    envelope.mutable_block_list_event()->add_contacts()->set_uin(uin);
    return envelope;
}

// The time, in seconds since the reference date, is what sets the order of resending, so tests
// choose it freely from the order of writing. The delivery is left at its default, which reads as
// queued.
ChatMessage queuedText(const QString& id, const QString& text, double seconds)
{
    ChatMessage message;
    message.id = id;
    message.peerUIN = test::bobUIN;
    message.outgoing = true;
    message.text = text;
    message.timestamp = Date::fromSecondsSinceReferenceDate(seconds);
    return message;
}

// The first column of the first row a query finds in the file, read on its own connection
// the way another process would see it; nothing when there is no such row.
std::optional<QString> fileValue(const QString& databasePath, const QByteArray& query, const QString& key)
{
    // The query needs one parameter, ?1, for the key. A file that cannot be opened or a query that
    // cannot be prepared also gives nothing, just as a missing row does. The handle starts as null
    // because both the finalize and the close below run on the failure paths too, and SQLite takes
    // null for either.
    sqlite3* database = nullptr;
    std::optional<QString> value;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, query.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray bound = key.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on how
            // long the local array lives.
            sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
            // The text belongs to the statement and must be copied into the QString before the
            // statement is finalized.
            if (sqlite3_step(statement) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return value;
}

// The delivery of a row as the file holds it.
std::optional<QString> storedDelivery(const QString& databasePath, const QString& column, const QString& id)
{
    // A column name cannot be bound as a parameter, so it is joined into the query; callers pass
    // the fixed names server_id or local_id. The id itself is bound.
    return fileValue(databasePath, "SELECT delivery FROM messages WHERE " + column.toUtf8() + " = ?1", id);
}

// Whether the file still lists the message as never shown to the user.
bool listedAsUnshown(const QString& databasePath, const QString& localID)
{
    // The row's presence is the whole answer, so the query selects a constant and only has_value()
    // is looked at.
    return fileValue(databasePath, "SELECT 1 FROM unannounced_messages WHERE local_id = ?1", localID).has_value();
}

// A signed-in store on the service double, with what it told its observers.
class StoreEventsTest : public ::testing::Test {
protected:
    // Alice exists on the double before a test begins, so signIn() needs no preparation. Tests
    // that need a second account add it themselves.
    StoreEventsTest()
    {
        service.addAccount(test::aliceEmail, test::alicePassword, test::aliceUIN, QStringLiteral("Alice"),
                           test::aliceToken);
    }

    // The store's session ends while the double and the clock are still there.
    void TearDown() override
    {
        // The log observes the store, so it has to go while the store still exists.
        log.reset();
        test::endStore(store);
    }

    // Each store a test creates gets the same clock and the same keychain service, so a second
    // store finds the tokens the first one saved. The time of day is fixed at 1000 seconds, and
    // the random number at 2^52, half of 2^53, so that nothing drawn from them varies between
    // runs.
    ApplicationStoreServices services()
    {
        ApplicationStoreServices result;
        result.clock = &clock;
        result.now = [] { return Date::fromSecondsSinceReferenceDate(1000.0); };
        result.random53 = [] { return quint64(1) << 52; };
        result.keychainService = keychainService;
        return result;
    }

    // The double looks into the file at the moment each acknowledgement arrives and keeps
    // what the acknowledged row's delivery was then.
    void recordStoredDeliveryAtEachAcknowledgement()
    {
        // The path is taken now and kept by value, because the store may have let go of its
        // history by the time an acknowledgement arrives.
        const QString path = store->history()->databaseURL();
        // Reading inside the signal matters: a read after the test's wait would also find rows
        // that were stored too late. The row is looked up by the acknowledged server id, and a
        // missing row is recorded as nothing, so the list keeps one entry for each
        // acknowledgement.
        QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                         [this, path](const test::RecordedEnvelope& received) {
                             if (received.payloadCase() == pb::Envelope::kAcknowledgement)
                                 storedAtAcknowledgement.append(storedDelivery(
                                     path, QStringLiteral("server_id"),
                                     QString::fromStdString(received.envelope.acknowledgement().target_id())));
                         });
    }

    void signIn()
    {
        // Builds a new store at each call, unlike signInAgain(), so a test that loops has to end
        // the previous one first. The log is attached before signing in and therefore also counts
        // the notification for connecting.
        store = test::realStore(service.baseURL(), services());
        log = std::make_unique<ObserverLog>(*store);
        const test::CompletionProbe<void> probe;
        store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        // The sign-in's completion is not enough to go on with, because the greeting is what
        // brings the connection online. The count is tested first, since last() needs an entry.
        ASSERT_TRUE(test::processEventsUntil([&] {
            return log->count() > 0 && log->last().connection.kind() == ConnectionState::Case::online;
        }));
        // What the greeting sent has reached the double: counts taken now are settled.
        ASSERT_TRUE(test::waitForCommandsSentSoFar(*store, service.session()));
    }

    // Writes rows into the account's history before the store opens it.
    static void seedHistory(const QList<ChatMessage>& messages)
    {
        // Rows are written in the order of the list, which need not be their order in time. The
        // history is closed again so that the store is the one to open it afterwards.
        const auto history = test::await(HistoryStoreActor::open(test::aliceUIN));
        for (const ChatMessage& message : messages)
            test::await(history->persistOutgoing(message));
        test::await(history->close());
    }

    // A message the user wrote in this session: in the history and the state, queued.
    void queueInStore(const ChatMessage& message)
    {
        // Both places are needed: the history is what an acknowledgement is recorded in, and the
        // state is what stateDelivery() reads. The history comes first, so the state never shows a
        // message the file does not hold.
        test::await(store->history()->persistOutgoing(message));
        StoreTestAccess::apply(*store, ApplicationAction::queueMessage(message));
    }

    // Pushes the envelope, then a sessions list that marks the end of its handling: the
    // observer calls the envelope caused are those before the marker's one. Returns once
    // the double has received the commands the store sent meanwhile.
    qsizetype notificationsFor(const pb::Envelope& envelope)
    {
        // Each call uses a new fence id. With a repeated one, a sessions list left from the
        // previous call could end the wait before the new envelope was handled.
        const QString fence = QStringLiteral("fence-%1").arg(++fences);
        log->clear();
        service.session().push(envelope);
        service.session().push(sessionsEvent(fence));
        const bool fenced = test::processEventsUntil([&] {
            return log->count() > 0 && !log->last().sessions.isEmpty() && log->last().sessions.first().id == fence;
        });
        EXPECT_TRUE(fenced) << "the envelope's handling did not end";
        // The last call is the fence's own and is taken off: a heartbeat gives two calls, one for
        // itself and one for the fence, and so returns 1. The session has to survive the envelope,
        // or the fence is never handled; -1 then tells the caller that the count means nothing.
        const qsizetype count = log->count() - 1;
        EXPECT_TRUE(test::waitForCommandsSentSoFar(*store, service.session()));
        return fenced ? count : -1;
    }

    // Until the session was given up and a reconnect is waiting; observer calls before that.
    qsizetype notificationsBeforeLoss(const pb::Envelope& envelope)
    {
        // No fence can be used here, because the session that would handle it is gone. The waiting
        // state ends the wait instead, and its own notification is taken off the count: if it is
        // the only one, the result is 0.
        log->clear();
        service.session().push(envelope);
        const bool lost = test::processEventsUntil([&] { return log->count() > 0 && isWaiting(log->last()); });
        EXPECT_TRUE(lost) << "the session was not given up";
        return lost ? log->count() - 1 : -1;
    }

    // This is the state in which the session has been given up but the account is kept and a
    // reconnect is due, as opposed to signedOut or updateRequired, where none is.
    static bool isWaiting(const ApplicationState& state)
    {
        return state.connection.kind() == ConnectionState::Case::waiting;
    }

    // The double keeps what arrived on earlier connections too. Tests that reconnect therefore
    // compare with a count taken before, or look at the connection number of each envelope.
    QList<test::RecordedEnvelope> commands(pb::Envelope::PayloadCase payload)
    {
        return service.session().envelopes(payload);
    }

    // Nothing means the state holds no message with this id. That is different from a message that
    // is still queued.
    std::optional<DeliveryState> stateDelivery(const QString& id) const
    {
        const QList<Conversations::Position> positions = store->state().conversations.positionsOfID(id);
        if (positions.isEmpty())
            return std::nullopt;
        return store->state().conversations.at(positions.first()).delivery;
    }

    // The service and the clock are declared before the store, so they are destroyed after it; the
    // store holds a pointer to the clock.
    test::MessengerServiceDouble service;
    async::VirtualClock clock;
    // Made once for each test, so tokens saved by one test are not found by another.
    QString keychainService = test::uniqueKeychainService();
    std::unique_ptr<ApplicationStore> store;
    std::unique_ptr<ObserverLog> log;
    // One entry for each acknowledgement received, in their order, filled only after
    // recordStoredDeliveryAtEachAcknowledgement() was called.
    QList<std::optional<QString>> storedAtAcknowledgement;
    int fences = 0;
};

TEST_F(StoreEventsTest, TheGreetingAsksForTheListsInOrderAndTheirAnswersReachTheState)
{
    // The double answers each initial request as the service would.
    QObject::connect(&service.session(), &test::SessionServiceDouble::envelopeReceived, &service.session(),
                     [this](const test::RecordedEnvelope& received) {
                         pb::Envelope answer = versionOne();
                         // Five of the greeting's requests get an answer. The server preferences
                         // request and the presence update fall to the default and return without
                         // pushing anything, so the greeting must not depend on a reply to them.
                         switch (received.payloadCase()) {
                         case pb::Envelope::kContactListRequest: {
                             pb::Contact* contact = answer.mutable_contact_list_event()->add_contacts();
                             contact->set_uin(test::bobUIN);
                             contact->set_display_name("Bob");
                             contact->set_presence(pb::PRESENCE_STATUS_AWAY);
                             break;
                         }
                         case pb::Envelope::kSessionListRequest:
                             answer = sessionsEvent(QStringLiteral("session-1"));
                             break;
                         case pb::Envelope::kBlockListRequest:
                             answer = blockListEvent(carolUIN);
                             break;
                         case pb::Envelope::kProfileGetRequest: {
                             pb::ProfileEvent* profile = answer.mutable_profile_event();
                             profile->mutable_profile()->set_uin(test::aliceUIN);
                             // The spaces and the line break are deliberate: the name shown and
                             // the name saved are both expected to be plain "Ann".
                             profile->mutable_profile()->set_nickname("  Ann \n");
                             profile->set_revision(3);
                             profile->set_own_profile(true);
                             break;
                         }
                         case pb::Envelope::kConversationAppearanceGet: {
                             pb::ConversationAppearanceEvent* page = answer.mutable_conversation_appearance_event();
                             // The page holds a state for Alice's own number and one for Bob. Only
                             // Bob's is kept, which is why the wait below asks for exactly one
                             // appearance.
                             for (const quint64 peer : {test::aliceUIN, test::bobUIN}) {
                                 pb::ConversationAppearanceState* state = page->add_states();
                                 state->set_peer_uin(peer);
                                 state->set_revision(1);
                                 state->set_reset(true);
                                 state->mutable_appearance()->set_preferred_font("Lucida Grande");
                                 state->mutable_appearance()->set_fallback_family("sans");
                                 state->mutable_appearance()->set_font_size_tenths(120);
                             }
                             break;
                         }
                         default:
                             return;
                         }
                         service.session().push(answer);
                     });
    // Comes after the double's answers are connected, since the greeting's requests arrive during
    // the sign-in and would otherwise go unanswered.
    signIn();

    QList<pb::Envelope::PayloadCase> sent;
    for (const test::RecordedEnvelope& command : service.session().commands())
        sent.append(command.payloadCase());
    const QList<pb::Envelope::PayloadCase> expected{
        pb::Envelope::kContactListRequest,         pb::Envelope::kSessionListRequest,
        pb::Envelope::kBlockListRequest,           pb::Envelope::kServerPreferencesGetRequest,
        pb::Envelope::kProfileGetRequest,          pb::Envelope::kConversationAppearanceGet,
        pb::Envelope::kPresenceUpdate,
    };
    // The whole list is compared, so an extra command fails the test as much as a changed order.
    // The presence update comes last, after the requests for the lists.
    EXPECT_EQ(sent, expected);

    // The answers are separate events, so the wait asks for all their effects together. Checking
    // after the first would depend on how far the event loop had come.
    ASSERT_TRUE(test::processEventsUntil([&] {
        const ApplicationState& state = store->state();
        return !state.contacts.isEmpty() && !state.sessions.isEmpty() && !state.blockedUINs.empty() &&
               state.displayName == QStringLiteral("Ann") && store->conversationAppearances().size() == 1;
    }));
    EXPECT_EQ(store->state().contacts.first().uin, test::bobUIN);
    EXPECT_EQ(store->state().blockedUINs, std::set<quint64>{carolUIN});
    ASSERT_TRUE(store->ownProfileDocument());
    EXPECT_EQ(store->ownProfileDocument()->revision, 3u);
    // The own conversation's appearance is not kept.
    EXPECT_TRUE(store->conversationAppearances().contains(test::bobUIN));

    // Read through a registry object of its own, so this is what was saved and not what the store
    // holds in memory. The new name has to reach the saved account as well as the screen.
    const AccountRegistryState saved = test::await(AccountRegistry().load());
    EXPECT_EQ(saved.activeUIN, test::aliceUIN);
    ASSERT_EQ(saved.accounts.size(), 1);
    EXPECT_EQ(saved.accounts.first().displayName, QStringLiteral("Ann"));
}

TEST_F(StoreEventsTest, TheGreetingResendsQueuedTextsOldestFirstAndFailsWhatCanNeverGoOut)
{
    // A text longer than this server takes would be refused at every greeting for ever.
    service.session().serverHello().set_maximum_message_bytes(64);
    // The message has an attachment but no pending upload that could supply its bytes, so it can
    // never be sent and has to fail like the text that is too long.
    ChatMessage orphanAttachment = queuedText(QStringLiteral("orphan"), QString(), 30);
    AttachmentDescriptor descriptor;
    descriptor.id = QStringLiteral("attachment-1");
    descriptor.filename = QStringLiteral("a.txt");
    descriptor.mediaType = QStringLiteral("text/plain");
    descriptor.byteLength = 3;
    orphanAttachment.attachment = descriptor;
    // By time the order is first (10), too-long (20), orphan (30), second (35), third (40), while
    // the rows are written in another one. Of these, too-long has 100 bytes against a limit of 64
    // and orphan has no upload, which leaves first, second, third to be sent.
    seedHistory({queuedText(QStringLiteral("third"), QStringLiteral("three"), 40),
                 queuedText(QStringLiteral("first"), QStringLiteral("one"), 10), orphanAttachment,
                 queuedText(QStringLiteral("too-long"), QString(100, QLatin1Char('x')), 20),
                 queuedText(QStringLiteral("second"), QStringLiteral("two"), 35)});
    signIn();

    QStringList sent;
    for (const test::RecordedEnvelope& command : commands(pb::Envelope::kMessageSend))
        sent.append(command.requestID());
    EXPECT_EQ(sent, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_TRUE(commands(pb::Envelope::kAttachmentBegin).isEmpty());
    // Messages that can never go out must not cost the session; they are failed and the greeting
    // goes on.
    EXPECT_TRUE(store->session());
    // Connecting, then the greeting once, after everything it changed.
    EXPECT_EQ(log->count(), 2);

    const QString path = store->history()->databaseURL();
    EXPECT_EQ(storedDelivery(path, QStringLiteral("local_id"), QStringLiteral("too-long")), "permanently_failed");
    EXPECT_EQ(storedDelivery(path, QStringLiteral("local_id"), QStringLiteral("orphan")), "permanently_failed");
    // Sending alone changes nothing in the file. The text stays queued until the server accepts
    // it, so it would be sent again after a lost connection.
    EXPECT_EQ(storedDelivery(path, QStringLiteral("local_id"), QStringLiteral("first")), "queued");
}

TEST_F(StoreEventsTest, TheGreetingResendsAtMostTheOldestTwoHundred)
{
    QList<ChatMessage> queued;
    // Times rise with the index and the number in the id is padded to three digits, so m000 is the
    // oldest and m249 the newest. With room for 200, the last one sent is m199, and m200 to m249
    // are left out.
    for (int index = 0; index < 250; ++index)
        queued.append(queuedText(QStringLiteral("m%1").arg(index, 3, 10, QLatin1Char('0')), QStringLiteral("hi"),
                                 100.0 + index));
    seedHistory(queued);
    signIn();

    const QList<test::RecordedEnvelope> sent = commands(pb::Envelope::kMessageSend);
    ASSERT_EQ(sent.size(), 200);
    EXPECT_EQ(sent.first().requestID(), QStringLiteral("m000"));
    EXPECT_EQ(sent.last().requestID(), QStringLiteral("m199"));
}

TEST_F(StoreEventsTest, TheGreetingResumesAnUploadOfThisAccountAndSession)
{
    ChatMessage message = queuedText(QStringLiteral("with-file"), QString(), 10);
    AttachmentDescriptor descriptor;
    descriptor.id = QStringLiteral("attachment-1");
    descriptor.filename = QStringLiteral("a.txt");
    descriptor.mediaType = QStringLiteral("text/plain");
    descriptor.byteLength = 3;
    message.attachment = descriptor;
    // The sign-in comes before the message is queued. The other way round, the first greeting
    // would find an attachment without an upload and fail the message for good.
    signIn();
    queueInStore(message);
    PendingAttachmentUpload upload;
    upload.clientMessageID = message.id;
    // The owner and the generation must match the signed-in account and its session, because the
    // greeting resumes only uploads that belong to both.
    upload.ownerUIN = test::aliceUIN;
    upload.generation = store->sessionGeneration();
    upload.peerUIN = test::bobUIN;
    upload.descriptor = descriptor;
    StoreTestAccess::addPendingUpload(*store, upload);

    // A reconnect keeps the generation and greets again.
    service.session().dropConnection();
    // The reconnect's deadline exists only once the store is waiting, so this has to come before
    // the clock is moved to it.
    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() > 0 && isWaiting(log->last()); }));
    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(test::processEventsUntil([&] { return !commands(pb::Envelope::kAttachmentBegin).isEmpty(); }));
    const test::RecordedEnvelope begin = commands(pb::Envelope::kAttachmentBegin).first();
    EXPECT_EQ(begin.envelope.attachment_begin().recipient_uin(), test::bobUIN);
    // Beginning the upload is not yet acceptance, so the message must still read as queued.
    EXPECT_EQ(stateDelivery(message.id), DeliveryState::queued);
}

// One sequence of acknowledgements and where it leaves the message. The stored delivery is looked
// up by the server id "s-1", so an empty value there says that no row ever received that id.
struct AcknowledgementCase {
    const char* name;
    QList<std::pair<pb::AckKind, QString>> acknowledgements; // kind and request id, target "s-1"
    std::optional<QString> storedDelivery;
    DeliveryState shownDelivery;
};

class StoreAcknowledgementTest : public StoreEventsTest,
                                 public ::testing::WithParamInterface<AcknowledgementCase> {};

// Each acknowledgement costs one notification, also when it changes nothing. File and state are
// both checked, because the state has to show what the history settled on and not simply the last
// acknowledgement that came in.
TEST_P(StoreAcknowledgementTest, TheHistoryRecordsProgressAndTheStateShowsWhatItHolds)
{
    signIn();
    // The message starts without a server id. Only an acceptance whose request id is "local-1"
    // ties it to "s-1".
    queueInStore(queuedText(QStringLiteral("local-1"), QStringLiteral("hello"), 10));
    for (const auto& [kind, requestID] : GetParam().acknowledgements)
        EXPECT_EQ(notificationsFor(acknowledgementEvent(kind, QStringLiteral("s-1"), requestID)), 1);

    EXPECT_EQ(storedDelivery(store->history()->databaseURL(), QStringLiteral("server_id"), QStringLiteral("s-1")),
              GetParam().storedDelivery);
    EXPECT_EQ(stateDelivery(QStringLiteral("local-1")), GetParam().shownDelivery);
    EXPECT_TRUE(store->session());
}

const QString local1 = QStringLiteral("local-1");

// In ReceiptBeforeAcceptance the recipient's receipt comes while no message is known as "s-1" yet.
// It must be remembered: when the acceptance then ties local-1 to s-1, the result is
// recipient_delivered and not the lower server_accepted. An acceptance for an unknown request and
// an acknowledgement of kind EVENT_PROCESSED leave the message queued and without a server id.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StoreAcknowledgementTest,
    ::testing::Values(
        AcknowledgementCase{"Accepted", {{pb::ACK_KIND_SERVER_ACCEPTED, local1}}, "server_accepted",
                            DeliveryState::serverAccepted},
        AcknowledgementCase{"AcceptedThenDelivered",
                            {{pb::ACK_KIND_SERVER_ACCEPTED, local1}, {pb::ACK_KIND_RECIPIENT_DELIVERED, {}}},
                            "recipient_delivered", DeliveryState::recipientDelivered},
        AcknowledgementCase{"ReceiptBeforeAcceptance",
                            {{pb::ACK_KIND_RECIPIENT_DELIVERED, {}}, {pb::ACK_KIND_SERVER_ACCEPTED, local1}},
                            "recipient_delivered", DeliveryState::recipientDelivered},
        AcknowledgementCase{"AcceptanceOfAnUnknownMessage",
                            {{pb::ACK_KIND_SERVER_ACCEPTED, QStringLiteral("unknown")}}, std::nullopt,
                            DeliveryState::queued},
        AcknowledgementCase{"EventProcessedChangesNothing", {{pb::ACK_KIND_EVENT_PROCESSED, local1}}, std::nullopt,
                            DeliveryState::queued}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreEventsTest, AnIncomingMessageIsStoredBeforeItIsAcknowledgedAndADuplicateOnlyMerged)
{
    signIn();
    QList<quint64> reported;
    // Only the peer's number is handed over. The list tells how often a message was announced,
    // which is not the same as how often one arrived.
    store->setOnIncomingMessage([&](quint64 peer) { reported.append(peer); });
    recordStoredDeliveryAtEachAcknowledgement();

    const pb::Envelope incoming =
        test::SessionServiceDouble::messageEvent(QStringLiteral("srv-1"), test::bobUIN, test::aliceUIN,
                                                 QStringLiteral("Hi Alice"));
    // The duplicate is acknowledged and notified like the first delivery, because the server may
    // not have received the earlier acknowledgement. What it must not do is announce the message
    // again or add a second one to the conversation.
    EXPECT_EQ(notificationsFor(incoming), 1);
    EXPECT_EQ(notificationsFor(incoming), 1);

    const QList<test::RecordedEnvelope> acknowledgements = commands(pb::Envelope::kAcknowledgement);
    ASSERT_EQ(acknowledgements.size(), 2);
    for (const test::RecordedEnvelope& acknowledgement : acknowledgements) {
        EXPECT_EQ(acknowledgement.envelope.acknowledgement().kind(), pb::ACK_KIND_RECIPIENT_DELIVERED);
        EXPECT_EQ(acknowledgement.envelope.acknowledgement().target_id(), "srv-1");
    }
    // Both entries are present, so at each acknowledgement the row was already in the file.
    EXPECT_EQ(storedAtAcknowledgement,
              (QList<std::optional<QString>>{QStringLiteral("recipient_delivered"), QStringLiteral("recipient_delivered")}));
    EXPECT_EQ(reported, QList<quint64>{test::bobUIN});
    EXPECT_EQ(store->state().conversations.messages(test::bobUIN).size(), 1);
}

TEST_F(StoreEventsTest, AnOwnMessageFromAnotherSessionIsAcknowledgedAsSynced)
{
    signIn();
    int reported = 0;
    store->setOnIncomingMessage([&](quint64) { ++reported; });
    // Sender and recipient are swapped compared with an incoming message: it comes from Alice's
    // own number and goes to Bob.
    pb::Envelope copy = test::SessionServiceDouble::messageEvent(QStringLiteral("srv-2"), test::aliceUIN,
                                                                 test::bobUIN, QStringLiteral("from my phone"));
    copy.mutable_message_event()->set_client_message_id("phone-1");
    EXPECT_EQ(notificationsFor(copy), 1);

    const QList<test::RecordedEnvelope> acknowledgements = commands(pb::Envelope::kAcknowledgement);
    ASSERT_EQ(acknowledgements.size(), 1);
    // The kind differs from that of a received message, because this side is the sender and has
    // not received anything. The client's own id becomes the message's id in the state, and its
    // delivery is serverAccepted, since it comes from the server. Nothing is announced: the user
    // wrote it.
    EXPECT_EQ(acknowledgements.first().envelope.acknowledgement().kind(), pb::ACK_KIND_SENDER_SYNCED);
    EXPECT_EQ(stateDelivery(QStringLiteral("phone-1")), DeliveryState::serverAccepted);
    EXPECT_EQ(reported, 0);
}

// Once a message is acknowledged the server may forget it; so the history first writes that
// it was shown, or a crash in between would show it again after the restart. And that is
// written only once the notification raised for it has reached the desktop, or a crash in
// between would leave it never notified. While either waits, so does the acknowledgement;
// but a desktop that takes longer than it is given releases the acknowledgement (the message
// is stored), not the mark: the message stays listed as never shown until its notification
// is delivered, so a program that ends before that shows it at the next sign-in.
TEST_F(StoreEventsTest, AnAcknowledgementWaitsUntilTheHistoryHasWrittenThatItsMessageWasShown)
{
    signIn();
    const QString path = store->history()->databaseURL();
    // A second connection to the same file. BEGIN IMMEDIATE on it takes the write lock at once, so
    // the store's next write has to wait while reads, such as those of listedAsUnshown(), still
    // get through.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &blocker, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Declared outside the table because its functions refer to these two, and they have to last
    // until the final case has finished.
    QPromise<void> delivery;
    QPromise<void> late;
    // Fills the steps a case does not need. Those are called without a check, and calling an empty
    // std::function throws; only deliver may be empty, because it is tested first.
    const auto nothing = [] {};
    const struct {
        const char* name;
        // What holds the write up: set before the message comes, or as it is shown (when
        // it is stored), and ended later.
        std::function<void()> beforeTheMessage;
        // The write lock is taken here and not before the message comes, since it would otherwise
        // stop the message from being stored and it would never be shown.
        std::function<void()> asItIsShown;
        // Ends the hold on the acknowledgement. In the last case that is only the passing of the
        // patience, with the delivery still open.
        std::function<void()> release;
        // Once the acknowledgement went out, what still lets the mark be written.
        std::function<void()> deliver;
    } cases[] = {
        {"the file takes no write", nothing,
         [&] { EXPECT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK); },
         [&] { sqlite3_exec(blocker, "ROLLBACK;", nullptr, nullptr, nullptr); }, nullptr},
        {"the notification is still on its way to the desktop",
         [&] {
             delivery.start();
             store->setAnnouncementsDelivered([&] { return delivery.future(); });
         },
         nothing,
         [&] {
             delivery.finish();
             store->setAnnouncementsDelivered({});
         },
         nullptr},
        {"the desktop answers after the time it is given",
         [&] {
             late.start();
             store->setAnnouncementsDelivered([&] { return late.future(); });
         },
         nothing,
         [&] {
             // The virtual clock moves by exactly the time the desktop is given, while the promise
             // stays unfinished until deliver runs.
             clock.advance(ApplicationStore::deliveryPatience);
             store->setAnnouncementsDelivered({});
         },
         [&] { late.finish(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight characters are enough to keep the ids apart: they end in "the file", "the noti"
        // and "the desk". A repeated id would count as a duplicate and would not be announced.
        const QString id = QStringLiteral("srv-held-") + QString::fromLatin1(c.name).left(8);
        const qsizetype acknowledgedBefore = commands(pb::Envelope::kAcknowledgement).size();
        bool shown = false;
        c.beforeTheMessage();
        store->setOnIncomingMessage([&](quint64) {
            shown = true;
            c.asItIsShown();
        });
        service.session().push(
            test::SessionServiceDouble::messageEvent(id, test::bobUIN, test::aliceUIN, QStringLiteral("wait")));
        ASSERT_TRUE(test::processEventsUntil([&] { return shown; }));
        // Waits for something that must not happen, so the full 300 is spent each time. Without
        // that time, an acknowledgement that was merely slow to arrive would go unnoticed.
        EXPECT_FALSE(test::processEventsUntil(
            [&] { return commands(pb::Envelope::kAcknowledgement).size() > acknowledgedBefore; }, 300))
            << "acknowledged before the history wrote that the message was shown";
        // The message is stored and has been shown, but the mark is still missing; a program that
        // ended now would show it again.
        EXPECT_TRUE(listedAsUnshown(path, id));

        c.release();
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return commands(pb::Envelope::kAcknowledgement).size() == acknowledgedBefore + 1; }));
        // Only the case with late delivery gets here. Its acknowledgement is already out, so the
        // message must still be listed as unshown until the promise finishes.
        if (c.deliver) {
            EXPECT_FALSE(test::processEventsUntil([&] { return !listedAsUnshown(path, id); }, 300))
                << "written as shown before its notification reached the desktop";
            c.deliver();
        }
        EXPECT_TRUE(test::processEventsUntil([&] { return !listedAsUnshown(path, id); }));
    }
    sqlite3_close(blocker);
}

// The connection is lost as a message is shown, while what it raised is on its way to the
// desktop, and a command sent on the connection fails, which gives the session up. Once that
// delivery ends the message is written as shown all the same, whether the event loop was about
// to wait for it or had more messages to take: the server's next delivery of it, on the next
// session, does not show it again. Only its acknowledgement is left to that delivery.
TEST_F(StoreEventsTest, AMessageShownBeforeItsSessionIsGivenUpIsWrittenAsShownOnceItsNotificationIsDelivered)
{
    const auto sendsAMessage = [](ApplicationStore& store) {
        store.sendMessage(test::bobUIN, QStringLiteral("lost"), {});
    };
    const struct {
        const char* name;
        std::function<void(ApplicationStore&)> giveUp;
        // Messages that arrive with it, and a run of a hundred more behind them.
        int arrivingWith;
    } cases[] = {
        {"a message sent", sendsAMessage, 0},
        {"a presence set", [](ApplicationStore& store) { store.setPresence(PresenceStatus::away); }, 0},
        {"a message sent, with another run behind", sendsAMessage, 100},
    };
    // Every round signs in the same account, so each needs an id the history has not seen before.
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        const QString path = store->history()->databaseURL();
        const QString id = QStringLiteral("srv-given-up-%1").arg(++caseNumber);
        QPromise<void> delivery;
        delivery.start();
        store->setAnnouncementsDelivered([&] { return delivery.future(); });
        QStringList shown;
        bool givenUp = false;
        store->setOnIncomingMessage([&](quint64 peer) {
            // The message just shown is the last of the conversation, so this lists the server ids
            // in the order in which they were announced.
            shown.append(*store->state().conversations.messages(peer).last().serverID);
            // The connection is dropped at the first message only. Later calls, such as for the
            // messages behind it, just add their id to the list.
            if (std::exchange(givenUp, true))
                return;
            // Kept so that the controller can still be asked after the store has let go of its
            // session.
            const std::shared_ptr<SessionController> session = store->session();
            service.session().dropConnection();
            // The session has to know of the loss before the command is given, or the command
            // could still be taken as sent and would not fail.
            EXPECT_TRUE(test::processEventsUntil([&] { return !session->isConnected(); }));
            c.giveUp(*store);
            EXPECT_TRUE(test::processEventsUntil([&] { return log->count() > 0 && isWaiting(log->last()); }))
                << "the session was not given up";
        });
        const pb::Envelope message =
            test::SessionServiceDouble::messageEvent(id, test::bobUIN, test::aliceUIN, QStringLiteral("wait"));
        service.session().push(message);
        // With 100 further messages, more events are waiting behind the first when the session is
        // given up. This is the case in which the loop goes on to take messages instead of waiting
        // for the delivery.
        for (int i = 1; i <= c.arrivingWith; ++i)
            service.session().push(test::SessionServiceDouble::messageEvent(
                id + QStringLiteral("-%1").arg(i), test::bobUIN, test::aliceUIN, QStringLiteral("with it")));
        ASSERT_TRUE(test::processEventsUntil([&] { return givenUp && isWaiting(store->state()); }));
        // The session is over and the delivery still open, so the mark must not have been written
        // merely because the session ended.
        EXPECT_TRUE(listedAsUnshown(path, id));

        // The delivery ends when no session is left. The mark has to be written nevertheless,
        // which shows that this write does not hang on the session that showed the message.
        delivery.finish();
        EXPECT_TRUE(test::processEventsUntil([&] { return !listedAsUnshown(path, id); }));

        clock.advanceTo(*clock.nextDeadline());
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return test::isConnection(store->state(), ConnectionState::Case::online); }));
        store->setAnnouncementsDelivered({});
        // Only a handled fence is asked for here; how many notifications the redelivery causes is
        // not the point.
        ASSERT_GE(notificationsFor(message), 0);
        EXPECT_EQ(shown.count(id), 1) << "shown again when delivered again";
        // On which connections it was acknowledged: the next one only.
        QList<int> acknowledgedOn;
        for (const test::RecordedEnvelope& acknowledgement : commands(pb::Envelope::kAcknowledgement)) {
            if (acknowledgement.envelope.acknowledgement().target_id() == id.toStdString())
                acknowledgedOn.append(acknowledgement.connection);
        }
        EXPECT_EQ(acknowledgedOn, QList<int>{service.session().connectionCount()});
        // Ends this round's store before signIn() builds the next one.
        test::endStore(store);
    }
}

TEST_F(StoreEventsTest, AMessageThatCannotBeStoredIsNotAcknowledgedAndTheSessionIsGivenUp)
{
    signIn();
    // The message is addressed to Carol while Alice is signed in, so the history refuses it. An
    // acknowledgement would let the server forget a message nobody has stored, so the session ends
    // without one.
    const pb::Envelope forSomeoneElse = test::SessionServiceDouble::messageEvent(
        QStringLiteral("srv-3"), test::bobUIN, carolUIN, QStringLiteral("not yours"));
    EXPECT_EQ(notificationsBeforeLoss(forSomeoneElse), 0);
    EXPECT_TRUE(commands(pb::Envelope::kAcknowledgement).isEmpty());
    EXPECT_EQ(storedDelivery(store->history()->databaseURL(), QStringLiteral("server_id"), QStringLiteral("srv-3")),
              std::nullopt);
}

// Messages the server sends back to back wait in the session's buffer together and are
// stored together; each is still stored before its own acknowledgement and told once.
TEST_F(StoreEventsTest, MessagesArrivingTogetherAreEachStoredBeforeTheirAcknowledgement)
{
    signIn();
    QList<quint64> reported;
    store->setOnIncomingMessage([&](quint64 peer) { reported.append(peer); });
    recordStoredDeliveryAtEachAcknowledgement();

    const auto fromBob = [](const char* id, const char* text) {
        return test::SessionServiceDouble::messageEvent(QString::fromLatin1(id), test::bobUIN, test::aliceUIN,
                                                        QString::fromLatin1(text));
    };
    pb::Envelope copy = test::SessionServiceDouble::messageEvent(QStringLiteral("srv-12"), test::aliceUIN,
                                                                 test::bobUIN, QStringLiteral("from my phone"));
    copy.mutable_message_event()->set_client_message_id("phone-2");
    // Five envelopes: srv-10 comes twice with srv-11 between, and the own copy srv-12 stands among
    // Bob's messages, so the run mixes new, repeated and sent messages.
    const QList<pb::Envelope> burst = {fromBob("srv-10", "one"), fromBob("srv-11", "two"), fromBob("srv-10", "one"),
                                       copy, fromBob("srv-13", "three")};

    log->clear();
    // All are pushed before the event loop runs again, so that they can gather in the buffer.
    for (const pb::Envelope& envelope : burst)
        service.session().push(envelope);
    service.session().push(sessionsEvent(QStringLiteral("fence")));
    ASSERT_TRUE(test::processEventsUntil([&] {
        return log->count() > 0 && !log->last().sessions.isEmpty() &&
               log->last().sessions.first().id == QStringLiteral("fence");
    }));
    // The fence's call is taken off, and five remain for five envelopes: storing them together
    // does not merge their notifications, and the duplicate has its own.
    EXPECT_EQ(log->count() - 1, burst.size());
    ASSERT_TRUE(test::waitForCommandsSentSoFar(*store, service.session()));

    QList<std::pair<int, std::string>> acknowledged;
    for (const test::RecordedEnvelope& acknowledgement : commands(pb::Envelope::kAcknowledgement))
        acknowledged.append({acknowledgement.envelope.acknowledgement().kind(),
                             acknowledgement.envelope.acknowledgement().target_id()});
    const QList<std::pair<int, std::string>> expected = {
        {pb::ACK_KIND_RECIPIENT_DELIVERED, "srv-10"}, {pb::ACK_KIND_RECIPIENT_DELIVERED, "srv-11"},
        {pb::ACK_KIND_RECIPIENT_DELIVERED, "srv-10"}, {pb::ACK_KIND_SENDER_SYNCED, "srv-12"},
        {pb::ACK_KIND_RECIPIENT_DELIVERED, "srv-13"}};
    // The acknowledgements follow the order of arrival, one for each envelope, so srv-10 appears
    // twice. Only the own copy has the other kind.
    EXPECT_EQ(acknowledged, expected);
    EXPECT_EQ(storedAtAcknowledgement,
              (QList<std::optional<QString>>{QStringLiteral("recipient_delivered"), QStringLiteral("recipient_delivered"),
                                             QStringLiteral("recipient_delivered"), QStringLiteral("server_accepted"),
                                             QStringLiteral("recipient_delivered")}));
    // Three announcements, for srv-10, srv-11 and srv-13, and four messages in the conversation:
    // the duplicate adds to neither, and the own copy only to the conversation.
    EXPECT_EQ(reported, (QList<quint64>{test::bobUIN, test::bobUIN, test::bobUIN}));
    EXPECT_EQ(store->state().conversations.messages(test::bobUIN).size(), 4);
}

// Those before it are stored, shown and acknowledged; it and those after it are not.
TEST_F(StoreEventsTest, AMessageThatCannotBeStoredEndsTheMessagesArrivingWithIt)
{
    signIn();
    // The middle one is addressed to Carol and cannot be stored for Alice. The third would be fine
    // by itself, which shows that the run stops at the failure and does not skip over it.
    const QList<pb::Envelope> burst = {
        test::SessionServiceDouble::messageEvent(QStringLiteral("srv-20"), test::bobUIN, test::aliceUIN,
                                                 QStringLiteral("fine")),
        test::SessionServiceDouble::messageEvent(QStringLiteral("srv-21"), test::bobUIN, carolUIN,
                                                 QStringLiteral("not yours")),
        test::SessionServiceDouble::messageEvent(QStringLiteral("srv-22"), test::bobUIN, test::aliceUIN,
                                                 QStringLiteral("after it")),
    };
    log->clear();
    for (const pb::Envelope& envelope : burst)
        service.session().push(envelope);
    ASSERT_TRUE(test::processEventsUntil([&] { return log->count() > 0 && isWaiting(log->last()); }));
    // One call for srv-20, then the one for the waiting state, which is taken off.
    EXPECT_EQ(log->count() - 1, 1);
    // What the store sent before it gave up arrives before the end of the connection.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));

    const QList<test::RecordedEnvelope> acknowledgements = commands(pb::Envelope::kAcknowledgement);
    ASSERT_EQ(acknowledgements.size(), 1);
    EXPECT_EQ(acknowledgements.first().envelope.acknowledgement().target_id(), "srv-20");
    const QString path = store->history()->databaseURL();
    EXPECT_EQ(storedDelivery(path, QStringLiteral("server_id"), QStringLiteral("srv-20")),
              QStringLiteral("recipient_delivered"));
    // The third message was not stored either. With no acknowledgement for it, the server still
    // has it to deliver on the next session.
    EXPECT_EQ(storedDelivery(path, QStringLiteral("server_id"), QStringLiteral("srv-21")), std::nullopt);
    EXPECT_EQ(storedDelivery(path, QStringLiteral("server_id"), QStringLiteral("srv-22")), std::nullopt);
    const MessageList& shown = store->state().conversations.messages(test::bobUIN);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).serverID, QStringLiteral("srv-20"));
}

// Signing out while the first of several messages is being shown: those after it, even if
// already stored with it, are neither shown nor acknowledged by the session that is gone.
TEST_F(StoreEventsTest, SigningOutDuringAMessageLeavesTheMessagesAfterItUnacknowledged)
{
    signIn();
    store->setOnIncomingMessage([&](quint64) {
        // Signs out only while an account is active, so the handler cannot start a second sign-out
        // if it is called again.
        if (store->state().activeUIN)
            store->signOut();
    });
    for (const char* id : {"srv-30", "srv-31", "srv-32"})
        service.session().push(test::SessionServiceDouble::messageEvent(QString::fromLatin1(id), test::bobUIN,
                                                                        test::aliceUIN, QStringLiteral("hello")));
    // The session ends with the sign-out; the double sees the connection close, and the
    // sign-out runs to its last step with nothing left waiting.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
    // Clearing the active account in the registry is the sign-out's last step. Waiting for it
    // makes sure that the checks below do not run in the middle of it.
    ASSERT_TRUE(test::processEventsUntil([&] { return !test::await(AccountRegistry().load()).activeUIN; }));
    // No timer may be left over, neither a reconnect nor the wait for the desktop.
    EXPECT_FALSE(clock.nextDeadline());

    // The loop accepts no acknowledgement at all, since the session may be gone before the first
    // message's own is sent. What it rules out is one for srv-31 or srv-32.
    for (const test::RecordedEnvelope& acknowledgement : commands(pb::Envelope::kAcknowledgement))
        EXPECT_EQ(acknowledgement.envelope.acknowledgement().target_id(), "srv-30");
    EXPECT_FALSE(store->state().activeUIN.has_value());
    EXPECT_TRUE(store->state().conversations.messages(test::bobUIN).isEmpty());
}

// A burst of messages from Bob.
class StoreBurstTest : public StoreEventsTest {
protected:
    // Unread messages are counted on the contact, so Bob has to be in the list before a count can
    // be read. The arrival of this list is also what makes a new session announce stored messages
    // that were never shown.
    static pb::Envelope bobAsContact()
    {
        pb::Envelope envelope = versionOne();
        pb::Contact* bob = envelope.mutable_contact_list_event()->add_contacts();
        bob->set_uin(test::bobUIN);
        bob->set_display_name("Bob");
        bob->set_presence(pb::PRESENCE_STATUS_ONLINE);
        return envelope;
    }

    void pushBurst(const QStringList& ids)
    {
        for (qsizetype index = 0; index < ids.size(); ++index) {
            pb::Envelope message =
                test::SessionServiceDouble::messageEvent(ids[index], test::bobUIN, test::aliceUIN, QStringLiteral("hi"));
            // Each message is one millisecond later than the one before, so the conversation keeps
            // the order of the ids and its last message is the one being shown.
            message.mutable_message_event()->set_server_unix_milliseconds(1700000000000 + index);
            service.session().push(message);
        }
    }

    // Gives -1 when Bob is not among the contacts, so a missing contact is not taken for one with
    // nothing unread.
    qint64 bobsUnreadCount() const
    {
        for (const Contact& contact : store->state().contacts) {
            if (contact.uin == test::bobUIN)
                return contact.unreadCount;
        }
        return -1;
    }

    // Signs out while the first message of the burst is shown: the others are stored and
    // were never shown. Keeps the server ids of the messages shown in `notified`.
    void signOutWhileTheFirstIsShown(const QStringList& burst, QStringList& notified)
    {
        // The handler stays in place after this function returns and goes on writing to the
        // caller's list, so that list has to live until the handler is replaced or the store ends.
        store->setOnIncomingMessage([this, &notified](quint64 peer) {
            notified.append(*store->state().conversations.messages(peer).last().serverID);
            // The size is 1 only at the first announcement, so those that follow a later sign-in
            // are recorded without signing out again.
            if (notified.size() == 1)
                store->signOut();
        });
        pushBurst(burst);
        // Both waits are needed: the connection closes before the sign-out has finished its last
        // step, and a new sign-in should not overlap with it.
        ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
        ASSERT_TRUE(test::processEventsUntil([&] { return !test::await(AccountRegistry().load()).activeUIN; }));
    }

    void signInAgain()
    {
        // Uses the same store, so the handler and the log set before stay in effect. That makes it
        // possible to see whether the new session announces something a second time.
        const test::CompletionProbe<void> probe;
        store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
        ASSERT_TRUE(
            test::processEventsUntil([&] { return test::isConnection(store->state(), ConnectionState::Case::online); }));
        ASSERT_TRUE(test::waitForCommandsSentSoFar(*store, service.session()));
    }
};

// Opening the conversation shows its stored messages, those never shown before among them:
// the user has seen them, so the server's next delivery of them is not news.
TEST_F(StoreBurstTest, MessagesSeenInAnOpenedConversationAreNotAnnouncedWhenDeliveredAgain)
{
    signIn();
    const QStringList burst = {QStringLiteral("srv-opened-1"), QStringLiteral("srv-opened-2"),
                               QStringLiteral("srv-opened-3")};
    QStringList notified;
    signOutWhileTheFirstIsShown(burst, notified);
    signInAgain();

    // Picks the burst's messages out of the conversation in the order shown. A received message
    // has the server's id as its own, so the ids can be compared directly.
    const auto shownInConversation = [&] {
        QStringList shown;
        for (const ChatMessage& message : store->state().conversations.messages(test::bobUIN)) {
            if (burst.contains(message.id))
                shown.append(message.id);
        }
        return shown;
    };
    // No contact list has come on this session, so the two messages never shown have not been
    // announced. Opening the conversation is the only thing that brings them up.
    store->openConversation(test::bobUIN);
    ASSERT_TRUE(test::processEventsUntil([&] { return shownInConversation() == burst; }));
    pushBurst(burst);
    // The fence is behind the burst, so the redelivery has been handled before the counts are
    // read.
    ASSERT_GE(notificationsFor(sessionsEvent(QStringLiteral("after-redelivery"))), 0) << "the burst was not handled";

    // Still only the first, which was announced before the sign-out. The other two were seen in
    // the conversation, and the history lists none as unannounced.
    EXPECT_EQ(notified, QStringList{burst.first()});
    EXPECT_EQ(shownInConversation(), burst);
    EXPECT_TRUE(test::await(store->history()->unannouncedMessages()).isEmpty());
}

// Messages left stored but never shown by a handling that ended early are shown, counted
// and told once the next session's contact list is there, whether or not the server
// delivers them again.
TEST_F(StoreBurstTest, MessagesNeverShownAreAnnouncedWhenTheNextSessionsContactListArrives)
{
    signIn();
    const QStringList burst = {QStringLiteral("srv-listed-1"), QStringLiteral("srv-listed-2"),
                               QStringLiteral("srv-listed-3")};
    QStringList notified;
    signOutWhileTheFirstIsShown(burst, notified);
    signInAgain();

    // Nothing is delivered again in this test, so the two messages can only come from the history.
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return notified.size() == burst.size(); }));
    EXPECT_EQ(notified, burst);
    // Two and not three: the first was shown and counted before the sign-out, which emptied the
    // state with its counts.
    EXPECT_EQ(bobsUnreadCount(), 2);
    EXPECT_TRUE(test::await(store->history()->unannouncedMessages()).isEmpty());
    // A later contact list does not show them again.
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    EXPECT_EQ(notified, burst);
}

// How the handling of a burst ends at its first message.
enum class BurstEnding { signOut, connectionLost };

class StoreBurstCutShortTest : public StoreBurstTest, public ::testing::WithParamInterface<BurstEnding> {};

// Messages that arrive together are stored together before the first is shown. When the
// handling ends at the first one, the server delivers the burst again: the messages the
// user never saw are shown, counted and notified then, and none of them twice.
TEST_P(StoreBurstCutShortTest, EveryMessageIsShownCountedAndNotifiedOnceAfterTheRedelivery)
{
    signIn();
    const bool signsOut = GetParam() == BurstEnding::signOut;
    // Each ending has ids of its own, so neither run can meet messages the other has stored.
    const QString prefix = signsOut ? QStringLiteral("srv-cut-out-") : QStringLiteral("srv-cut-lost-");
    const QStringList burst = {prefix + u'1', prefix + u'2', prefix + u'3'};
    ASSERT_EQ(notificationsFor(bobAsContact()), 1);

    QStringList notified;
    bool interrupted = false;
    store->setOnIncomingMessage([&](quint64 peer) {
        notified.append(*store->state().conversations.messages(peer).last().serverID);
        // Only the first announcement interrupts. Those after the redelivery fall through here and
        // are just recorded.
        if (std::exchange(interrupted, true))
            return;
        if (signsOut) {
            store->signOut();
            return;
        }
        // The connection drops while the first message is shown: its acknowledgement can no
        // longer go out.
        const std::shared_ptr<SessionController> session = store->session();
        service.session().dropConnection();
        // Returning earlier could let the acknowledgement be sent on a connection the store still
        // takes for open, and the first message would then not be left to the redelivery.
        EXPECT_TRUE(test::processEventsUntil([&] { return !session->isConnected(); }));
    });
    pushBurst(burst);

    // Each ending has its own way back online: a completed sign-out followed by a new sign-in, or
    // the reconnect once the clock reaches its deadline.
    if (signsOut) {
        ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
        ASSERT_TRUE(test::processEventsUntil([&] { return !test::await(AccountRegistry().load()).activeUIN; }));
        const test::CompletionProbe<void> probe;
        store->signIn(test::aliceEmail, test::alicePassword, probe.completion());
        ASSERT_TRUE(probe.wait().succeeded());
    } else {
        ASSERT_TRUE(test::processEventsUntil([&] { return isWaiting(store->state()); }));
        clock.advanceTo(*clock.nextDeadline());
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return test::isConnection(store->state(), ConnectionState::Case::online); }));
    ASSERT_TRUE(test::waitForCommandsSentSoFar(*store, service.session()));
    // The number of the connection now in use. It separates acknowledgements for the redelivery
    // from one that may have been sent before the interruption.
    const int redelivery = service.session().connectionCount();
    // The sign-out emptied the contacts, so Bob must be listed again, and with this list the two
    // messages never shown are announced. After a lost connection Bob is still there and the two
    // wait for the redelivery.
    if (signsOut) {
        ASSERT_GE(notificationsFor(bobAsContact()), 1);
    }

    pushBurst(burst);
    // A fence after the burst: handled once every message of it is.
    ASSERT_GE(notificationsFor(sessionsEvent(QStringLiteral("after-redelivery"))), 0) << "the burst was not handled";

    // The same list for both endings: three announcements in order, whether the last two came from
    // the history or from the server.
    EXPECT_EQ(notified, burst);
    // Each in the state once; after a sign-out the two never shown enter it when the new
    // session's contact list arrives, before the redelivery brings the first back.
    QStringList shown;
    for (const ChatMessage& message : store->state().conversations.messages(test::bobUIN))
        shown.append(message.serverID.value_or(QString()));
    // The order in the state depends on how the messages came back, so the ids are sorted. The
    // burst is already in ascending order.
    shown.sort();
    EXPECT_EQ(shown, burst);
    // The first was counted before the sign-out emptied the state; after it, only the two
    // the user had not seen.
    EXPECT_EQ(bobsUnreadCount(), signsOut ? 2 : 3);
    QStringList acknowledged;
    for (const test::RecordedEnvelope& acknowledgement : commands(pb::Envelope::kAcknowledgement)) {
        if (acknowledgement.connection == redelivery)
            acknowledged.append(QString::fromStdString(acknowledgement.envelope.acknowledgement().target_id()));
    }
    // All three are acknowledged again, also those that were not shown again. Otherwise the server
    // would keep delivering them.
    EXPECT_EQ(acknowledged, burst);
}

INSTANTIATE_TEST_SUITE_P(Endings, StoreBurstCutShortTest,
                         ::testing::Values(BurstEnding::signOut, BurstEnding::connectionLost),
                         [](const auto& info) {
                             return std::string(info.param == BurstEnding::signOut ? "SignOut" : "ConnectionLost");
                         });

// The desktop takes longer than it is given: the burst is acknowledged while the history still
// waits to write that it was shown. Neither the next session's list of what was never shown
// nor the server delivering the burst again shows it a second time meanwhile.
TEST_F(StoreBurstTest, MessagesWaitingForTheDesktopAreNotShownAgainByTheNextSession)
{
    signIn();
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    const QString path = store->history()->databaseURL();
    const QStringList burst = {QStringLiteral("srv-waiting-1"), QStringLiteral("srv-waiting-2")};
    QPromise<void> delivery;
    // Started but not finished, this promise plays a desktop that has not yet answered.
    delivery.start();
    store->setAnnouncementsDelivered([&] { return delivery.future(); });
    QStringList notified;
    store->setOnIncomingMessage(
        [&](quint64 peer) { notified.append(*store->state().conversations.messages(peer).last().serverID); });
    pushBurst(burst);
    ASSERT_TRUE(test::processEventsUntil([&] { return notified.size() == burst.size(); }));
    // The patience is used up, so the acknowledgements go out although nothing has been written as
    // shown.
    clock.advance(ApplicationStore::deliveryPatience);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return commands(pb::Envelope::kAcknowledgement).size() == burst.size(); }));
    // What comes next raises nothing that waits.
    store->setAnnouncementsDelivered({});

    service.session().dropConnection();
    ASSERT_TRUE(test::processEventsUntil([&] { return isWaiting(store->state()); }));
    clock.advanceTo(*clock.nextDeadline());
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return test::isConnection(store->state(), ConnectionState::Case::online); }));
    // The contact list is when messages listed as unshown are announced. These two are still
    // listed in the file, so the store has to know by itself that they were already shown and only
    // wait for the desktop.
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    pushBurst(burst);
    ASSERT_GE(notificationsFor(sessionsEvent(QStringLiteral("after-redelivery"))), 0) << "the burst was not handled";
    EXPECT_EQ(notified, burst);
    // Neither the new session nor the redelivery may settle the mark. Only the end of the delivery
    // does, even though the session that showed the messages is gone by then.
    EXPECT_TRUE(listedAsUnshown(path, burst.first()));

    delivery.finish();
    EXPECT_TRUE(test::processEventsUntil([&] { return !listedAsUnshown(path, burst.last()); }));
}

// Messages keep arriving while the desktop takes longer than it is given. A run that has
// waited that long is acknowledged with the transaction of a run stored after it, but that
// transaction must not write it as shown: its notifications have not reached the desktop, and
// a program that ended now would never show it again.
TEST_F(StoreBurstTest, MessagesArrivingPastTheDesktopsPatienceAreWrittenAsShownOnlyOnceNotified)
{
    signIn();
    const QString path = store->history()->databaseURL();
    // All three runs wait for this one promise, so none of them counts as delivered until it
    // finishes.
    QPromise<void> desktop;
    desktop.start();
    store->setAnnouncementsDelivered([&] { return desktop.future(); });
    // Each run is in the session's buffer before the one before it has been shown, so the
    // loop takes it at once instead of settling with the desktop. The first run has waited as
    // long as the desktop is given when the third is taken; the second has not.
    const QStringList first = {QStringLiteral("srv-slow-1")};
    const QStringList second = {QStringLiteral("srv-slow-2"), QStringLiteral("srv-slow-3")};
    const QStringList third = {QStringLiteral("srv-slow-4")};
    const QStringList all = first + second + third;
    // Later runs later in time: each message shown is the conversation's last.
    qint64 sent = 0;
    // The counter runs on over all the calls, so a later run also has later times, and not only
    // the messages within one run.
    const auto push = [&](const QStringList& run) {
        for (const QString& id : run) {
            pb::Envelope message =
                test::SessionServiceDouble::messageEvent(id, test::bobUIN, test::aliceUIN, QStringLiteral("hi"));
            message.mutable_message_event()->set_server_unix_milliseconds(1700000000000 + sent++);
            service.session().push(message);
        }
    };
    // Called from the handler, while the store is still busy with the run before. The new messages
    // therefore stay in the buffer, and the wait ends once it holds exactly them: two for the
    // second run, one for the third.
    const auto pushBuffered = [&](const QStringList& run) {
        push(run);
        const std::shared_ptr<SessionController> session = store->session();
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return session->events().bufferedCount() == std::size_t(run.size()); }));
    };
    QStringList notified;
    store->setOnIncomingMessage([&](quint64 peer) {
        notified.append(*store->state().conversations.messages(peer).last().serverID);
        // The steps interlock. While srv-slow-1 is shown, the second run is buffered; while
        // srv-slow-2 is shown, the clock moves by the whole patience and the third run is
        // buffered. When that is taken, the first run has used up its time and the second, shown
        // only now, has not.
        if (notified.last() == first.first()) {
            pushBuffered(second);
        } else if (notified.last() == second.first()) {
            clock.advance(ApplicationStore::deliveryPatience);
            pushBuffered(third);
        }
    });
    const auto acknowledged = [&] {
        QStringList targets;
        for (const test::RecordedEnvelope& acknowledgement : commands(pb::Envelope::kAcknowledgement))
            targets.append(QString::fromStdString(acknowledgement.envelope.acknowledgement().target_id()));
        return targets;
    };

    push(first);
    // All four messages have been shown, but only srv-slow-1 is acknowledged. Nothing else moves
    // the clock, so the other runs stay held until the promise finishes.
    ASSERT_TRUE(test::processEventsUntil([&] { return notified == all && acknowledged() == first; }))
        << "the first run was not acknowledged with the third";
    // The first run's acknowledgement is out and it must still be listed. Its mark may not slip
    // into the transaction that stores the third run.
    for (const QString& id : all)
        EXPECT_TRUE(listedAsUnshown(path, id)) << id.toStdString() << ": written as shown before its notification";

    // With the delivery done, the remaining acknowledgements follow in order and every mark is
    // written.
    desktop.finish();
    EXPECT_TRUE(test::processEventsUntil([&] { return acknowledged() == all; }));
    EXPECT_TRUE(test::processEventsUntil([&] {
        return std::none_of(all.cbegin(), all.cend(), [&](const QString& id) { return listedAsUnshown(path, id); });
    }));
}

// How the account whose burst waits for the desktop ends, and whether the desktop then has
// the notifications before the program ends.
struct AccountEndCase {
    // Becomes the test's name and part of the message ids, so it has to be unique among the cases.
    const char* name;
    bool switches; // else signs out
    // When false, the promise is destroyed unfinished, which stands for a program that ends before
    // the desktop has answered.
    bool delivered;
};

// GoogleTest finds this function by its name and prints the case with it. Without it a failure
// would show the bytes of the struct.
void PrintTo(const AccountEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoreAccountEndedWhileTheDesktopWaitsTest : public StoreBurstTest,
                                                  public ::testing::WithParamInterface<AccountEndCase> {};

// The server has had the burst acknowledged (the desktop took longer than it is given) when
// the account ends. The history let go of writes that the messages were shown once their
// notifications reach the desktop; if the program ends first, they stay listed and are shown
// once more, and only once, when the account is next signed in.
TEST_P(StoreAccountEndedWhileTheDesktopWaitsTest, WhatNeverReachedTheDesktopIsShownAtTheNextSignIn)
{
    const AccountEndCase& c = GetParam();
    service.addAccount(test::bobEmail, test::bobPassword, test::bobUIN, QStringLiteral("Bob"), test::bobToken);
    signIn();
    // Switching needs a saved token, so Bob signs in once before the switch back to Alice. From
    // here both variants continue with Alice online.
    if (c.switches) {
        // Bob saved with his token, to be switched to.
        const test::CompletionProbe<void> bob;
        store->signIn(test::bobEmail, test::bobPassword, bob.completion());
        ASSERT_TRUE(bob.wait().succeeded());
        const test::CompletionProbe<void> alice;
        store->switchAccount(test::aliceUIN, alice.completion());
        ASSERT_TRUE(alice.wait().succeeded());
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return test::isConnection(store->state(), ConnectionState::Case::online); }));
    }
    // Taken while Alice's history is open. After the sign-out or the switch, the store can no
    // longer give this path, but the file is still read through it.
    const QString path = store->history()->databaseURL();
    const QString prefix = QStringLiteral("srv-ended-%1-").arg(QString::fromLatin1(c.name));
    const QStringList burst = {prefix + u'1', prefix + u'2', prefix + u'3'};
    // Counts how many of the burst are still listed as unshown, from 3 before the delivery down to
    // 0 once all marks are written.
    const auto listed = [&] {
        return std::count_if(burst.cbegin(), burst.cend(), [&](const QString& id) { return listedAsUnshown(path, id); });
    };

    // Held in an optional so that the test can destroy it at a chosen moment. Destroying a
    // QPromise that has not finished cancels its future.
    std::optional<QPromise<void>> delivery(std::in_place);
    delivery->start();
    store->setAnnouncementsDelivered([&] { return delivery->future(); });
    QStringList notified;
    store->setOnIncomingMessage(
        [&](quint64 peer) { notified.append(*store->state().conversations.messages(peer).last().serverID); });
    pushBurst(burst);
    ASSERT_TRUE(test::processEventsUntil([&] { return notified.size() == burst.size(); }));
    clock.advance(ApplicationStore::deliveryPatience);
    ASSERT_TRUE(test::processEventsUntil([&] {
        // The acknowledgements have to be out before the account ends, so that the server has no
        // reason to deliver the burst again and only the list in the file can bring it back.
        return commands(pb::Envelope::kAcknowledgement).size() >= burst.size();
    })) << "acknowledged once the desktop had its time";
    EXPECT_EQ(listed(), burst.size());

    if (c.switches) {
        const test::CompletionProbe<void> bob;
        store->switchAccount(test::bobUIN, bob.completion());
        ASSERT_TRUE(bob.wait().succeeded());
    } else {
        store->signOut();
        ASSERT_TRUE(test::processEventsUntil([&] { return service.session().lastClosed().has_value(); }));
    }
    // The function set before reaches into the optional, which may be emptied below, so it must be
    // gone from the store by then.
    store->setAnnouncementsDelivered({});
    // Time in which a wrong write could still happen. The end of the account by itself must not
    // settle the marks.
    test::processEventsFor(100);
    EXPECT_EQ(listed(), burst.size()) << "written as shown before the desktop had the notifications";

    if (c.delivered)
        delivery->finish();
    else
        delivery.reset(); // the program ends first: cancelled
    // After a delivery the count falls from 3 to 0, although the account is no longer active.
    // After a cancelled one it stays at 3, and the check after endStore() makes sure that closing
    // the store does not write the marks either.
    EXPECT_TRUE(test::processEventsUntil([&] { return listed() == (c.delivered ? 0 : burst.size()); }));
    test::endStore(store);
    EXPECT_EQ(listed(), c.delivered ? 0 : burst.size());

    notified.clear();
    // Builds a new store, so nothing remembered in memory can keep the messages from being shown
    // again. The handler can be set after it, because they are announced only with the contact
    // list.
    signIn();
    store->setOnIncomingMessage(
        [&](quint64 peer) { notified.append(*store->state().conversations.messages(peer).last().serverID); });
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    if (!c.delivered) {
        ASSERT_TRUE(test::processEventsUntil([&] { return notified.size() == burst.size(); }));
    }
    // A second contact list would announce the burst once more if the first had not settled it.
    // When it had been delivered, neither list may announce anything.
    ASSERT_GE(notificationsFor(bobAsContact()), 1);
    EXPECT_EQ(notified, c.delivered ? QStringList{} : burst);
    // The new showing waits for no delivery, so the marks are written and the next sign-in would
    // find nothing to announce.
    EXPECT_TRUE(test::processEventsUntil([&] { return listed() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Endings, StoreAccountEndedWhileTheDesktopWaitsTest,
                         ::testing::Values(AccountEndCase{"SignedOutThenDelivered", false, true},
                                           AccountEndCase{"SignedOutThenTheProgramEnds", false, false},
                                           AccountEndCase{"SwitchedThenDelivered", true, true},
                                           AccountEndCase{"SwitchedThenTheProgramEnds", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// How one envelope is told to the observers: at most once, never on the loss path.
struct NotificationCase {
    const char* name;
    // A function and not an envelope, so that it is built when the test runs.
    std::function<pb::Envelope()> envelope;
    qsizetype notifications; // -1: the session is given up
};

class StoreNotificationTest : public StoreEventsTest, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(StoreNotificationTest, AnEnvelopeTellsTheObserversAtMostOnce)
{
    signIn();
    const NotificationCase& row = GetParam();
    // The two helpers are not interchangeable: with the session given up no fence would be
    // handled, and without a loss no waiting state would come.
    if (row.notifications < 0)
        EXPECT_EQ(notificationsBeforeLoss(row.envelope()), 0);
    else
        EXPECT_EQ(notificationsFor(row.envelope()), row.notifications);
}

// Ordinary events, failures that name a request nobody made, and results for the account each tell
// the observers once. The block list with 99999 is the one row that ends the session: the number
// is out of range, so the list is refused and only the waiting state is reported.
INSTANTIATE_TEST_SUITE_P(
    Events, StoreNotificationTest,
    ::testing::Values(
        NotificationCase{"Heartbeat",
                         [] {
                             pb::Envelope envelope = versionOne();
                             envelope.mutable_heartbeat()->set_unix_milliseconds(1700000000000);
                             return envelope;
                         },
                         1},
        NotificationCase{"Presence",
                         [] { return test::SessionServiceDouble::presenceEvent(test::bobUIN, pb::PRESENCE_STATUS_AWAY); },
                         1},
        NotificationCase{"OtherSessionRevoked", [] { return revokedEvent(QStringLiteral("other"), false); }, 1},
        NotificationCase{"BlockListOutOfRange", [] { return blockListEvent(99999); }, -1},
        NotificationCase{"RetryableFailure",
                         [] { return failureEvent(QStringLiteral("busy"), true, QStringLiteral("r-1")); }, 1},
        NotificationCase{"LastingFailure",
                         [] { return failureEvent(QStringLiteral("quota"), false, QStringLiteral("r-1")); }, 1},
        NotificationCase{"ProfileUpdated",
                         [] {
                             pb::Envelope envelope = versionOne();
                             envelope.mutable_profile_update_result()->set_revision(4);
                             return envelope;
                         },
                         1},
        NotificationCase{"AuthorizationResult",
                         [] {
                             pb::Envelope envelope = versionOne();
                             pb::ContactAuthorizationResult* result = envelope.mutable_contact_authorization_result();
                             result->set_authorization_request_id("auth-1");
                             result->set_contact_uin(test::bobUIN);
                             result->set_contact_display_name("Bob");
                             result->set_accepted(true);
                             return envelope;
                         },
                         1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreEventsTest, AnAuthorizationResultIsAcknowledgedAsProcessedBeforeTheObserversHear)
{
    signIn();
    // The result is pushed without a display name and without acceptance; it has to be
    // acknowledged all the same.
    pb::Envelope envelope = versionOne();
    envelope.mutable_contact_authorization_result()->set_authorization_request_id("auth-1");
    envelope.mutable_contact_authorization_result()->set_contact_uin(test::bobUIN);
    qsizetype acknowledgedBeforeNotification = -1;
    log->setHook([&](const ApplicationState&) {
        if (acknowledgedBeforeNotification < 0)
            acknowledgedBeforeNotification = commands(pb::Envelope::kAcknowledgement).size();
    });
    EXPECT_EQ(notificationsFor(envelope), 1);
    const QList<test::RecordedEnvelope> acknowledgements = commands(pb::Envelope::kAcknowledgement);
    ASSERT_EQ(acknowledgements.size(), 1);
    // The kind is that of a processed event, not of a delivered message, and the target is the id
    // of the authorization request.
    EXPECT_EQ(acknowledgements.first().envelope.acknowledgement().kind(), pb::ACK_KIND_EVENT_PROCESSED);
    EXPECT_EQ(acknowledgements.first().envelope.acknowledgement().target_id(), "auth-1");
}

TEST_F(StoreEventsTest, AFailureCodeThatEndsTheSignInForgetsTheAccountWithoutReconnecting)
{
    // Three ways for the server to end a sign-in. The retry flag does not matter:
    // authentication_required is sent as retryable and still forgets the account.
    for (const auto& [name, envelope] :
         {std::pair{"authentication_failed", failureEvent(QStringLiteral("authentication_failed"), false, {})},
          std::pair{"authentication_required", failureEvent(QStringLiteral("authentication_required"), true, {})},
          std::pair{"current session revoked", revokedEvent(QStringLiteral("this"), true)}}) {
        SCOPED_TRACE(name);
        signIn();
        const test::CompletionProbe<void> appearance;
        // A change left pending shows that the sign-out caused by the server also settles waiting
        // work and does not leave its caller without an answer.
        StoreTestAccess::addPendingAppearanceUpdate(*store, QStringLiteral("mutation-1"),
                                                    {test::aliceUIN, store->sessionGeneration(), appearance.completion()});
        log->clear();
        service.session().push(envelope);
        ASSERT_TRUE(test::processEventsUntil([&] { return store->state().connection.kind() == ConnectionState::Case::signedOut; }));
        // Everything that is forgotten costs the observers a single call, with the final state.
        EXPECT_EQ(log->count(), 1);
        EXPECT_FALSE(store->state().activeUIN);
        EXPECT_FALSE(store->session());
        EXPECT_FALSE(store->history());
        EXPECT_FALSE(store->reconnectAllowed());
        EXPECT_TRUE(appearance.wait().errorAs<ClientModeError>());
        // The state is signed out before the saved data is cleared, so the registry is waited for
        // before the keychain is read.
        ASSERT_TRUE(test::processEventsUntil([&] { return !test::await(AccountRegistry().load()).activeUIN; }));
        // A separate keychain object on the same service reads what is really saved. A token left
        // here would allow a sign-in the server has already refused.
        KeychainSessionStore keychain(keychainService);
        EXPECT_FALSE(test::await(keychain.token(test::aliceUIN)));
        // No deadline means that no reconnect is waiting for an account that is gone.
        EXPECT_FALSE(clock.nextDeadline());
        test::endStore(store);
    }
}

TEST_F(StoreEventsTest, UnsupportedProtocolKeepsTheAccountSignedInAndStopsReconnecting)
{
    signIn();
    log->clear();
    service.session().push(failureEvent(QStringLiteral("unsupported_protocol"), false, {}));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return store->state().connection.kind() == ConnectionState::Case::updateRequired; }));
    // The server's own text is carried in the connection state, so the user can be shown the
    // reason.
    EXPECT_EQ(store->state().connection, ConnectionState::updateRequired(QStringLiteral("Server says no.")));
    EXPECT_EQ(log->count(), 1);
    // The account and its history stay, so messages can still be read, while the session is gone.
    // Signing out would be wrong here, because the server did not refuse the account.
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_TRUE(store->history());
    EXPECT_FALSE(store->session());
    EXPECT_FALSE(store->reconnectAllowed());
    // The closed session's heartbeat lets go of its timer once its cancelled wait resumes,
    // on a later turn of the event loop; no reconnect may be waiting behind it.
    EXPECT_TRUE(test::processEventsUntil([&] { return !clock.nextDeadline(); }));
    KeychainSessionStore keychain(keychainService);
    // The token is kept as well, unlike after a failed authentication, so the account can sign in
    // again later without a password.
    EXPECT_EQ(test::await(keychain.token(test::aliceUIN)), test::aliceToken);
}

TEST_F(StoreEventsTest, AMessageIDConflictFailsOnlyItsMessage)
{
    signIn();
    // Two messages are queued so that one can show what the failure must not touch. The request id
    // "x" is the local id of the first.
    queueInStore(queuedText(QStringLiteral("x"), QStringLiteral("one"), 10));
    queueInStore(queuedText(QStringLiteral("y"), QStringLiteral("two"), 11));
    EXPECT_EQ(notificationsFor(failureEvent(QStringLiteral("message_id_conflict"), false, QStringLiteral("x"))), 1);
    EXPECT_EQ(stateDelivery(QStringLiteral("x")), DeliveryState::permanentlyFailed);
    EXPECT_EQ(stateDelivery(QStringLiteral("y")), DeliveryState::queued);
    const QString path = store->history()->databaseURL();
    // The failure is written to the file too. If it were only in the state, the next greeting
    // would find the message queued and send it again.
    EXPECT_EQ(storedDelivery(path, QStringLiteral("local_id"), QStringLiteral("x")), "permanently_failed");
    EXPECT_EQ(storedDelivery(path, QStringLiteral("local_id"), QStringLiteral("y")), "queued");
    EXPECT_TRUE(store->session());
}

TEST_F(StoreEventsTest, AFailureOnlyReachesTheTransferWhoseRequestItNames)
{
    enum class Taker { upload, download, nobody };
    const struct {
        const char* requestID;
        // Who has to receive the failure. For nobody, both transfers must stay pending.
        Taker taker;
    } rows[] = {
        {"m-1", Taker::upload},
        {"1:4096", Taker::upload},
        {"attachment-commit:1", Taker::upload},
        {"attachment-fetch:a:0", Taker::download},
        // Ids that merely contain a short server id or attachment id belong to others.
        {"m-10", Taker::nobody},
        {"11:0", Taker::nobody},
        {"attachment-commit:12", Taker::nobody},
        {"attachment-fetch:ab:0", Taker::nobody},
        {"a", Taker::nobody},
    };
    signIn();
    // The upload is known by its message id m-1 and by its server attachment id 1, the download by
    // its attachment id a. So "1:4096" and "attachment-commit:1" belong to the upload, while
    // "11:0" and "attachment-commit:12" only begin alike. A bare "a" is no request of the download
    // either; its requests have the form "attachment-fetch:a:0".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requestID);
        const test::CompletionProbe<void> upload;
        const test::CompletionProbe<AttachmentDownload> download;
        PendingAttachmentUpload pendingUpload;
        pendingUpload.clientMessageID = QStringLiteral("m-1");
        pendingUpload.ownerUIN = test::aliceUIN;
        pendingUpload.generation = store->sessionGeneration();
        pendingUpload.serverAttachmentID = QStringLiteral("1");
        pendingUpload.completion = upload.completion();
        StoreTestAccess::addPendingUpload(*store, pendingUpload);
        PendingAttachmentDownload pendingDownload;
        pendingDownload.ownerUIN = test::aliceUIN;
        pendingDownload.generation = store->sessionGeneration();
        pendingDownload.completion = download.completion();
        StoreTestAccess::addPendingDownload(*store, QStringLiteral("a"), pendingDownload);

        // The return value is not needed. The call is used for its fence, after which the failure
        // has been handled.
        notificationsFor(failureEvent(QStringLiteral("refused"), true, QString::fromLatin1(row.requestID)));
        // Both probes are checked in each row, so a failure that reached the wrong transfer, or
        // both, is noticed.
        EXPECT_EQ(upload.done(), row.taker == Taker::upload);
        EXPECT_EQ(download.done(), row.taker == Taker::download);
        if (upload.done()) {
            EXPECT_EQ(upload.wait().errorAs<ProtocolFailure>()->code, QStringLiteral("refused"));
        }
        if (download.done()) {
            EXPECT_EQ(download.wait().errorAs<ProtocolFailure>()->code, QStringLiteral("refused"));
        }
        EXPECT_TRUE(store->session());
        // Removes what the row left pending before its probes go out of scope, and lets the next
        // row add transfers under the same ids.
        StoreTestAccess::clearPendingTransfers(*store);
    }
}

TEST_F(StoreEventsTest, APrivacyChangeEndsWithTheConfirmationOrTheFailureThatNamesIt)
{
    signIn();
    const test::CompletionProbe<ServerPrivacy> confirmed;
    StoreTestAccess::setPrivacyRequest(*store, {QStringLiteral("privacy-1"), store->sessionGeneration(),
                                                confirmed.completion()});
    pb::Envelope update = versionOne();
    update.mutable_server_preferences_update_result()->mutable_preferences()->set_revision(2);
    // An update that names another request is still an event the observers hear of, but it may not
    // confirm this change. The same envelope with the right id then does.
    update.set_request_id("other");
    EXPECT_EQ(notificationsFor(update), 1);
    EXPECT_FALSE(confirmed.done());
    update.set_request_id("privacy-1");
    EXPECT_EQ(notificationsFor(update), 1);
    EXPECT_TRUE(confirmed.wait().succeeded());

    const test::CompletionProbe<ServerPrivacy> refused;
    StoreTestAccess::setPrivacyRequest(*store, {QStringLiteral("privacy-2"), store->sessionGeneration(),
                                                refused.completion()});
    // Counted beforehand, because the greeting has already asked for the list once. A refused
    // change asks for it again, so that the state follows the server and not the wish.
    const qsizetype requestsBefore = commands(pb::Envelope::kContactListRequest).size();
    EXPECT_EQ(notificationsFor(failureEvent(QStringLiteral("refused"), false, QStringLiteral("privacy-2"))), 1);
    EXPECT_EQ(refused.wait().errorAs<PrivacyUpdateError>(), PrivacyUpdateError::notConfirmed());
    EXPECT_EQ(commands(pb::Envelope::kContactListRequest).size(), requestsBefore + 1);
    // The lasting failure was the privacy change's, not the connection's.
    EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);
}

namespace appearance {

// The id can stand in two places, in the state as the change that produced it and in the result as
// the one acknowledged. They are set separately so that a test can show that either one is enough.
// The revision is 2, which the test looks for afterwards.
pb::Envelope resultEvent(const QString& stateMutationID, const QString& acknowledgedID, bool conflict)
{
    pb::Envelope envelope = versionOne();
    pb::ConversationAppearanceResult* result = envelope.mutable_conversation_appearance_result();
    pb::ConversationAppearanceState* state = result->mutable_state();
    state->set_peer_uin(test::bobUIN);
    state->set_revision(2);
    state->set_reset(true);
    state->mutable_appearance()->set_preferred_font("Lucida Grande");
    state->mutable_appearance()->set_fallback_family("sans");
    state->mutable_appearance()->set_font_size_tenths(120);
    state->set_mutation_id(stateMutationID.toStdString());
    result->set_acknowledged_mutation_id(acknowledgedID.toStdString());
    result->set_conflict(conflict);
    return envelope;
}

// None means that the completion is not called at all, which is something other than a failure.
enum class Outcome { none, success, historyUnavailable };

struct ResultCase {
    const char* name;
    QString stateMutationID;
    QString acknowledgedID;
    bool conflict;
    bool earlierGeneration; // the change was asked for on an earlier session
    bool otherOwner;        // the change belongs to another account
    Outcome outcome;
    // Tells a change that was dropped without an answer from one that still waits, since neither
    // has called its completion.
    bool stillPending;
    bool refetched;
};

} // namespace appearance

class StoreAppearanceResultTest : public StoreEventsTest,
                                  public ::testing::WithParamInterface<appearance::ResultCase> {};

// The server's answer settles the one change it names, and only for the account and
// session that asked; its state is kept whoever asked.
TEST_P(StoreAppearanceResultTest, TheResultSettlesOnlyTheChangeItNamesForItsAccountAndSession)
{
    const appearance::ResultCase& row = GetParam();
    signIn();
    const test::CompletionProbe<void> probe;
    // The pending change is known as mutation-1. An earlier session is imitated by a generation
    // one lower, another account by Carol's number as the owner.
    StoreTestAccess::addPendingAppearanceUpdate(
        *store, QStringLiteral("mutation-1"),
        {row.otherOwner ? carolUIN : test::aliceUIN,
         store->sessionGeneration() - (row.earlierGeneration ? 1 : 0), probe.completion()});

    EXPECT_EQ(notificationsFor(appearance::resultEvent(row.stateMutationID, row.acknowledgedID, row.conflict)), 1);

    // Checked in every row, also for another account's change or an unknown one: the state comes
    // from the server and is valid no matter who asked for it.
    ASSERT_TRUE(store->conversationAppearances().contains(test::bobUIN));
    EXPECT_EQ(store->conversationAppearances().at(test::bobUIN).revision, 2u);
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), row.stillPending ? 1u : 0u);
    switch (row.outcome) {
    case appearance::Outcome::none:
        EXPECT_FALSE(probe.done());
        break;
    case appearance::Outcome::success:
        ASSERT_TRUE(probe.done());
        EXPECT_TRUE((*probe.result)->succeeded());
        break;
    case appearance::Outcome::historyUnavailable:
        ASSERT_TRUE(probe.done());
        EXPECT_EQ((*probe.result)->errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
        break;
    }
    // The greeting asked for the first page; a conflict asks for the conversation again.
    const QList<test::RecordedEnvelope> gets = commands(pb::Envelope::kConversationAppearanceGet);
    ASSERT_EQ(gets.size(), row.refetched ? 2 : 1);
    if (row.refetched) {
        EXPECT_EQ(gets.last().envelope.conversation_appearance_get().peer_uin(), test::bobUIN);
    }
}

// EarlierSession and OtherAccount name the pending change, so it is removed, but its completion is
// not called, because the account or session that asked is no longer the current one. OtherAccount
// also reports a conflict and still causes a new request, so asking again does not depend on the
// owner. AnotherChange names mutation-2 and leaves mutation-1 pending.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreAppearanceResultTest,
    ::testing::Values(
        appearance::ResultCase{"ByAcknowledgedID", "other", "mutation-1", false, false, false,
                               appearance::Outcome::success, false, false},
        appearance::ResultCase{"ByTheStatesMutationID", "mutation-1", "", false, false, false,
                               appearance::Outcome::success, false, false},
        appearance::ResultCase{"Conflict", "other", "mutation-1", true, false, false,
                               appearance::Outcome::historyUnavailable, false, true},
        appearance::ResultCase{"EarlierSession", "other", "mutation-1", false, true, false,
                               appearance::Outcome::none, false, false},
        appearance::ResultCase{"OtherAccount", "other", "mutation-1", true, false, true, appearance::Outcome::none,
                               false, true},
        appearance::ResultCase{"AnotherChange", "other", "mutation-2", false, false, false,
                               appearance::Outcome::none, true, false}),
    [](const ::testing::TestParamInfo<appearance::ResultCase>& info) { return std::string(info.param.name); });

TEST_F(StoreEventsTest, AFailureNamingAPendingAppearanceChangeFailsOnlyThatChange)
{
    signIn();
    const test::CompletionProbe<void> probe;
    StoreTestAccess::addPendingAppearanceUpdate(*store, QStringLiteral("mutation-1"),
                                                {test::aliceUIN, store->sessionGeneration(), probe.completion()});
    // Compared at the end: an unchanged number shows that no reconnect took place.
    const qsizetype connections = service.session().connectionCount();

    // Not routed to the change, a lasting failure would be shown as the connection's.
    EXPECT_EQ(notificationsFor(failureEvent(QStringLiteral("appearance_refused"), false, QStringLiteral("mutation-1"))),
              1);

    ASSERT_TRUE(probe.done());
    // The caller gets the server's own failure with its code, not a general error of the store.
    const std::optional<ProtocolFailure> failure = (*probe.result)->errorAs<ProtocolFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, QStringLiteral("appearance_refused"));
    EXPECT_EQ(StoreTestAccess::pendingTransferCount(*store), 0u);
    // One request from the greeting and one caused by the failure, so that the appearance is taken
    // from the server again after the refused change.
    EXPECT_EQ(commands(pb::Envelope::kConversationAppearanceGet).size(), 2);
    EXPECT_EQ(store->state().activeUIN, test::aliceUIN);
    EXPECT_TRUE(test::isConnection(store->state(), ConnectionState::Case::online));
    EXPECT_EQ(service.session().connectionCount(), connections);
}

// Only the signed-in account's own document renames it; any other profile leaves the
// name shown and saved alone.
TEST_F(StoreEventsTest, OnlyTheAccountsOwnProfileRenamesIt)
{
    // Ownership rests on two things, the number and the flag, and the rows try each of them alone
    // before both together.
    struct Case {
        const char* name;
        quint64 uin;
        bool ownProfile;
        QString expectedName;
    };
    const Case cases[] = {
        {"another account's profile", test::bobUIN, false, QStringLiteral("Alice")},
        {"another UIN marked as own", test::bobUIN, true, QStringLiteral("Alice")},
        {"own UIN not marked as own", test::aliceUIN, false, QStringLiteral("Alice")},
        {"the own profile", test::aliceUIN, true, QStringLiteral("Ann")},
    };
    signIn();
    const QString before = store->state().displayName;
    ASSERT_EQ(before, QStringLiteral("Alice"));
    // All rows run in one session, so their order counts: the row that renames the account comes
    // last, and those before it must still find "Alice".
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        pb::Envelope envelope = versionOne();
        pb::ProfileEvent* profile = envelope.mutable_profile_event();
        profile->mutable_profile()->set_uin(row.uin);
        profile->mutable_profile()->set_nickname("Ann");
        profile->set_own_profile(row.ownProfile);
        // A profile that renames nobody is still an event and costs one notification.
        EXPECT_EQ(notificationsFor(envelope), 1);
        EXPECT_EQ(store->state().displayName, row.expectedName);
        // The saved name is read again in each row, since a wrong name written only to the
        // registry would not be seen until the next start.
        const AccountRegistryState saved = test::await(AccountRegistry().load());
        ASSERT_EQ(saved.accounts.size(), 1);
        EXPECT_EQ(saved.accounts.first().displayName, row.expectedName);
    }
}

} // namespace
} // namespace zav
