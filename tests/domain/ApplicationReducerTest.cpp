/*
 * Checks the reducer that turns an application state and an action into the next state. Most tests
 * start from baseState, run one or more actions through reduce, which returns a new state, or
 * apply, which edits the state it is given, and compare the outcome with a state or fields built
 * by hand. Invalid input is expected to raise a domain error and leave the state alone, which the
 * refusal tables check. DeliveryTest adds a larger set of conversations in which ids repeat, for
 * the rules on delivery progress and on finding messages by local or server id.
 */
#include "tests/domain/DomainTestSupport.h"

#include "domain/ApplicationReducer.h"
#include "domain/DomainError.h"

#include <gtest/gtest.h>

#include <functional>

namespace zav {
namespace {

using namespace zav::test;
using Action = ApplicationAction;
using Error = DomainError::Case;

// A fixed instant rather than the current time, so that states built separately compare equal.
const Date someInstant = Date::fromSecondsSinceReferenceDate(123456.5);

// Signed in as `me` in mock mode (so that keeping the flag differs from resetting it),
// offline, with two contacts of alice's UIN (only the first one counts) and one
// conversation in each direction.
ApplicationState baseState()
{
    // Starts from signedOut(false), so the true flag that the sign-out cases expect can only have
    // come in through signedIn.
    ApplicationState state = ApplicationReducer::reduce(ApplicationState::signedOut(false),
                                                        Action::signedIn(me, QStringLiteral("Me"), true));
    // The two contacts with alice's UIN carry different unread counts, 2 at index 0 and 5 at index
    // 2, so a change to the wrong one shows up in a comparison. Later expectations address
    // contacts by these indexes, with bob at 1, so the order must stay.
    state.contacts = {contact(alice, QStringLiteral("Alice"), 2), contact(bob, QStringLiteral("Bob")),
                      contact(alice, QStringLiteral("Alice again"), 5)};
    // The refusal test looks up the id "o1" and the server id "s1" from here after each refused
    // action, and the merge tests count on alice and bob having exactly one message each.
    state.conversations = Conversations{
        {alice, {outgoingMessage(QStringLiteral("o1"), alice)}},
        {bob, {incomingMessage(QStringLiteral("i1"), QStringLiteral("s1"), bob)}},
    };
    // "r1" appears twice with different requesters: deciding it has to remove both entries but may
    // add only 100050, the first. "r2" comes from bob, who already is a contact, so accepting it
    // must not add him again.
    state.authorizationRequests = {
        AuthorizationRequest{QStringLiteral("r1"), 100050, QStringLiteral("Nora"), QStringLiteral("add me")},
        AuthorizationRequest{QStringLiteral("r2"), bob, QStringLiteral("Bob"), QString()},
        AuthorizationRequest{QStringLiteral("r1"), 100051, QStringLiteral("Twin"), QString()},
    };
    // The last value marks the current session. Revoking "here" therefore signs the account out,
    // while revoking "there" only drops the two entries that share that id.
    state.sessions = {
        SessionInfo{QStringLiteral("here"), QStringLiteral("this"), someInstant, someInstant, someInstant, true},
        SessionInfo{QStringLiteral("there"), QStringLiteral("other"), someInstant, someInstant, someInstant, false},
        SessionInfo{QStringLiteral("there"), QStringLiteral("other twin"), someInstant, someInstant, someInstant,
                    false},
    };
    state.blockedUINs = {100070};
    return state;
}

// One row of a table: expectedChange edits a copy of the start state into the expected one. An
// empty function body thus states that the action must change nothing.
struct ActionCase {
    const char* name;
    Action action;
    std::function<void(ApplicationState&)> expectedChange;
};

// Runs each action through both entry points and compares whole states, so a case also fails when
// a compared field changes that its expectedChange did not mention. The name is streamed into the
// failure message because all cases share the same two checks.
void expectResults(const ApplicationState& start, const std::vector<ActionCase>& cases)
{
    for (const ActionCase& c : cases) {
        ApplicationState expected = start;
        c.expectedChange(expected);
        EXPECT_EQ(ApplicationReducer::reduce(start, c.action), expected) << c.name;
        // A new copy for each case, since apply edits its argument and the next case must begin
        // from the untouched start.
        ApplicationState inPlace = start;
        ApplicationReducer::apply(inPlace, c.action);
        EXPECT_EQ(inPlace, expected) << c.name << " (in place)";
    }
}

TEST(ApplicationReducerTest, AccountConnectionAndListActions)
{
    const ApplicationState start = baseState();
    const QList<SessionInfo> newSessions{
        SessionInfo{QStringLiteral("s"), QStringLiteral("c"), someInstant, someInstant, someInstant, true}};
    const QList<DirectoryResult> results{
        DirectoryResult{100060, QStringLiteral("n"), QString(), QString(), QString(), std::nullopt, false}};
    const ServerPrivacy privacy{false, true, false, 9};

    // The cases do not build on each other: each one begins at baseState, so rows can be added or
    // moved freely. The expected functions rely on its indexes, with alice's first contact at 0,
    // bob at 1 and alice's second contact at 2.
    expectResults(start, {
        {"connecting keeps its attempt", Action::connecting(3),
         [](ApplicationState& s) { s.connection = ConnectionState::connecting(3); }},
        {"connecting with attempt 0 counts as 1", Action::connecting(0),
         [](ApplicationState& s) { s.connection = ConnectionState::connecting(1); }},
        {"connecting with a negative attempt counts as 1", Action::connecting(-5),
         [](ApplicationState& s) { s.connection = ConnectionState::connecting(1); }},
        {"connected sets presence and connection", Action::connected(PresenceStatus::away),
         [](ApplicationState& s) {
             // The presence goes to two places: the user's own selection and the online connection
             // state. Setting just one of them would fail the comparison.
             s.selectedPresence = PresenceStatus::away;
             s.connection = ConnectionState::online(PresenceStatus::away);
         }},
        {"connection lost waits", Action::connectionLost(3, someInstant),
         [](ApplicationState& s) { s.connection = ConnectionState::waiting(3, someInstant); }},
        {"connection lost with attempt 0", Action::connectionLost(0, someInstant),
         [](ApplicationState& s) { s.connection = ConnectionState::waiting(1, someInstant); }},
        {"connection failed keeps even an empty reason", Action::connectionFailed(QString()),
         [](ApplicationState& s) { s.connection = ConnectionState::offline(QString()); }},
        {"update required", Action::updateRequired(QStringLiteral("Please update")),
         [](ApplicationState& s) { s.connection = ConnectionState::updateRequired(QStringLiteral("Please update")); }},
        {"own profile is trimmed", Action::replaceOwnProfile(QStringLiteral(" Ann Lee\n")),
         [](ApplicationState& s) { s.displayName = QStringLiteral("Ann Lee"); }},
        {"blank own profile gives the UIN", Action::replaceOwnProfile(QStringLiteral(" \t\n ")),
         [](ApplicationState& s) { s.displayName = QStringLiteral("100001"); }},
        {"presence of the first matching contact", Action::updatePresence(alice, PresenceStatus::away, true),
         [](ApplicationState& s) {
             // Index 2 has the same UIN but is left out here on purpose: the comparison fails if
             // the second contact changes as well.
             s.contacts[0].presence = PresenceStatus::away;
             s.contacts[0].mobileOnline = true;
         }},
        {"offline clears the mobile flag", Action::updatePresence(bob, PresenceStatus::offline, true),
         [](ApplicationState& s) {
             // The action passes true for the mobile flag and false is still expected, so the
             // offline presence outweighs the flag that came with it.
             s.contacts[1].presence = PresenceStatus::offline;
             s.contacts[1].mobileOnline = false;
         }},
        {"invisible clears the mobile flag", Action::updatePresence(bob, PresenceStatus::invisible, true),
         [](ApplicationState& s) { s.contacts[1].presence = PresenceStatus::invisible; }},
        {"presence of a stranger changes nothing", Action::updatePresence(stranger, PresenceStatus::away, true),
         [](ApplicationState&) {}},
        {"presence for an invalid UIN is not refused", Action::updatePresence(5, PresenceStatus::away, true),
         [](ApplicationState&) {}},
        {"selecting resets the first contact's unread count", Action::selectConversation(alice),
         [](ApplicationState& s) {
             // The unread count goes from 2 to 0 at index 0, while the 5 at index 2 has to stay.
             s.selectedPeerUIN = alice;
             s.contacts[0].unreadCount = 0;
         }},
        {"a UIN without a contact is still selected", Action::selectConversation(stranger),
         [](ApplicationState& s) { s.selectedPeerUIN = stranger; }},
        {"closing an unselected conversation", Action::closeConversation(alice), [](ApplicationState&) {}},
        {"privacy", Action::replacePrivacy(privacy), [&](ApplicationState& s) { s.privacy = privacy; }},
        {"authorization requests", Action::replaceAuthorizationRequests({}),
         [](ApplicationState& s) { s.authorizationRequests.clear(); }},
        {"sessions", Action::replaceSessions(newSessions), [&](ApplicationState& s) { s.sessions = newSessions; }},
        {"directory results", Action::replaceDirectoryResults(results),
         [&](ApplicationState& s) { s.directoryResults = results; }},
        {"blocking", Action::setBlocked(100071, true), [](ApplicationState& s) { s.blockedUINs.insert(100071); }},
        {"unblocking", Action::setBlocked(100070, false), [](ApplicationState& s) { s.blockedUINs.clear(); }},
        {"unblocking a UIN that is not blocked", Action::setBlocked(100071, false), [](ApplicationState&) {}},
        {"whole block list", Action::replaceBlocked({100000, 150000000}),
         [](ApplicationState& s) { s.blockedUINs = {100000, 150000000}; }},
        {"declining removes every request with the id", Action::decideAuthorization(QStringLiteral("r1"), false),
         [](ApplicationState& s) { s.authorizationRequests = {s.authorizationRequests.at(1)}; }},
        {"accepting adds the first request's requester", Action::decideAuthorization(QStringLiteral("r1"), true),
         [](ApplicationState& s) {
             // Of the requests r1, r2, r1 only index 1 remains. The braces copy that element
             // before the assignment replaces the list it comes from.
             s.authorizationRequests = {s.authorizationRequests.at(1)};
             // The name and UIN come from the first "r1" request, so Nora with 100050 is added and
             // 100051 is not. The new contact goes to the end of the list and starts offline.
             s.contacts.append(Contact{100050, QStringLiteral("Nora"), QString(), std::nullopt,
                                       PresenceStatus::offline, false, false, 0});
         }},
        {"accepting a contact only removes the request", Action::decideAuthorization(QStringLiteral("r2"), true),
         [](ApplicationState& s) { s.authorizationRequests.removeAt(1); }},
        {"deciding an unknown request", Action::decideAuthorization(QStringLiteral("nope"), true),
         [](ApplicationState&) {}},
        {"revoking another session removes every copy", Action::revokeSession(QStringLiteral("there")),
         [](ApplicationState& s) { s.sessions = {s.sessions.at(0)}; }},
        {"revoking an unknown session", Action::revokeSession(QStringLiteral("nope")), [](ApplicationState&) {}},
        {"revoking the current session signs out", Action::revokeSession(QStringLiteral("here")),
         [](ApplicationState& s) { s = ApplicationState::signedOut(true); }},
        {"signing out keeps the mock flag", Action::signOut(),
         [](ApplicationState& s) { s = ApplicationState::signedOut(true); }},
    });
}

// Closing clears the selection only if the closed peer is the selected one. Both checks can start
// from the same state because reduce returns its result and leaves its input as it was.
TEST(ApplicationReducerTest, ClosingTheSelectedConversation)
{
    const ApplicationState selected = ApplicationReducer::reduce(baseState(), Action::selectConversation(bob));
    EXPECT_EQ(ApplicationReducer::reduce(selected, Action::closeConversation(bob)).selectedPeerUIN, std::nullopt);
    EXPECT_EQ(ApplicationReducer::reduce(selected, Action::closeConversation(alice)).selectedPeerUIN, bob);
}

TEST(ApplicationReducerTest, SelectingAPresenceMovesTheConnectionByItsCase)
{
    // Only two kinds of connection react to a presence choice: offline begins connecting with
    // attempt 1, unless the choice is offline itself, and online takes over the new presence. The
    // other kinds keep their attempt, time or text unchanged. In the offline to offline row the
    // reason "lost" has to survive too.
    const struct {
        const char* name;
        ConnectionState from;
        PresenceStatus presence;
        ConnectionState expected;
    } cases[] = {
        {"offline starts connecting", ConnectionState::offline(), PresenceStatus::online,
         ConnectionState::connecting(1)},
        {"offline with a reason starts connecting", ConnectionState::offline(QStringLiteral("lost")),
         PresenceStatus::away, ConnectionState::connecting(1)},
        {"offline stays offline for offline", ConnectionState::offline(QStringLiteral("lost")),
         PresenceStatus::offline, ConnectionState::offline(QStringLiteral("lost"))},
        {"online shows the new presence", ConnectionState::online(PresenceStatus::online), PresenceStatus::offline,
         ConnectionState::online(PresenceStatus::offline)},
        {"waiting stays", ConnectionState::waiting(4, someInstant), PresenceStatus::away,
         ConnectionState::waiting(4, someInstant)},
        {"connecting stays", ConnectionState::connecting(2), PresenceStatus::away, ConnectionState::connecting(2)},
        {"update required stays", ConnectionState::updateRequired(QStringLiteral("x")), PresenceStatus::away,
         ConnectionState::updateRequired(QStringLiteral("x"))},
        {"signed out stays", ConnectionState::signedOut(), PresenceStatus::away, ConnectionState::signedOut()},
    };
    for (const auto& c : cases) {
        ApplicationState state = baseState();
        // Set directly instead of through actions, so a case can begin in any connection state,
        // even a signed-out connection on an account that is signed in.
        state.connection = c.from;
        const ApplicationState result = ApplicationReducer::reduce(state, Action::selectPresence(c.presence));
        EXPECT_EQ(result.connection, c.expected) << c.name;
        // The choice is stored in every row, even where the connection does not move.
        EXPECT_EQ(result.selectedPresence, c.presence) << c.name;
    }
}

TEST(ApplicationReducerTest, SigningInStartsAFreshState)
{
    // Fills the state with leftovers of the previous account: besides the contacts, requests,
    // sessions and blocked UINs of baseState there are a live connection, a selection and a
    // privacy revision. Signing in as someone else must carry none of them over.
    ApplicationState state = baseState();
    state.connection = ConnectionState::online(PresenceStatus::online);
    state.selectedPeerUIN = alice;
    state.privacy.revision = 7;

    const ApplicationState fresh = ApplicationReducer::reduce(state, Action::signedIn(alice, QString(), false));
    // Built from signedOut, so whatever is not set below is expected to have its signed-out value.
    ApplicationState expected = ApplicationState::signedOut(false);
    expected.activeUIN = alice;
    // An empty name is replaced by the UIN written in decimal.
    expected.displayName = QStringLiteral("100002");
    // Signing in does not connect. The connection waits in offline, from which choosing a presence
    // starts the first attempt.
    expected.connection = ConnectionState::offline();
    EXPECT_EQ(fresh, expected);

    // Only a truly empty name falls back to the UIN here, and two blanks are kept as they are.
    // This differs from replaceOwnProfile, which trims first and so turns a blank name into the
    // UIN.
    EXPECT_EQ(ApplicationReducer::reduce(state, Action::signedIn(alice, QStringLiteral("  "), false)).displayName,
              QStringLiteral("  "));
}

TEST(ApplicationReducerTest, SignedOutAccountIgnoresProfileAndAcceptsConnectionChanges)
{
    const ApplicationState signedOut = ApplicationState::signedOut(true);
    // With no account there is no profile to change, and the action is ignored instead of refused:
    // the state comes back equal and no error is raised.
    EXPECT_EQ(ApplicationReducer::reduce(signedOut, Action::replaceOwnProfile(QStringLiteral("Name"))), signedOut);
    // Connection actions do not ask for an account, so the connection goes online even in a
    // signed-out state.
    EXPECT_EQ(ApplicationReducer::reduce(signedOut, Action::connected(PresenceStatus::online)).connection,
              ConnectionState::online(PresenceStatus::online));
}

TEST(ApplicationReducerTest, RefusedActionsLeaveTheStateExactlyAsItWas)
{
    // Breaks two rules for queueMessage, being incoming and having peer 5, which shows that
    // direction is checked before the UIN. For receiveMessage the direction is right, so the same
    // message fails on the UIN.
    const ChatMessage incomingToInvalid = incomingMessage(QStringLiteral("x"), std::nullopt, 5);
    // The limits sit just outside the valid UIN range: 99999 and 150000001 are refused, while
    // 100000 and 150000000 are accepted in the block list case of the table above. The merge rows
    // use "o1", which alice's conversation already holds, so they try a refused merge with an id
    // that exists.
    const struct {
        const char* name;
        Action action;
        Error error;
    } cases[] = {
        {"sign in below the range", Action::signedIn(99999, QStringLiteral("x"), false), Error::invalidUIN},
        {"sign in above the range", Action::signedIn(150000001, QStringLiteral("x"), false), Error::invalidUIN},
        {"sign in as 0", Action::signedIn(0, QString(), false), Error::invalidUIN},
        {"select an invalid conversation", Action::selectConversation(99999), Error::invalidUIN},
        {"block an invalid UIN", Action::setBlocked(150000001, true), Error::invalidUIN},
        {"unblock an invalid UIN", Action::setBlocked(0, false), Error::invalidUIN},
        {"a block list with one invalid member", Action::replaceBlocked({100000, 99999}), Error::invalidUIN},
        {"a block list whose invalid member comes last", Action::replaceBlocked({100000, 150000001}),
         Error::invalidUIN},
        {"queue an incoming message, direction first", Action::queueMessage(incomingToInvalid),
         Error::invalidMessageDirection},
        {"queue a message to oneself", Action::queueMessage(outgoingMessage(QStringLiteral("x"), me)),
         Error::invalidUIN},
        {"queue an empty message", Action::queueMessage(outgoingMessage(QStringLiteral("x"), alice, QString())),
         Error::invalidMessageLength},
        {"receive an outgoing message", Action::receiveMessage(outgoingMessage(QStringLiteral("x"), alice)),
         Error::invalidMessageDirection},
        {"receive from an invalid UIN", Action::receiveMessage(incomingToInvalid), Error::invalidUIN},
        {"merge a message to oneself",
         Action::mergePersistedMessage(incomingMessage(QStringLiteral("o1"), std::nullopt, me)), Error::invalidUIN},
        {"merge an over-long message",
         Action::mergePersistedMessage(outgoingMessage(QStringLiteral("o1"), alice, QString(16385, u'a'))),
         Error::invalidMessageLength},
    };
    const ApplicationState start = baseState();
    for (const auto& c : cases) {
        // The check on reduce proves the error alone. The untouched state matters for apply, which
        // works on the caller's own object.
        EXPECT_EQ(refusalOf([&] { ApplicationReducer::reduce(start, c.action); }), c.error) << c.name;
        ApplicationState inPlace = start;
        EXPECT_EQ(refusalOf([&] { ApplicationReducer::apply(inPlace, c.action); }), c.error) << c.name;
        // The action has to take effect completely or not at all. For the block list {100000,
        // 150000001} this means that 100000 must not have been put in before the second member is
        // refused.
        EXPECT_EQ(inPlace, start) << c.name;
        // The indexes were not touched either: lookups still find what they found before.
        EXPECT_EQ(inPlace.conversations.positionsOfID(QStringLiteral("o1")),
                  (QList<Conversations::Position>{{alice, 0}}))
            << c.name;
        EXPECT_TRUE(inPlace.conversations.containsServerID(QStringLiteral("s1"))) << c.name;
    }
}

TEST(ApplicationReducerTest, MessagesNeedASignedInAccount)
{
    // The messages below have a valid peer, text and direction, so the missing account is the only
    // reason left for invalidUIN.
    const ApplicationState signedOut = ApplicationState::signedOut(true);
    EXPECT_EQ(refusalOf([&] {
                  ApplicationReducer::reduce(signedOut, Action::queueMessage(outgoingMessage(QStringLiteral("x"), alice)));
              }),
              Error::invalidUIN);
    EXPECT_EQ(refusalOf([&] {
                  ApplicationReducer::reduce(
                      signedOut, Action::receiveMessage(incomingMessage(QStringLiteral("x"), std::nullopt, alice)));
              }),
              Error::invalidUIN);
}

// Calls the validation directly with the active UIN as an argument, so no state is needed. The
// limit is 16384 bytes of UTF-8, not characters: 5461 euro signs make 16383 bytes and pass, 5462
// make 16386 and fail. With the emoji, 4096 make exactly 16384 and pass, although that is only
// 8192 UTF-16 units, and 4097 make 16388.
TEST(ApplicationReducerTest, MessageValidation)
{
    const QString euro(u'€'); // three UTF-8 bytes
    const QString emoji = QString::fromUcs4(U"\U0001F600"); // four UTF-8 bytes, two UTF-16 units
    ChatMessage withCard = outgoingMessage(QStringLiteral("c"), alice, QString());
    // A shared contact counts as content, so the message is valid in spite of its empty text.
    withCard.sharedContacts = {SharedContactCard{bob, QStringLiteral("Bob")}};
    ChatMessage withAttachment = outgoingMessage(QStringLiteral("a"), alice, QString());
    // A default-constructed descriptor is enough: having an attachment makes the message valid,
    // whatever its fields say.
    withAttachment.attachment = AttachmentDescriptor{};
    // Wrong in two ways, with peer 1 and 20000 bytes of text, so the reported error reveals which
    // check runs first.
    ChatMessage invalidPeerAndTooLong = outgoingMessage(QStringLiteral("x"), 1, QString(20000, u'a'));

    const struct {
        const char* name;
        ChatMessage message;
        std::optional<quint64> activeUIN;
        std::optional<Error> error;
    } cases[] = {
        {"a plain text", outgoingMessage(QStringLiteral("m"), alice), me, std::nullopt},
        {"nobody signed in", outgoingMessage(QStringLiteral("m"), alice), std::nullopt, Error::invalidUIN},
        {"an invalid signed-in UIN", outgoingMessage(QStringLiteral("m"), alice), quint64(99999), Error::invalidUIN},
        {"an invalid peer", outgoingMessage(QStringLiteral("m"), 150000001), me, Error::invalidUIN},
        {"a message to oneself", outgoingMessage(QStringLiteral("m"), me), me, Error::invalidUIN},
        {"the UIN is checked before the length", invalidPeerAndTooLong, me, Error::invalidUIN},
        {"exactly the byte limit", outgoingMessage(QStringLiteral("m"), alice, QString(16384, u'a')), me,
         std::nullopt},
        {"one byte over", outgoingMessage(QStringLiteral("m"), alice, QString(16385, u'a')), me,
         Error::invalidMessageLength},
        {"5461 three-byte characters", outgoingMessage(QStringLiteral("m"), alice, euro.repeated(5461)), me,
         std::nullopt},
        {"5462 three-byte characters count bytes", outgoingMessage(QStringLiteral("m"), alice, euro.repeated(5462)),
         me, Error::invalidMessageLength},
        {"4096 four-byte characters", outgoingMessage(QStringLiteral("m"), alice, emoji.repeated(4096)), me,
         std::nullopt},
        {"4097 four-byte characters", outgoingMessage(QStringLiteral("m"), alice, emoji.repeated(4097)), me,
         Error::invalidMessageLength},
        {"nothing in it", outgoingMessage(QStringLiteral("m"), alice, QString()), me, Error::invalidMessageLength},
        {"blanks are not empty", outgoingMessage(QStringLiteral("m"), alice, QStringLiteral("  ")), me,
         std::nullopt},
        {"an empty text with a card", withCard, me, std::nullopt},
        {"an empty text with an attachment", withAttachment, me, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty optional in the table means that no refusal is expected, so accepted and
        // refused messages share this one comparison.
        EXPECT_EQ(refusalOf([&] { ApplicationReducer::validateMessage(c.message, c.activeUIN); }), c.error)
            << c.name;
    }
}

TEST(ApplicationReducerTest, QueueingAppendsEvenARepeatedID)
{
    ApplicationState state = baseState();
    // Alice's conversation already has an "o1" from baseState. Queueing does not look for
    // duplicates, so the count goes from 1 to 2.
    ApplicationReducer::apply(state, Action::queueMessage(outgoingMessage(QStringLiteral("o1"), alice)));
    ApplicationReducer::apply(state, Action::queueMessage(outgoingMessage(QStringLiteral("n1"), stranger)));
    EXPECT_EQ(state.conversations.messages(alice).size(), 2);
    // The first message to a peer creates the conversation, even for a UIN that is not a contact.
    EXPECT_EQ(state.conversations.messages(stranger), QList<ChatMessage>{outgoingMessage(QStringLiteral("n1"), stranger)});
    // Queueing neither adds the stranger as a contact nor changes an unread count.
    EXPECT_EQ(state.contacts, baseState().contacts);
}

// Gives each delivery test the same conversations, which they address by index. Alice has the
// outgoing "o1" at 0, the incoming "o1" without a server id at 1, the delivered "d1" with server
// id "sd" at 2 and the failed "f1" at 3. Bob has the incoming "i1" with server id "s1" at 0 and
// the outgoing "o1" at 1. New messages belong at the end, or these indexes shift.
class DeliveryTest : public testing::Test {
protected:
    // The same local id twice for alice (once incoming), once for bob; bob also has an
    // incoming message under the server id "s1".
    DeliveryTest()
    {
        state = baseState();
        ChatMessage delivered = outgoingMessage(QStringLiteral("d1"), alice);
        delivered.serverID = QStringLiteral("sd");
        delivered.delivery = DeliveryState::recipientDelivered;
        ChatMessage failed = outgoingMessage(QStringLiteral("f1"), alice);
        failed.delivery = DeliveryState::permanentlyFailed;
        // Replaces the conversations of baseState as a whole. Appending to them would leave an
        // extra "o1" and "i1" in front and move the indexes.
        state.conversations = Conversations{
            {alice,
             {outgoingMessage(QStringLiteral("o1"), alice), incomingMessage(QStringLiteral("o1"), std::nullopt, alice),
              delivered, failed}},
            {bob, {incomingMessage(QStringLiteral("i1"), QStringLiteral("s1"), bob), outgoingMessage(QStringLiteral("o1"), bob)}},
        };
    }

    // The index counts from 0 and must exist, as QList::at does not accept one out of range. The
    // tests call this again after each action instead of holding on to the reference.
    const ChatMessage& message(quint64 peer, qsizetype index) const
    {
        return state.conversations.messages(peer).at(index);
    }

    ApplicationState state;
};

TEST_F(DeliveryTest, ServerAcceptanceTouchesEveryOutgoingCopyInEveryConversation)
{
    // The first argument is the local id to look for, the second the server id to store. The match
    // covers all conversations, so alice's copy at 0 and bob's at 1 both get "S", while the
    // incoming message with the same id is left out.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("o1"), QStringLiteral("S")));
    EXPECT_EQ(message(alice, 0).serverID, QStringLiteral("S"));
    EXPECT_EQ(message(alice, 0).delivery, DeliveryState::serverAccepted);
    EXPECT_EQ(message(bob, 1).serverID, QStringLiteral("S"));
    EXPECT_EQ(message(alice, 1), incomingMessage(QStringLiteral("o1"), std::nullopt, alice)) << "incoming untouched";

    // The two fields follow different rules: the server id is overwritten, from "sd" to "sd2", but
    // the delivery state stays at recipientDelivered because that is further along than
    // serverAccepted.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("d1"), QStringLiteral("sd2")));
    EXPECT_EQ(message(alice, 2).delivery, DeliveryState::recipientDelivered) << "delivery never goes back";
    EXPECT_EQ(message(alice, 2).serverID, QStringLiteral("sd2"));

    // A permanent failure is not the end: a later acceptance by the server still replaces it.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("f1"), QStringLiteral("sf")));
    EXPECT_EQ(message(alice, 3).delivery, DeliveryState::serverAccepted);
}

// Lookups by server id have to follow each change of that id. If the old value stayed findable, a
// delivery notice could reach the wrong message and a new message could be dropped as a duplicate.
TEST_F(DeliveryTest, AReplacedServerIDIsFoundUnderItsNewValueOnly)
{
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("d1"), QStringLiteral("sd2")));
    EXPECT_FALSE(ApplicationReducer::containsServerID(state.conversations, QStringLiteral("sd")));
    EXPECT_TRUE(ApplicationReducer::containsServerID(state.conversations, QStringLiteral("sd2")));

    // Hands "sd", which "d1" has just given up, to "f1". The delivery notice for "sd" must then
    // take "f1" at index 3 from serverAccepted to recipientDelivered.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("f1"), QStringLiteral("sd")));
    ApplicationReducer::apply(state, Action::markRecipientDelivered(QStringLiteral("sd")));
    EXPECT_EQ(message(alice, 3).delivery, DeliveryState::recipientDelivered);
    EXPECT_EQ(message(alice, 2).serverID, QStringLiteral("sd2"));

    // A message received under the old server id is new again.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("f1"), QStringLiteral("sf")));
    // Counted after "f1" has moved on to "sf", when no message holds "sd" any longer. The received
    // message is therefore appended and the count goes from 4 to 5.
    const qsizetype before = state.conversations.messages(alice).size();
    ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("n"), QStringLiteral("sd"), alice)));
    EXPECT_EQ(state.conversations.messages(alice).size(), before + 1);
}

TEST_F(DeliveryTest, RecipientDeliveryTouchesEitherDirection)
{
    // Gives both outgoing "o1" copies the server id that bob's incoming "i1" already has. Three
    // messages then share "s1", and the delivery notice has to reach all of them, whatever their
    // direction or conversation.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("o1"), QStringLiteral("s1")));
    ApplicationReducer::apply(state, Action::markRecipientDelivered(QStringLiteral("s1")));
    for (const auto& [peer, index] : {std::pair{alice, 0}, std::pair{bob, 0}, std::pair{bob, 1}})
        EXPECT_EQ(message(peer, index).delivery, DeliveryState::recipientDelivered) << peer << " " << index;

    // A notice for a server id that no message has is ignored without an error, and the state
    // stays equal.
    const ApplicationState before = state;
    ApplicationReducer::apply(state, Action::markRecipientDelivered(QStringLiteral("unknown")));
    EXPECT_EQ(state, before);
}

TEST_F(DeliveryTest, PermanentFailureOnlyReplacesQueued)
{
    // Moves the "o1" copies at alice 0 and bob 1 past queued. The next line then queues a third
    // copy, at bob 2, so one failure notice meets both accepted and queued messages.
    ApplicationReducer::apply(state, Action::markServerAccepted(QStringLiteral("o1"), QStringLiteral("S")));
    ApplicationReducer::apply(state, Action::queueMessage(outgoingMessage(QStringLiteral("o1"), bob)));
    // Keeps the state from before the failure, to show at the end that alice's incoming "o1" did
    // not change.
    const ApplicationState accepted = state;
    ApplicationReducer::apply(state, Action::markPermanentlyFailed(QStringLiteral("o1")));
    EXPECT_EQ(message(alice, 0).delivery, DeliveryState::serverAccepted);
    EXPECT_EQ(message(bob, 1).delivery, DeliveryState::serverAccepted);
    EXPECT_EQ(message(bob, 2).delivery, DeliveryState::permanentlyFailed);
    EXPECT_EQ(message(alice, 1), accepted.conversations.messages(alice).at(1));
}

TEST_F(DeliveryTest, IDsMatchAsUnicodeText)
{
    // Both spellings show the same word, but one has a single U+00E9 and the other an "e" followed
    // by U+0301. A plain QString comparison calls them different, so ids need to be normalised
    // before they are stored for lookup and before they are searched.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    ApplicationReducer::apply(state, Action::queueMessage(outgoingMessage(composed, alice)));
    // Finds the message queued under the composed id through the decomposed one. The server id is
    // stored composed and searched decomposed below, so both kinds of id are covered.
    ApplicationReducer::apply(state, Action::markServerAccepted(decomposed, composed));
    EXPECT_EQ(state.conversations.messages(alice).last().delivery, DeliveryState::serverAccepted);
    EXPECT_TRUE(ApplicationReducer::containsServerID(state.conversations, decomposed));
}

TEST(ApplicationReducerTest, ReceivingCountsUnreadAndDropsDuplicates)
{
    ApplicationState state = baseState();
    // Alice's messages go from 1 to 2 and the unread count of her first contact from 2 to 3.
    ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("a"), QStringLiteral("sa"), alice)));
    EXPECT_EQ(state.conversations.messages(alice).size(), 2);
    EXPECT_EQ(state.contacts.at(0).unreadCount, 3);
    EXPECT_EQ(state.contacts.at(2).unreadCount, 5) << "only the first contact of a UIN counts";

    // The server id "s1" is already in bob's conversation: a duplicate, wherever it is sent.
    const ApplicationState before = state;
    // The duplicate check looks at server ids in all conversations, not just the sender's. A
    // dropped message leaves no trace, which includes the unread count.
    ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("b"), QStringLiteral("s1"), alice)));
    EXPECT_EQ(state, before);

    // Without a server id nothing is a duplicate.
    for (int i = 0; i < 2; ++i)
        ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("c"), std::nullopt, bob)));
    // The original "i1" plus both copies of "c": repeating a local id does not make a received
    // message a duplicate. Each copy was also counted, taking bob's unread count from 0 to 2.
    EXPECT_EQ(state.conversations.messages(bob).size(), 3);
    EXPECT_EQ(state.contacts.at(1).unreadCount, 2);

    // Selecting bob resets his count of 2 to 0, and the message that follows must leave it there.
    ApplicationReducer::apply(state, Action::selectConversation(bob));
    ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("d"), std::nullopt, bob)));
    EXPECT_EQ(state.contacts.at(1).unreadCount, 0) << "the selected conversation raises no count";

    // A message from a stranger is stored in a new conversation, but no contact is created for it
    // and no count changes.
    const QList<Contact> contacts = state.contacts;
    ApplicationReducer::apply(state, Action::receiveMessage(incomingMessage(QStringLiteral("e"), std::nullopt, stranger)));
    EXPECT_EQ(state.contacts, contacts);
    EXPECT_EQ(state.conversations.messages(stranger).size(), 1);
}

TEST(ApplicationReducerTest, MergingReplacesTheFirstMatchOfThePeersConversation)
{
    ApplicationState state = baseState();
    ChatMessage delivered = outgoingMessage(QStringLiteral("m1"), alice);
    delivered.serverID = QStringLiteral("sm");
    delivered.delivery = DeliveryState::recipientDelivered;
    // The appended messages follow those of baseState, so alice now has "o1" at 0, the delivered
    // "m1" at 1 and the second "m1" at 2, while bob has "i1" at 0 and "m1" at 1.
    state.conversations.append(delivered);
    state.conversations.append(outgoingMessage(QStringLiteral("m1"), alice, QStringLiteral("second copy")));
    state.conversations.append(outgoingMessage(QStringLiteral("m1"), bob));
    const QList<Contact> contacts = state.contacts;

    // The stored copy is still queued, the state already knows it was delivered.
    ChatMessage stored = outgoingMessage(QStringLiteral("m1"), alice, QStringLiteral("stored"));
    stored.serverID = QStringLiteral("sm");
    ApplicationReducer::apply(state, Action::mergePersistedMessage(stored));
    // The merge takes over the stored message in full, its text included, except that the further
    // delivery state of the existing message wins over queued.
    ChatMessage expected = stored;
    expected.delivery = DeliveryState::recipientDelivered;
    EXPECT_EQ(state.conversations.messages(alice).at(1), expected);
    // Only the first match is replaced. The second "m1" of alice and the "m1" of bob keep their
    // content.
    EXPECT_EQ(state.conversations.messages(alice).at(2).text, QStringLiteral("second copy"));
    EXPECT_EQ(state.conversations.messages(bob).at(1), outgoingMessage(QStringLiteral("m1"), bob));

    // Matching by server id under another local id; the new id is found from then on.
    ChatMessage byServerID = incomingMessage(QStringLiteral("other-id"), QStringLiteral("sm"), alice);
    // Again behind the recipientDelivered that index 1 already has, so the merged message must not
    // take the delivery state back.
    byServerID.delivery = DeliveryState::serverAccepted;
    ApplicationReducer::apply(state, Action::mergePersistedMessage(byServerID));
    EXPECT_EQ(state.conversations.messages(alice).at(1).id, QStringLiteral("other-id"));
    EXPECT_EQ(state.conversations.messages(alice).at(1).delivery, DeliveryState::recipientDelivered);
    // The replacement changed the local id at alice 1, so the lookup has to gain "other-id" and
    // lose that position under "m1". The remaining "m1" positions are expected with alice's before
    // bob's.
    EXPECT_EQ(state.conversations.positionsOfID(QStringLiteral("other-id")),
              (QList<Conversations::Position>{{alice, 1}}));
    EXPECT_EQ(state.conversations.positionsOfID(QStringLiteral("m1")),
              (QList<Conversations::Position>{{alice, 2}, {bob, 1}}));

    // Nothing matches in the peer's conversation: appended, even though bob has "i1".
    ApplicationReducer::apply(state, Action::mergePersistedMessage(incomingMessage(QStringLiteral("i1"), QStringLiteral("new"), alice)));
    // Three messages plus the appended one. Merging searches the peer's own conversation for the
    // local id, so bob's "i1" is neither replaced nor moved.
    EXPECT_EQ(state.conversations.messages(alice).size(), 4);
    EXPECT_EQ(state.conversations.messages(bob).size(), 2);

    ApplicationReducer::apply(state, Action::mergePersistedMessage(incomingMessage(QStringLiteral("x"), std::nullopt, stranger)));
    EXPECT_EQ(state.conversations.messages(stranger).size(), 1);
    EXPECT_EQ(state.contacts, contacts) << "merging never counts unread messages";
}

// The merged message matches two different entries: index 1 by the server id "S" and index 2 by
// the local id "second". The earlier position wins whichever id matched, so a search that tried
// local ids first and stopped there would replace the wrong one.
TEST(ApplicationReducerTest, MergingFindsTheEarlierOfAnIDAndAServerIDMatch)
{
    ApplicationState state = baseState();
    ChatMessage withServerID = incomingMessage(QStringLiteral("first"), QStringLiteral("S"), alice);
    state.conversations.append(withServerID);                                 // alice index 1
    state.conversations.append(outgoingMessage(QStringLiteral("second"), alice)); // alice index 2
    ApplicationReducer::apply(state, Action::mergePersistedMessage(incomingMessage(QStringLiteral("second"), QStringLiteral("S"), alice, QStringLiteral("merged"))));
    EXPECT_EQ(state.conversations.messages(alice).at(1).text, QStringLiteral("merged"));
    // The later match is neither replaced nor removed, and still has the text it was created with.
    EXPECT_EQ(state.conversations.messages(alice).at(2).id, QStringLiteral("second"));
    EXPECT_EQ(state.conversations.messages(alice).at(2).text, QStringLiteral("hi"));
}

TEST(ApplicationReducerTest, ContactListReplacementSortsGroupsAndTakesContactsAsGiven)
{
    ApplicationState state = baseState();
    // Groups sort by their number first and by name second: g2 has 1 and comes first, then g3 "a"
    // and g1 "b", which both have 2. The given order differs from the result, so leaving the list
    // unsorted would fail.
    const QList<ContactGroup> given{
        ContactGroup{QStringLiteral("g1"), QStringLiteral("b"), 2},
        ContactGroup{QStringLiteral("g2"), QStringLiteral("z"), 1},
        ContactGroup{QStringLiteral("g3"), QStringLiteral("a"), 2},
    };
    // Deliberately out of alphabetical order and with alice twice: unlike the groups, contacts are
    // neither sorted nor stripped of repeated UINs.
    const QList<Contact> fromServer{contact(bob, QStringLiteral("Bob")), contact(alice, QStringLiteral("Alice")),
                                    contact(alice, QStringLiteral("Alice twin")), contact(stranger, QStringLiteral("New"))};
    ApplicationReducer::apply(state, Action::replaceContacts(given, fromServer));

    EXPECT_EQ(state.groups, (QList<ContactGroup>{given.at(1), given.at(2), given.at(0)}));
    EXPECT_EQ(state.contacts, fromServer) << "nothing is kept from the old list, unread counts included";
}

TEST(ApplicationReducerTest, GroupOrderComparesUnicodeScalarsAfterNormalising)
{
    // Gives all groups the number 0, so that the name alone decides the order.
    const auto group = [](const char* id, const QString& name) {
        return ContactGroup{QString::fromLatin1(id), name, 0};
    };
    // In UTF-16 the emoji begins with the surrogate 0xD83D, which is below 0xFF5E, but as a scalar
    // value U+1F600 is above it. Comparing QStrings by code unit would swap the two.
    const QString supplementary = QString::fromUcs4(U"\U0001F600"); // UTF-16 order puts it before U+FF5E
    const QList<ContactGroup> given{
        group("lower", QStringLiteral("alpha")),
        group("emoji", supplementary),
        group("fullwidth", QStringLiteral("\uFF5E")),
        group("upper", QStringLiteral("Zulu")),
        group("decomposed", QStringLiteral("e\u0301x")), // NFC "éx" sorts after "f"
        group("f", QStringLiteral("f")),
        group("composed", QStringLiteral("\u00e9x")), // equal to "decomposed": keeps the given order
    };
    // Collects ids instead of names, because the ids tell the two groups apart whose names are
    // equal after normalising.
    QStringList order;
    for (const ContactGroup& g : ApplicationReducer::sortedGroups(given))
        order.append(g.id);
    // The first scalars decide: "Z" is U+005A, "a" U+0061, "f" U+0066, "é" U+00E9, then U+FF5E and
    // U+1F600. Upper case thus comes before lower case, with no regard to language rules.
    // "decomposed" stays ahead of "composed" only if the sort is stable.
    EXPECT_EQ(order, QStringList({"upper", "lower", "f", "decomposed", "composed", "fullwidth", "emoji"}));
}

} // namespace
} // namespace zav
