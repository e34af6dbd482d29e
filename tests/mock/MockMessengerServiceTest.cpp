/*
 * Checks the mock service from outside: a test signs in or asks for a reply, blocks on the future
 * and compares the outcome with a value built by hand. Sign-in and reply results are compared as
 * whole objects, so a field that changes unexpectedly fails as well. No event loop runs while a
 * test blocks, so the futures must finish without one. The last test also sends messages and
 * replies through ApplicationReducer, to show that the ids the mock makes up get past its
 * duplicate check.
 */
#include "infrastructure/mock/MockMessengerService.h"

#include "domain/ApplicationAction.h"
#include "domain/ApplicationReducer.h"
#include "domain/DomainError.h"
#include "domain/SyntheticData.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

// Must match the service's own message field by field, id and timestamp included, because it is
// compared as a whole.
ChatMessage welcomeMessage()
{
    ChatMessage message;
    message.id = QStringLiteral("fixture-incoming-1");
    message.serverID = QStringLiteral("fixture-server-1");
    message.peerUIN = 100001;
    message.outgoing = false;
    message.text = QStringLiteral("Welcome to the native Linux preparation build.");
    message.timestamp = Date::fromSecondsSince1970(1786233600);
    message.delivery = DeliveryState::recipientDelivered;
    return message;
}

// The expected state starts from the defaults and sets just what sign-in should change. Anything
// not set here is thereby checked to have kept its default.
TEST(MockSignIn, BuildsTheOnlinePreviewStateWithTheWelcomeConversation)
{
    MockMessengerService service;
    const ApplicationState state = service.signIn(123456, QStringLiteral("Tester")).result();

    ApplicationState expected;
    expected.activeUIN = 123456;
    expected.displayName = QStringLiteral("Tester");
    expected.connection = ConnectionState::online(PresenceStatus::online);
    expected.selectedPresence = PresenceStatus::online;
    expected.groups = SyntheticData::groups();
    expected.contacts = SyntheticData::contacts();
    expected.conversations = SyntheticData::conversations();
    // Added on top of the synthetic conversations, not in place of them. That is why two are
    // counted below: this one and the one with 100009.
    expected.conversations.setMessages(100001, {welcomeMessage()});
    expected.authorizationRequests = SyntheticData::authorizationRequests();
    expected.sessions = SyntheticData::sessions();
    expected.directoryResults = SyntheticData::directoryResults();
    expected.mockMode = true;
    EXPECT_EQ(state, expected);

    // The preview conversation stays beside the welcome one.
    EXPECT_EQ(state.conversations.size(), 2u);
    EXPECT_EQ(state.conversations.messages(100001), QList<ChatMessage>{welcomeMessage()});
    EXPECT_FALSE(state.conversations.messages(100009).isEmpty());
    // These values are spelled out because the comparison above would still pass if the defaults
    // themselves changed.
    EXPECT_EQ(state.selectedPeerUIN, std::nullopt);
    EXPECT_EQ(state.privacy, ServerPrivacy{});
    EXPECT_TRUE(state.blockedUINs.empty());
}

// A null name falls back to the UIN in decimal digits, while a name of two spaces is kept
// untrimmed. So the fallback depends on the name being empty, not on it looking blank.
TEST(MockSignIn, TakesTheDisplayNameAsTheReducerDoes)
{
    struct Case {
        QString given;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Tester"), QStringLiteral("Tester")},
        {QString(), QStringLiteral("150000000")},
        {QStringLiteral("  "), QStringLiteral("  ")},
    };
    MockMessengerService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(service.signIn(150000000, c.given).result().displayName, c.shown);
    }
}

// 150000001 is one past 150000000, which the test before this one signs in with. 99999 and 0 are
// too low.
TEST(MockSignIn, RefusesAnInvalidUINWithTheReducersError)
{
    MockMessengerService service;
    for (quint64 uin : {quint64(0), quint64(99999), quint64(150000001)}) {
        SCOPED_TRACE(uin);
        try {
            // Waiting rethrows the exception held in the future. Without it a refused sign-in
            // would go unnoticed, and the next line reports one that was accepted.
            service.signIn(uin, QStringLiteral("Tester")).waitForFinished();
            ADD_FAILURE() << "no error";
        } catch (const DomainError& error) {
            EXPECT_EQ(error, DomainError::invalidUIN());
        }
    }
}

// One service is used throughout, so anything left over from an earlier sign-in would show up as a
// difference. The last check, with another UIN, shows that the comparison can fail at all.
TEST(MockSignIn, EverySignInBuildsAFreshEqualState)
{
    MockMessengerService service;
    const ApplicationState first = service.signIn(100002, QStringLiteral("A")).result();
    const ApplicationState second = service.signIn(100002, QStringLiteral("A")).result();
    EXPECT_EQ(first, second);
    EXPECT_NE(service.signIn(100003, QStringLiteral("A")).result(), first);
}

TEST(MockReply, AnswersWithTheSentTextIdsAndOneSecondLater)
{
    const Date sentAt = Date::fromSecondsSince1970(1786233600.25);
    SharedContactCard card{100010, QStringLiteral("Card")};
    AttachmentDescriptor attachment{};
    attachment.id = QStringLiteral("attachment-1");
    attachment.kind = AttachmentKind::file;

    struct Case {
        const char* name;
        ChatMessage sent;
        QString expectedText;
    };
    ChatMessage plain;
    plain.id = QStringLiteral("x");
    plain.serverID = QStringLiteral("mock-server-x");
    plain.peerUIN = 100009;
    plain.outgoing = true;
    plain.text = QStringLiteral("hi");
    plain.timestamp = sentAt;
    plain.delivery = DeliveryState::serverAccepted;

    // Empty text still gets the whole prefix with its trailing space, and neither the card nor the
    // attachment is echoed back.
    ChatMessage withExtras = plain;
    withExtras.text.clear();
    withExtras.sharedContacts = {card};
    withExtras.attachment = attachment;

    const Case cases[] = {
        {"plain text", plain, QStringLiteral("Mock reply: hi")},
        {"empty text with a card and an attachment", withExtras, QStringLiteral("Mock reply: ")},
    };
    MockMessengerService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessage reply = service.reply(100011, c.sent).result();

        ChatMessage expected;
        expected.id = QStringLiteral("mock-reply-x");
        expected.serverID = QStringLiteral("mock-answer-x");
        expected.peerUIN = 100011;
        expected.outgoing = false;
        expected.text = c.expectedText;
        expected.timestamp = Date::fromSecondsSince1970(1786233601.25);
        expected.delivery = DeliveryState::recipientDelivered;
        EXPECT_EQ(reply, expected);
        EXPECT_TRUE(reply.sharedContacts.isEmpty());
        EXPECT_FALSE(reply.attachment.has_value());
    }
}

// The store accepts a sent mock message under "mock-server-" + its id; the reply to it
// must still be received as a new message, not dropped as a duplicate delivery.
TEST(MockReply, IsNeverTakenForADuplicateOfTheSentMessageOrAnEarlierReply)
{
    MockMessengerService service;
    ApplicationState state = service.signIn(123456, QStringLiteral("Tester")).result();
    // Counted after sign-in, so the messages that sign-in itself brings are not mistaken for new
    // ones.
    const qsizetype before = state.conversations.messageCount();

    for (int index = 0; index < 2; ++index) {
        ChatMessage sent;
        // The two ids differ in their last digit alone, so reply ids that lost the end of the sent
        // id would collide in the second round.
        sent.id = QStringLiteral("0f0e0d0c-0b0a-4000-8000-00000000000%1").arg(index);
        sent.peerUIN = 100009;
        sent.outgoing = true;
        sent.text = QStringLiteral("hello");
        sent.timestamp = Date::fromSecondsSince1970(1786233600 + index);
        ApplicationReducer::apply(state, ApplicationAction::queueMessage(sent));
        const QString acceptedAs = QStringLiteral("mock-server-") + sent.id;
        // Changes the stored message, not the local one: the service is handed a message that has
        // no server id and must build the reply's ids from its id.
        ApplicationReducer::apply(state, ApplicationAction::markServerAccepted(sent.id, acceptedAs));

        const ChatMessage reply = service.reply(100009, sent).result();
        // Both prefixes have 12 characters, so with a 36-character id both server ids have 48.
        // They can be told apart by their text, not by their length.
        ASSERT_EQ(reply.serverID->size(), QStringLiteral("mock-server-").size() + sent.id.size());
        ApplicationReducer::apply(state, ApplicationAction::receiveMessage(reply));
        EXPECT_EQ(state.conversations.messages(100009).last(), reply);
    }
    // Two rounds with one sent message and one reply in each make four. A reply dropped as a
    // duplicate would leave fewer.
    EXPECT_EQ(state.conversations.messageCount(), before + 4);
}

} // namespace
} // namespace zav
