/*
 * Runs the session's commands against a server double and checks the frames that reach it: their
 * kind, request id, idempotency key, sequence number and arguments. A test sets up the server's
 * hello first, because the session takes its capabilities and message limit from it, then goes
 * online, runs a command to its end and waits until the double has recorded the frame. The
 * client's hello uses sequence number 1 and is not among the recorded commands, so the first
 * command of a session carries 2. Refused commands are checked by their error and by that number
 * standing still.
 */
#include "tests/session/SessionTestSupport.h"

#include "protocol/codec/ProtocolCodec.h"

#include <functional>
#include <set>

namespace zav::test {
namespace {

using Case = SessionValidationError::Case;
using Operation = std::function<QCoro::Task<void>(SessionController&)>;

// A message that passes the session's checks as long as the text fits the limit; tests spoil one
// property at a time. The id is used as given, which lets a test send the same message twice.
ChatMessage outgoingMessage(QString id, QString text)
{
    ChatMessage message;
    message.id = std::move(id);
    message.peerUIN = peerUIN;
    message.outgoing = true;
    message.text = std::move(text);
    message.timestamp = Date::fromUnixMilliseconds(1700000000123);
    // Listed with the higher number first, so a sender that sorted the contacts would be noticed.
    message.sharedContacts = {SharedContactCard{100009, QStringLiteral("Nine")},
                              SharedContactCard{100005, QStringLiteral("Five")}};
    return message;
}

// The baseline for the refusal rows, which change a single field of it and so fail for that field
// alone.
ConversationAppearance validAppearance()
{
    ConversationAppearance appearance;
    appearance.preferredFont = QStringLiteral("Arial");
    appearance.fontSizeTenths = 120;
    appearance.incomingTextRGB = 0x112233;
    // The largest 24-bit colour; the refused row below uses 0x1000000, one more.
    appearance.outgoingBackgroundRGB = 0xFFFFFF;
    return appearance;
}

// The mutation id given here comes back as both request id and idempotency key of the update. The
// 4 differs on purpose from the 3 that the tests pass beside the state, so the frame shows which
// of the two was sent as the expected revision.
ConversationAppearanceState appearanceState(quint64 peer, ConversationAppearance appearance)
{
    return ConversationAppearanceState{peer, 4, false, std::move(appearance), QStringLiteral("mutation-7")};
}

AttachmentDescriptor imageDescriptor()
{
    AttachmentDescriptor descriptor;
    descriptor.kind = AttachmentKind::image;
    descriptor.filename = QStringLiteral("cat.png");
    descriptor.mediaType = QStringLiteral("image/png");
    descriptor.byteLength = 1000;
    // 32 bytes, the length of a SHA-256 digest; the content is filler.
    descriptor.sha256 = QByteArray(32, '\x07');
    return descriptor;
}

// The revision is the caller's choice because an update sends it as the expected revision, and 0
// is refused.
UserProfileDocument ownProfile(quint64 revision)
{
    UserProfileDocument document;
    document.uin = accountUIN;
    document.nickname = QStringLiteral("nick");
    document.revision = revision;
    document.ownProfile = true;
    return document;
}

// A server hello that grants only the required capabilities.
void requiredCapabilitiesOnly(wire::ServerHello& hello)
{
    // The default hello already lists capabilities, so they have to be removed before the short
    // list goes in.
    hello.clear_capabilities();
    for (auto capability : {1, 3, 4})
        hello.add_capabilities(static_cast<wire::ProtocolCapability>(capability));
}

using SessionCommandsTest = SessionFixture;

// ---- initial state ----

TEST_F(SessionCommandsTest, InitialStateRequestsGoOutInTheirOrder)
{
    struct Row {
        bool appearance;
        std::vector<wire::Envelope::PayloadCase> expected;
    };
    // The order matters here, as frames are compared by position. The appearance request is the
    // last one and goes out just when the server grants that capability.
    const std::vector<wire::Envelope::PayloadCase> five = {
        wire::Envelope::kContactListRequest, wire::Envelope::kSessionListRequest, wire::Envelope::kBlockListRequest,
        wire::Envelope::kServerPreferencesGetRequest, wire::Envelope::kProfileGetRequest};
    std::vector<wire::Envelope::PayloadCase> six = five;
    six.push_back(wire::Envelope::kConversationAppearanceGet);
    const Row rows[] = {{true, six}, {false, five}};

    for (const Row& row : rows) {
        SCOPED_TRACE(row.appearance);
        // Starts again from the default, as the hello belongs to the fixture and a change made for
        // one row would carry over to the next.
        server.serverHello() = SessionServiceDouble::defaultServerHello(accountUIN);
        if (!row.appearance)
            requiredCapabilitiesOnly(server.serverHello());
        // The double keeps the commands of earlier rounds, so this marks where the new session's
        // frames begin.
        const qsizetype before = server.commands().size();
        SessionController& session = online();

        ASSERT_EQ(failureName(run(session.requestInitialState())), "");
        ASSERT_TRUE(
            processEventsUntil([&] { return server.commands().size() == before + qsizetype(row.expected.size()); }));
        // The wait above ends as soon as the expected number is there. Running the event loop a
        // little longer gives a surplus frame the chance to arrive and fail the size check.
        processEventsFor(20);
        const QList<RecordedEnvelope> sent = server.commands().mid(before);
        ASSERT_EQ(sent.size(), qsizetype(row.expected.size()));

        std::set<QString> requestIDs;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].payloadCase(), row.expected[i]) << "frame " << i;
            // The hello took 1, so frame 0 carries 2 and the sixth carries 7.
            EXPECT_EQ(sent[i].clientSequence(), quint64(i + 2));
            EXPECT_TRUE(isLowercaseUuid(sent[i].requestID()));
            EXPECT_EQ(sent[i].idempotencyKey(), QString());
            requestIDs.insert(sent[i].requestID());
        }
        // A set drops duplicates, so equal sizes mean that no id was used twice.
        EXPECT_EQ(requestIDs.size(), row.expected.size());
        // Index 4 is the profile request in both rows. The target is sent as 0, not as the
        // account's own number.
        EXPECT_EQ(sent[4].envelope.profile_get_request().target_uin(), 0u);
        // Zero in both fields asks for the page form, without a single peer and without a peer to
        // continue after.
        if (row.appearance) {
            EXPECT_EQ(sent[5].envelope.conversation_appearance_get().peer_uin(), 0u);
            EXPECT_EQ(sent[5].envelope.conversation_appearance_get().after_peer_uin(), 0u);
        }
        // Ends the session so that the next row negotiates anew and its numbering starts over.
        session.disconnect();
    }
}

TEST_F(SessionCommandsTest, InitialStateStopsAtTheFirstFailure)
{
    // The connection itself succeeds while the server's hello never comes, so the session is
    // connected but may not send commands yet.
    server.setAnswersHello(false);
    SessionController& session = make();
    ASSERT_EQ(failureName(run(session.connect())), "");
    EXPECT_EQ(failureName(run(session.requestInitialState())), sessionError(Case::helloRequired));
    // A frame sent by mistake would need the event loop to reach the server, so the loop runs
    // before the list is checked.
    processEventsFor(30);
    EXPECT_TRUE(server.commands().isEmpty());
}

// ---- request ids and idempotency keys ----

TEST_F(SessionCommandsTest, DerivedIdsForMessagesAttachmentsAppearanceAndPrivacy)
{
    // Expected ids are written out in full instead of being built by the rule under test.
    struct Row {
        const char* name;
        Operation operation;
        wire::Envelope::PayloadCase payload;
        QString requestID;
        QString idempotencyKey;
    };
    const QString messageID = QStringLiteral("5d1c2a94-8f0e-4a7b-9c3d-2e6f7a8b9c0d");
    // A chunk is named by attachment id and offset, so sending the same piece again repeats its
    // id; commit, fetch and cancel put a prefix before the attachment id. Fetch, cancel and the
    // privacy update have a request id but no idempotency key. Beginning without a client message
    // id leaves both empty: no random id is put in its place.
    const Row rows[] = {
        {"message",
         [messageID](SessionController& s) { return s.sendMessage(outgoingMessage(messageID, QStringLiteral("hi"))); },
         wire::Envelope::kMessageSend, messageID, messageID},
        {"attachment begin",
         [](SessionController& s) { return s.beginAttachment(QStringLiteral("cm-1"), peerUIN, imageDescriptor()); },
         wire::Envelope::kAttachmentBegin, QStringLiteral("cm-1"), QStringLiteral("cm-1")},
        {"attachment begin without a client message id",
         [](SessionController& s) { return s.beginAttachment(QString(), peerUIN, imageDescriptor()); },
         wire::Envelope::kAttachmentBegin, QString(), QString()},
        {"attachment chunk",
         [](SessionController& s) {
             // 49152 bytes is the largest chunk accepted; one byte more is refused further down.
             return s.sendAttachmentChunk(QStringLiteral("a1"), 49152, QByteArray(49152, '\x5a'));
         },
         wire::Envelope::kAttachmentChunk, QStringLiteral("a1:49152"), QStringLiteral("a1:49152")},
        {"attachment commit", [](SessionController& s) { return s.commitAttachment(QStringLiteral("a1")); },
         wire::Envelope::kAttachmentCommit, QStringLiteral("attachment-commit:a1"),
         QStringLiteral("attachment-commit:a1")},
        {"attachment fetch",
         [](SessionController& s) { return s.fetchAttachment(QStringLiteral("a1"), 98304, QStringLiteral("srv-9")); },
         wire::Envelope::kAttachmentFetch, QStringLiteral("attachment-fetch:a1:98304"), QString()},
        {"attachment cancel", [](SessionController& s) { return s.cancelAttachment(QStringLiteral("a1")); },
         wire::Envelope::kAttachmentCancel, QStringLiteral("attachment-cancel:a1"), QString()},
        {"appearance update",
         [](SessionController& s) {
             return s.updateConversationAppearance(appearanceState(peerUIN, validAppearance()), 3);
         },
         wire::Envelope::kConversationAppearanceUpdate, QStringLiteral("mutation-7"), QStringLiteral("mutation-7")},
        {"privacy update",
         [](SessionController& s) {
             // The id comes from the caller and is used unchanged, unlike in the commands of the
             // next test.
             return s.updateServerPreferences(ServerPrivacy{}, QStringLiteral("privacy-req-1"));
         },
         wire::Envelope::kServerPreferencesUpdateRequest, QStringLiteral("privacy-req-1"), QString()},
    };

    SessionController& session = online();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken afresh for each row, as all rows share one session and its list of commands keeps
        // growing.
        const qsizetype before = server.commands().size();
        ASSERT_EQ(failureName(run(row.operation(session))), "");
        // The end of the command's task does not mean that the double has recorded the frame, so
        // the test waits for it.
        ASSERT_TRUE(processEventsUntil([&] { return server.commands().size() == before + 1; }));
        const RecordedEnvelope sent = server.commands().last();
        EXPECT_EQ(sent.payloadCase(), row.payload);
        EXPECT_EQ(sent.requestID(), row.requestID);
        EXPECT_EQ(sent.idempotencyKey(), row.idempotencyKey);
    }

    // A resent message carries the same ids again.
    ASSERT_EQ(failureName(run(session.sendMessage(outgoingMessage(messageID, QStringLiteral("hi"))))), "");
    // Each row sent one frame, so the repeat has to be one more. A session that dropped a message
    // with a known id would fail this wait.
    ASSERT_TRUE(processEventsUntil([&] { return server.commands().size() == qsizetype(std::size(rows)) + 1; }));
    EXPECT_EQ(server.commands().last().requestID(), messageID);
    EXPECT_EQ(server.commands().last().idempotencyKey(), messageID);
}

TEST_F(SessionCommandsTest, OtherCommandsCarryAFreshRequestIdAndNoKey)
{
    // No id column: these ids are made anew for each command, so the loop can check their form and
    // that they differ, not their value.
    struct Row {
        const char* name;
        Operation operation;
        wire::Envelope::PayloadCase payload;
    };
    const Row rows[] = {
        {"presence", [](SessionController& s) { return s.updatePresence(PresenceStatus::occupied); },
         wire::Envelope::kPresenceUpdate},
        {"push registration",
         [](SessionController& s) {
             // Accepted because this test goes online as iOS; the refusal test below shows the
             // same command turned down on macOS.
             return s.updatePushRegistration(ApplePushProvider::sandbox, QStringLiteral("device"), true);
         },
         wire::Envelope::kPushRegistrationUpdate},
        {"event acknowledgement", [](SessionController& s) { return s.acknowledgeEvent(QStringLiteral("ev-1")); },
         wire::Envelope::kAcknowledgement},
        {"delivery acknowledgement",
         [](SessionController& s) {
             // All three acknowledgement rows produce the same payload kind. Which kind and target
             // they carry is checked in CommandsCarryTheirArguments.
             return s.acknowledge({ProtocolAckKind::recipientDelivered, QStringLiteral("srv-1")});
         },
         wire::Envelope::kAcknowledgement},
        {"sender-synced acknowledgement",
         [](SessionController& s) {
             return s.acknowledge({ProtocolAckKind::senderSynced, QStringLiteral("srv-2")});
         },
         wire::Envelope::kAcknowledgement},
        {"authorization decision",
         [](SessionController& s) { return s.decideAuthorization(QStringLiteral("auth-1"), true); },
         wire::Envelope::kContactAuthorizationDecision},
        {"authorization request",
         [](SessionController& s) { return s.sendAuthorization(peerUIN, QStringLiteral("add me")); },
         wire::Envelope::kContactAuthorizationSend},
        {"block", [](SessionController& s) { return s.setBlocked(peerUIN, true); }, wire::Envelope::kBlockUpdate},
        {"create group", [](SessionController& s) { return s.createContactGroup(QStringLiteral("Friends")); },
         wire::Envelope::kContactGroupCreate},
        {"rename group",
         [](SessionController& s) { return s.renameContactGroup(QStringLiteral("g1"), QStringLiteral("Pals")); },
         wire::Envelope::kContactGroupRename},
        {"delete group", [](SessionController& s) { return s.deleteContactGroup(QStringLiteral("g1")); },
         wire::Envelope::kContactGroupDelete},
        {"update contact",
         [](SessionController& s) { return s.updateContact(peerUIN, std::nullopt, QStringLiteral("g1")); },
         wire::Envelope::kContactUpdate},
        {"delete contact", [](SessionController& s) { return s.deleteContact(peerUIN); },
         wire::Envelope::kContactDelete},
        {"revoke session", [](SessionController& s) { return s.revokeSession(QStringLiteral("sess-2")); },
         wire::Envelope::kSessionRevokeRequest},
        {"list sessions", [](SessionController& s) { return s.listSessions(); }, wire::Envelope::kSessionListRequest},
        {"directory search",
         [](SessionController& s) {
             // Sets just a nickname and a page size and leaves the other criteria at their
             // defaults.
             DirectoryQuery query;
             query.nickname = QStringLiteral("ann");
             query.pageSize = 20;
             return s.searchDirectory(query);
         },
         wire::Envelope::kDirectorySearchRequest},
        {"profile", [](SessionController& s) { return s.requestProfile(peerUIN); }, wire::Envelope::kProfileGetRequest},
        {"profile update", [](SessionController& s) { return s.updateProfile(ownProfile(5)); },
         wire::Envelope::kProfileUpdateRequest},
        {"one appearance", [](SessionController& s) { return s.getConversationAppearance(peerUIN); },
         wire::Envelope::kConversationAppearanceGet},
        {"appearance page", [](SessionController& s) { return s.getConversationAppearances(100050); },
         wire::Envelope::kConversationAppearanceGet},
    };

    SessionController& session = online(AppleClientPlatform::ios);
    std::set<QString> requestIDs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = server.commands().size();
        ASSERT_EQ(failureName(run(row.operation(session))), "");
        ASSERT_TRUE(processEventsUntil([&] { return server.commands().size() == before + 1; }));
        const RecordedEnvelope sent = server.commands().last();
        EXPECT_EQ(sent.payloadCase(), row.payload);
        EXPECT_TRUE(isLowercaseUuid(sent.requestID())) << sent.requestID().toStdString();
        EXPECT_EQ(sent.idempotencyKey(), QString());
        // One session serves the whole test, so the count of earlier commands gives the number:
        // the first row has before = 0 and carries 2, the next 3.
        EXPECT_EQ(sent.clientSequence(), quint64(before + 2));
        requestIDs.insert(sent.requestID());
    }
    // Checked over all rows together, so an id repeated between two different commands is caught
    // as well.
    EXPECT_EQ(requestIDs.size(), std::size(rows));
}

// The acknowledgements of messages stored together: one frame each, in their order, each
// numbered and with a request id of its own.
TEST_F(SessionCommandsTest, AcknowledgementsOfARunAreFramesOfTheirOwnInOrder)
{
    SessionController& session = online();
    const qsizetype before = server.commands().size();
    // The list type is spelled out to choose the overload for several acknowledgements rather than
    // the one for a single acknowledgement.
    ASSERT_EQ(failureName(run(session.acknowledge(QList<PersistedMessageAcknowledgement>{
                  {ProtocolAckKind::recipientDelivered, QStringLiteral("srv-1")},
                  {ProtocolAckKind::senderSynced, QStringLiteral("srv-2")},
                  {ProtocolAckKind::recipientDelivered, QStringLiteral("srv-3")}}))),
              "");
    ASSERT_TRUE(processEventsUntil([&] { return server.commands().size() == before + 3; }));

    const QList<RecordedEnvelope> sent = server.commands().mid(before);
    // The two kinds alternate, so a session that grouped the acknowledgements by kind would break
    // the order.
    const QList<std::pair<int, std::string>> expected = {{wire::ACK_KIND_RECIPIENT_DELIVERED, "srv-1"},
                                                         {wire::ACK_KIND_SENDER_SYNCED, "srv-2"},
                                                         {wire::ACK_KIND_RECIPIENT_DELIVERED, "srv-3"}};
    std::set<QString> requestIDs;
    for (qsizetype index = 0; index < sent.size(); ++index) {
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ((std::pair<int, std::string>{sent[index].envelope.acknowledgement().kind(),
                                               sent[index].envelope.acknowledgement().target_id()}),
                  expected[index]);
        // The numbers follow each other without a gap: with before = 0 the three frames carry 2, 3
        // and 4.
        EXPECT_EQ(sent[index].clientSequence(), quint64(before + 2 + index));
        EXPECT_TRUE(isLowercaseUuid(sent[index].requestID()));
        EXPECT_EQ(sent[index].idempotencyKey(), QString());
        requestIDs.insert(sent[index].requestID());
    }
    EXPECT_EQ(requestIDs.size(), 3u);
}

// ---- what goes into the frames ----

TEST_F(SessionCommandsTest, CommandsCarryTheirArguments)
{
    SessionController& session = online();
    // Returns the envelope by value, so the result lives to the end of the expression that calls
    // it.
    const auto last = [&] { return server.commands().last().envelope; };
    // Runs one command and reports whether exactly one more frame was recorded. It uses EXPECT for
    // the error because the ASSERT macros return without a value, which a lambda returning bool
    // cannot do; callers assert the result instead.
    const auto sendAndWait = [&](QCoro::Task<void> task) {
        const qsizetype before = server.commands().size();
        EXPECT_EQ(failureName(run(std::move(task))), "");
        return processEventsUntil([&] { return server.commands().size() == before + 1; });
    };

    ASSERT_TRUE(sendAndWait(session.sendMessage(outgoingMessage(QStringLiteral("local-1"), QStringLiteral("héllo")))));
    // Kept in a variable because the next line takes a reference into it. A reference into the
    // temporary from last() would dangle after its statement.
    const wire::Envelope messageEnvelope = last();
    const wire::MessageSend& message = messageEnvelope.message_send();
    EXPECT_EQ(message.client_message_id(), "local-1");
    EXPECT_EQ(message.recipient_uin(), peerUIN);
    // The é takes two bytes on the wire, so this also checks that the text is sent as UTF-8.
    EXPECT_EQ(QString::fromStdString(message.text()), QStringLiteral("héllo"));
    EXPECT_EQ(message.client_unix_milliseconds(), 1700000000123);
    // Asserted before the elements are read, since an index past the end is not allowed.
    ASSERT_EQ(message.shared_contact_uins_size(), 2);
    EXPECT_EQ(message.shared_contact_uins(0), 100009u);
    EXPECT_EQ(message.shared_contact_uins(1), 100005u);

    ASSERT_TRUE(sendAndWait(session.sendAttachmentChunk(QStringLiteral("a1"), 7, QByteArray("xyz"))));
    EXPECT_EQ(last().attachment_chunk().attachment_id(), "a1");
    EXPECT_EQ(last().attachment_chunk().offset(), 7u);
    EXPECT_EQ(last().attachment_chunk().data(), "xyz");

    // One payload serves both questions: a single appearance fills peer_uin and a page fills
    // after_peer_uin. The other field has to stay 0, or the two could not be told apart.
    ASSERT_TRUE(sendAndWait(session.getConversationAppearance(100050)));
    EXPECT_EQ(last().conversation_appearance_get().peer_uin(), 100050u);
    EXPECT_EQ(last().conversation_appearance_get().after_peer_uin(), 0u);
    ASSERT_TRUE(sendAndWait(session.getConversationAppearances(100060)));
    EXPECT_EQ(last().conversation_appearance_get().peer_uin(), 0u);
    EXPECT_EQ(last().conversation_appearance_get().after_peer_uin(), 100060u);

    ASSERT_TRUE(sendAndWait(session.updateConversationAppearance(appearanceState(peerUIN, validAppearance()), 3)));
    // The separate argument, 3, and not the 4 inside the state.
    EXPECT_EQ(last().conversation_appearance_update().expected_revision(), 3u);
    EXPECT_EQ(last().conversation_appearance_update().state().peer_uin(), peerUIN);

    ASSERT_TRUE(sendAndWait(session.updateProfile(ownProfile(12))));
    // Updating a profile takes no separate revision; the document's own is sent. The preferences
    // below work the same way with the revision of the privacy settings.
    EXPECT_EQ(last().profile_update_request().expected_revision(), 12u);

    ServerPrivacy privacy;
    privacy.revision = 9;
    privacy.hidePresenceOutsideContacts = false;
    ASSERT_TRUE(sendAndWait(session.updateServerPreferences(privacy, QStringLiteral("p-1"))));
    EXPECT_EQ(last().server_preferences_update_request().expected_revision(), 9u);

    ASSERT_TRUE(sendAndWait(session.acknowledgeEvent(QStringLiteral("ev-42"))));
    // The caller gives just an id; acknowledgeEvent chooses the kind itself.
    EXPECT_EQ(last().acknowledgement().kind(), wire::ACK_KIND_EVENT_PROCESSED);
    EXPECT_EQ(last().acknowledgement().target_id(), "ev-42");

    ASSERT_TRUE(sendAndWait(session.acknowledge({ProtocolAckKind::senderSynced, QStringLiteral("srv-5")})));
    EXPECT_EQ(last().acknowledgement().kind(), wire::ACK_KIND_SENDER_SYNCED);
    EXPECT_EQ(last().acknowledgement().target_id(), "srv-5");

    // nullopt means leave alone. The flags carry this to the server, because an unset group and an
    // empty one would look the same in the frame.
    ASSERT_TRUE(sendAndWait(session.updateContact(peerUIN, QStringLiteral("Bob"), std::nullopt)));
    EXPECT_EQ(last().contact_update().local_alias(), "Bob");
    EXPECT_TRUE(last().contact_update().update_alias());
    EXPECT_FALSE(last().contact_update().update_group());

    ASSERT_TRUE(sendAndWait(session.requestProfile(0)));
    EXPECT_EQ(last().profile_get_request().target_uin(), 0u);
}

// ---- checks that refuse a command ----

TEST_F(SessionCommandsTest, RefusedCommandsSendNothingAndSpendNoNumber)
{
    struct Row {
        const char* name;
        // Picks the session in which the row runs: with all capabilities, or with the required
        // ones alone.
        bool allCapabilities;
        Operation operation;
        std::string expected; // "" : succeeds without sending anything
    };
    // The session also gives this error for an empty or oversized chunk, a missing attachment id
    // and push registration on macOS, so it does not always point to the server's hello.
    const std::string missing = sessionError(Case::missingRequiredCapabilities);
    const std::string badDocument = sessionError(Case::invalidProfileDocument);
    ConversationAppearance tooSmall = validAppearance();
    tooSmall.fontSizeTenths = 59;
    ConversationAppearance badColour = validAppearance();
    badColour.composerBackgroundRGB = 0x1000000;
    // Wrong in two ways, direction and length. The expected error is the one for the direction,
    // which shows that it is checked first.
    ChatMessage incoming = outgoingMessage(QStringLiteral("m-in"), QString(20000, QLatin1Char('x')));
    incoming.outgoing = false;

    const Row rows[] = {
        // messages
        {"incoming message, even when too long", true,
         [incoming](SessionController& s) { return s.sendMessage(incoming); }, "DomainError.invalidMessageDirection"},
        {"message one byte over the limit", true,
         [](SessionController& s) {
             // 16383 letters and one é make 16384 characters but 16385 bytes, so a check that
             // counted characters would let this pass.
             return s.sendMessage(
                 outgoingMessage(QStringLiteral("m"), QString(16383, QLatin1Char('x')) + QChar(0x00E9)));
         },
         sessionError(Case::messageTooLarge)},
        // push registration on this platform
        {"push registration on macOS", true,
         [](SessionController& s) {
             return s.updatePushRegistration(ApplePushProvider::production, QStringLiteral("t"), true);
         },
         missing},
        // attachments
        {"begin without the capability", false,
         [](SessionController& s) { return s.beginAttachment(QStringLiteral("c"), peerUIN, imageDescriptor()); },
         missing},
        {"chunk without the capability", false,
         [](SessionController& s) { return s.sendAttachmentChunk(QStringLiteral("a1"), 0, QByteArray("x")); }, missing},
        {"commit without the capability", false,
         [](SessionController& s) { return s.commitAttachment(QStringLiteral("a1")); }, missing},
        {"fetch without the capability", false,
         [](SessionController& s) { return s.fetchAttachment(QStringLiteral("a1"), 0, QString()); }, missing},
        {"cancel without the capability", false,
         [](SessionController& s) { return s.cancelAttachment(QStringLiteral("a1")); }, missing},
        {"chunk of 49153 bytes", true,
         [](SessionController& s) { return s.sendAttachmentChunk(QStringLiteral("a1"), 0, QByteArray(49153, 'x')); },
         missing},
        {"empty chunk", true,
         [](SessionController& s) { return s.sendAttachmentChunk(QStringLiteral("a1"), 0, QByteArray()); }, missing},
        {"chunk without an id", true,
         [](SessionController& s) { return s.sendAttachmentChunk(QString(), 0, QByteArray("x")); }, missing},
        {"commit without an id", true, [](SessionController& s) { return s.commitAttachment(QString()); }, missing},
        {"fetch without an id", true,
         [](SessionController& s) { return s.fetchAttachment(QString(), 0, QStringLiteral("m")); }, missing},
        {"cancel without an id", true, [](SessionController& s) { return s.cancelAttachment(QString()); }, missing},
        // appearance
        {"appearance update without the capability, before the arguments are looked at", false,
         [](SessionController& s) {
             // Peer 5 with an empty appearance would be refused as a bad document if the arguments
             // were checked first.
             return s.updateConversationAppearance(appearanceState(5, ConversationAppearance{}), 1);
         },
         missing},
        {"appearance get without the capability", false,
         [](SessionController& s) { return s.getConversationAppearance(peerUIN); }, missing},
        {"appearance page without the capability", false,
         [](SessionController& s) { return s.getConversationAppearances(0); }, missing},
        {"appearance for UIN 99999", true,
         [](SessionController& s) {
             // The appearance is valid in this row and the next, so the peer number alone causes
             // the refusal.
             return s.updateConversationAppearance(appearanceState(99999, validAppearance()), 1);
         },
         badDocument},
        {"appearance for UIN 150000001", true,
         [](SessionController& s) {
             return s.updateConversationAppearance(appearanceState(150000001, validAppearance()), 1);
         },
         badDocument},
        {"appearance with a font size below the range", true,
         [tooSmall](SessionController& s) {
             return s.updateConversationAppearance(appearanceState(peerUIN, tooSmall), 1);
         },
         badDocument},
        {"appearance with a colour out of range", true,
         [badColour](SessionController& s) {
             return s.updateConversationAppearance(appearanceState(peerUIN, badColour), 1);
         },
         badDocument},
        // acknowledgements
        {"sender-synced acknowledgement without sender sync", false,
         [](SessionController& s) {
             // Sender sync is not among the required capabilities, so this kind of acknowledgement
             // depends on what the server granted.
             return s.acknowledge({ProtocolAckKind::senderSynced, QStringLiteral("m")});
         },
         missing},
        {"a run's acknowledgements, one of them sender-synced, without sender sync", false,
         [](SessionController& s) {
             // The first entry could be sent alone. The whole list has to be checked before the
             // first frame leaves, or the sequence number would have moved when the second entry
             // is refused.
             return s.acknowledge(QList<PersistedMessageAcknowledgement>{
                 {ProtocolAckKind::recipientDelivered, QStringLiteral("m1")},
                 {ProtocolAckKind::senderSynced, QStringLiteral("m2")}});
         },
         missing},
        {"event acknowledgement without an id", true,
         [](SessionController& s) { return s.acknowledgeEvent(QString()); }, ""},
        // profile
        {"profile revision 0", true, [](SessionController& s) { return s.updateProfile(ownProfile(0)); }, badDocument},
        {"someone else's profile", true,
         [](SessionController& s) {
             UserProfileDocument document = ownProfile(3);
             // The revision stays valid, so the refusal comes from the ownership flag alone.
             document.ownProfile = false;
             return s.updateProfile(document);
         },
         badDocument},
    };

    for (bool allCapabilities : {true, false}) {
        SCOPED_TRACE(allCapabilities ? "all capabilities" : "required capabilities only");
        // Set before going online, since the capabilities are settled when the hellos are
        // exchanged.
        server.serverHello() = SessionServiceDouble::defaultServerHello(accountUIN);
        if (!allCapabilities)
            requiredCapabilitiesOnly(server.serverHello());
        SessionController& session = online();
        const qsizetype before = server.commands().size();

        for (const Row& row : rows) {
            // Rows meant for the other session are skipped, as they would give another result
            // here.
            if (row.allCapabilities != allCapabilities)
                continue;
            SCOPED_TRACE(row.name);
            // Expected to be empty for an acknowledgement without an id: it succeeds, and the next
            // check shows that it sent nothing.
            EXPECT_EQ(failureName(run(row.operation(session))), row.expected);
            // Still the hello's number. Checked after each row, so the trace names the command
            // that used one up.
            EXPECT_EQ(session.clientSequence(), 1u);
        }
        // Nothing went out, and the next frame follows the hello directly.
        ASSERT_EQ(failureName(run(session.listSessions())), "");
        // A valid command sent last acts as a probe: had a refused one slipped through, the frame
        // counts or the number 2 below would not fit.
        ASSERT_TRUE(processEventsUntil([&] { return server.commands().size() == before + 1; }));
        EXPECT_EQ(server.commands().last().payloadCase(), wire::Envelope::kSessionListRequest);
        EXPECT_EQ(server.commands().last().clientSequence(), 2u);
        EXPECT_TRUE(session.isConnected()); // refused commands never end the session
        session.disconnect();
    }
}

TEST_F(SessionCommandsTest, MessageLimitIsTheNegotiatedOneAndCountsUtf8Bytes)
{
    struct Row {
        // Announced in the server's hello; rows with 100 show that the session uses this value and
        // not a fixed limit.
        quint32 serverLimit;
        QString text;
        std::string expected;
    };
    // Each limit is tried at its edge. 8192 é at two bytes make 16384 and pass, and one more
    // letter is refused. 25 emoji at four bytes make exactly 100, though the string counts 50
    // UTF-16 units.
    const Row rows[] = {
        {16384, QString(16384, QLatin1Char('x')), ""},
        {16384, QString(8192, QChar(0x00E9)), ""},
        {16384, QString(8192, QChar(0x00E9)) + QLatin1Char('x'), sessionError(Case::messageTooLarge)},
        {100, QString(100, QLatin1Char('x')), ""},
        {100, QString(101, QLatin1Char('x')), sessionError(Case::messageTooLarge)},
        {100, QStringLiteral("\U0001F600").repeated(25), ""}, // four bytes each, two UTF-16 units
        {100, QStringLiteral("\U0001F600").repeated(25) + QLatin1Char('x'), sessionError(Case::messageTooLarge)},
    };
    for (const Row& row : rows) {
        // The size shown is in UTF-16 units, so it can be smaller than the number of bytes being
        // tested.
        SCOPED_TRACE(testing::Message() << row.serverLimit << " / " << row.text.size());
        // Has to come before online(), because the session learns the limit during the handshake.
        server.serverHello().set_maximum_message_bytes(row.serverLimit);
        SessionController& session = online();
        EXPECT_EQ(failureName(run(session.sendMessage(outgoingMessage(QStringLiteral("m"), row.text)))), row.expected);
        // An accepted message takes 2, and a refused one leaves the number at the hello's 1.
        EXPECT_EQ(session.clientSequence(), row.expected.empty() ? 2u : 1u);
        session.disconnect();
    }
}

TEST_F(SessionCommandsTest, MessageChecksComeBeforeTheHelloCheck)
{
    // Without a server hello each command would fail in the end, so the error returned tells which
    // check came first.
    server.setAnswersHello(false);
    SessionController& session = make();
    ASSERT_EQ(failureName(run(session.connect())), "");

    ChatMessage incoming = outgoingMessage(QStringLiteral("m"), QStringLiteral("hi"));
    incoming.outgoing = false;
    EXPECT_EQ(failureName(run(session.sendMessage(incoming))), "DomainError.invalidMessageDirection");
    // No limit has been negotiated yet and 16385 bytes are still refused, so a limit applies
    // before the hello arrives.
    EXPECT_EQ(
        failureName(run(session.sendMessage(outgoingMessage(QStringLiteral("m"), QString(16385, QLatin1Char('x')))))),
        sessionError(Case::messageTooLarge));
    // Right direction and short enough, so nothing but the missing hello can refuse it.
    EXPECT_EQ(failureName(run(session.sendMessage(outgoingMessage(QStringLiteral("m"), QStringLiteral("hi"))))),
              sessionError(Case::helloRequired));
    // The client's own hello used 1; none of the three attempts added to it.
    EXPECT_EQ(session.clientSequence(), 1u);
}

} // namespace
} // namespace zav::test
