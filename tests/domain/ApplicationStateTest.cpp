/*
 * Checks the application state as a value, the conversation store with its lookups by message ID
 * and server ID, and the reducer that changes both. The early tests build states and stores by
 * hand and watch equality, copying and the lookups after each change. The last one feeds the same
 * random actions to the reducer and to a plain model that scans its lists, and compares the two
 * after each step. Texts that differ only in how Unicode spells an accent must count as the same
 * throughout.
 */
#include "tests/domain/DomainTestSupport.h"

#include "domain/ApplicationReducer.h"
#include "domain/ApplicationState.h"
#include "domain/Conversations.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <map>

namespace zav {
namespace {

using namespace zav::test;
using Action = ApplicationAction;
using Position = Conversations::Position;

TEST(ApplicationStateTest, TheSignedOutStateIsSignedOutNotOffline)
{
    const ApplicationState state = ApplicationState::signedOut(true);
    EXPECT_EQ(state.connection, ConnectionState::signedOut());
    EXPECT_NE(state.connection, ConnectionState::offline());
    EXPECT_EQ(state.activeUIN, std::nullopt);
    EXPECT_EQ(state.selectedPresence, PresenceStatus::offline);
    EXPECT_EQ(state.privacy, (ServerPrivacy{true, true, true, 1}));
    EXPECT_TRUE(state.conversations.empty());
    EXPECT_TRUE(state.mockMode);
    // The flag passed to signedOut ends up in mockMode and takes part in equality, so two
    // signed-out states can still differ.
    EXPECT_NE(state, ApplicationState::signedOut(false));
}

TEST(ApplicationStateTest, EqualityComparesEveryFieldAndTextsAsUnicode)
{
    ApplicationState a = ApplicationState::signedOut(false);
    ApplicationState b = a;
    // Setting an empty list still creates an entry for the peer, and equality sees that entry
    // until the other state has one too.
    a.conversations.setMessages(alice, {});
    EXPECT_NE(a, b) << "an empty conversation differs from none";
    b.conversations.setMessages(alice, {});
    EXPECT_EQ(a, b);

    // One name holds U+00E9, the other a plain e followed by the combining accent U+0301.
    // QString's own comparison tells these apart, so the state has to compare names by canonical
    // equivalence.
    a.displayName = QStringLiteral("Ren\u00e9e");
    b.displayName = QStringLiteral("Rene\u0301e");
    EXPECT_EQ(a, b);

    b.blockedUINs.insert(alice);
    EXPECT_NE(a, b);
    // Cleared first, so that the contact alone accounts for the next inequality.
    b.blockedUINs.clear();
    b.contacts.append(contact(alice, QStringLiteral("A")));
    EXPECT_NE(a, b);
}

TEST(ApplicationStateTest, ACopyWithoutConversationsKeepsEveryOtherField)
{
    // The fields set below differ from their signed-out values; one lost in the copy would
    // otherwise go unnoticed, because it would fall back to an equal default.
    ApplicationState state = ApplicationState::signedOut(false);
    state.activeUIN = alice;
    state.displayName = QStringLiteral("Me");
    state.connection = ConnectionState::online(PresenceStatus::away);
    state.selectedPresence = PresenceStatus::away;
    state.groups.append(ContactGroup{QStringLiteral("g"), QStringLiteral("Friends"), 1});
    state.contacts.append(contact(bob, QStringLiteral("B")));
    state.conversations.setMessages(bob, {outgoingMessage(QStringLiteral("a"), bob)});
    state.selectedPeerUIN = bob;
    state.privacy = ServerPrivacy{true, false, true, 7};
    state.authorizationRequests.append(AuthorizationRequest{QStringLiteral("r"), bob, QStringLiteral("B"), {}});
    SessionInfo session;
    session.id = QStringLiteral("s");
    state.sessions.append(session);
    DirectoryResult found;
    found.uin = bob;
    state.directoryResults.append(found);
    state.blockedUINs.insert(bob);

    const ApplicationState copy = state.withoutConversations();

    EXPECT_TRUE(copy.conversations.empty());
    // The expected value comes from a full copy with only the conversations cleared, so this check
    // reaches as far as the state's equality does.
    ApplicationState expected = state;
    expected.conversations.clear();
    EXPECT_EQ(copy, expected);
}

TEST(ConversationsTest, KeepsItsIndexesInStepWithEveryChange)
{
    Conversations conversations{
        {alice, {outgoingMessage(QStringLiteral("a"), alice), incomingMessage(QStringLiteral("b"), QStringLiteral("sb"), alice)}},
    };
    EXPECT_EQ(conversations.messageCount(), 2);
    // A position is the peer and the index in that peer's list: "b" is Alice's second message,
    // hence {alice, 1}.
    EXPECT_EQ(conversations.positionsOfID(QStringLiteral("b")), (QList<Position>{{alice, 1}}));

    // The same message ID may stand in two conversations at once, and the lookup then has to give
    // both positions.
    conversations.append(incomingMessage(QStringLiteral("b"), QStringLiteral("sc"), bob));
    EXPECT_EQ(conversations.positionsOfID(QStringLiteral("b")), (QList<Position>{{alice, 1}, {bob, 0}}));

    // The replacement has another ID and no server ID, so the old entries for "b" and "sb" must
    // both go, while Bob's "b" stays.
    ChatMessage renamed = incomingMessage(QStringLiteral("c"), std::nullopt, alice);
    conversations.replace({alice, 1}, renamed);
    EXPECT_EQ(conversations.positionsOfID(QStringLiteral("b")), (QList<Position>{{bob, 0}}));
    EXPECT_EQ(conversations.positionsOfID(QStringLiteral("c")), (QList<Position>{{alice, 1}}));
    EXPECT_FALSE(conversations.containsServerID(QStringLiteral("sb")));

    // This replaces Bob's whole list, so what it held leaves both indexes. Alice's "a" and "c" and
    // Bob's "d" make the count of 3.
    conversations.setMessages(bob, {outgoingMessage(QStringLiteral("d"), bob)});
    EXPECT_TRUE(conversations.positionsOfID(QStringLiteral("b")).isEmpty());
    EXPECT_FALSE(conversations.containsServerID(QStringLiteral("sc")));
    EXPECT_EQ(conversations.messageCount(), 3);

    conversations.clear();
    EXPECT_TRUE(conversations.positionsOfID(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(conversations.messageCount(), 0);
    // Asking for a peer without a conversation gives an empty list.
    EXPECT_TRUE(conversations.messages(alice).isEmpty());
}

TEST(ConversationsTest, ACopyChangesIndependently)
{
    Conversations original{{alice, {outgoingMessage(QStringLiteral("a"), alice)}}};
    Conversations copy = original;
    // The message is changed outside the store and put back through replace, which lets the server
    // ID index follow the change.
    ChatMessage accepted = copy.at({alice, 0});
    accepted.serverID = QStringLiteral("S");
    copy.replace({alice, 0}, accepted);
    copy.append(outgoingMessage(QStringLiteral("b"), alice));
    EXPECT_FALSE(original.containsServerID(QStringLiteral("S")));
    EXPECT_TRUE(original.positionsOfID(QStringLiteral("b")).isEmpty());
    EXPECT_EQ(original.messages(alice), QList<ChatMessage>{outgoingMessage(QStringLiteral("a"), alice)});
}

// A direct, scanning model of the message actions, to check the indexed reducer against.
class ScanningModel {
public:
    // Indexing with a new peer creates an entry, so the methods below do it only when they are
    // about to store a message.
    std::map<quint64, QList<ChatMessage>> conversations;
    std::optional<quint64> selected;

    // Repeats are not checked: queueing an ID twice leaves two messages with it.
    void queue(const ChatMessage& m) { conversations[m.peerUIN].append(m); }

    // A local ID names no peer, so every conversation is searched and each outgoing message with
    // that ID changes, not just the first.
    void markServerAccepted(const QString& localID, const QString& serverID)
    {
        forEach([&](ChatMessage& m) {
            if (m.outgoing && text::same(m.id, localID)) {
                m.serverID = serverID;
                // Delivery is never taken back: a delivered message gets the new server ID but
                // keeps its state, while a queued or failed one becomes accepted.
                if (m.delivery != DeliveryState::recipientDelivered)
                    m.delivery = DeliveryState::serverAccepted;
            }
        });
    }
    // Direction and earlier state don't matter here; a message without a server ID is passed over.
    void markRecipientDelivered(const QString& serverID)
    {
        forEach([&](ChatMessage& m) {
            if (m.serverID && text::same(*m.serverID, serverID))
                m.delivery = DeliveryState::recipientDelivered;
        });
    }
    // Only a message still queued can fail; one already accepted or delivered stays as it is.
    void markPermanentlyFailed(const QString& localID)
    {
        forEach([&](ChatMessage& m) {
            if (m.outgoing && text::same(m.id, localID) && m.delivery == DeliveryState::queued)
                m.delivery = DeliveryState::permanentlyFailed;
        });
    }
    bool containsServerID(const QString& serverID)
    {
        bool found = false;
        forEach([&](ChatMessage& m) { found = found || (m.serverID && text::same(*m.serverID, serverID)); });
        return found;
    }
    // The server ID is looked up across all peers: with "s1" stored under Alice, a message from
    // Bob with "s1" is dropped. Returning before the map is indexed also keeps a dropped message
    // from leaving an empty conversation. Without a server ID the message is always added.
    void receive(const ChatMessage& m)
    {
        if (m.serverID && containsServerID(*m.serverID))
            return;
        conversations[m.peerUIN].append(m);
    }
    // Unlike receive, this looks only in the message's own conversation. The first stored message
    // that shares its ID or server ID is overwritten in place, keeping its position; with no match
    // the message goes to the end.
    void merge(const ChatMessage& m)
    {
        QList<ChatMessage>& list = conversations[m.peerUIN];
        for (ChatMessage& stored : list) {
            // Both server IDs must be present, or two messages without one would count as the
            // same.
            const bool sameServerID = m.serverID && stored.serverID && text::same(*m.serverID, *stored.serverID);
            if (text::same(stored.id, m.id) || sameServerID) {
                // Read before the overwrite, which would otherwise lose the delivered state to an
                // older saved copy.
                const bool delivered = stored.delivery == DeliveryState::recipientDelivered;
                stored = m;
                if (delivered)
                    stored.delivery = DeliveryState::recipientDelivered;
                return;
            }
        }
        list.append(m);
    }

private:
    template <typename F>
    void forEach(F change)
    {
        for (auto& [peer, list] : conversations) {
            for (ChatMessage& m : list)
                change(m);
        }
    }
};

TEST(ConversationsTest, IndexedReducerAgreesWithAScanOverManyRandomActions)
{
    // Few ids, server ids and peers, in both canonical spellings, so that repeats,
    // collisions and replaced server ids are frequent.
    const QStringList ids{"a", "b", "c", "caf\u00e9", "cafe\u0301"};
    const QStringList serverIDs{"s1", "s2", "s3", "\u00c5", "A\u030a"};
    const quint64 peers[] = {alice, bob, stranger};
    const DeliveryState deliveries[] = {DeliveryState::queued, DeliveryState::serverAccepted,
                                        DeliveryState::recipientDelivered, DeliveryState::permanentlyFailed};

    // The fixed seed repeats the same actions on each run of a build, so a failing step number can
    // be reached again.
    QRandomGenerator random(20240611);
    const auto pick = [&random](const auto& list) { return list[random.bounded(int(std::size(list)))]; };
    const auto randomMessage = [&](bool outgoing) {
        ChatMessage m = outgoing ? outgoingMessage(pick(ids), pick(peers)) : incomingMessage(pick(ids), std::nullopt, pick(peers));
        // Two of the three outcomes give a server ID, so about a third of the messages have none.
        if (random.bounded(3) != 0)
            m.serverID = pick(serverIDs);
        m.delivery = pick(deliveries);
        // The random text tells apart messages that share an ID, so a merge into the wrong one
        // shows up.
        m.text = QString::number(random.bounded(1000));
        return m;
    };

    // Signing in is applied to the state alone; the model knows nothing of it, and only
    // conversations are compared.
    ApplicationState state = ApplicationReducer::reduce(ApplicationState::signedOut(false),
                                                        Action::signedIn(me, QString(), false));
    ScanningModel model;
    for (int step = 0; step < 3000; ++step) {
        // The draw runs from 0 to 5, and the default branch takes 5.
        switch (random.bounded(6)) {
        case 0: {
            const ChatMessage m = randomMessage(true);
            ApplicationReducer::apply(state, Action::queueMessage(m));
            model.queue(m);
            break;
        }
        case 1: {
            const ChatMessage m = randomMessage(false);
            ApplicationReducer::apply(state, Action::receiveMessage(m));
            model.receive(m);
            break;
        }
        case 2: {
            // Saved messages can go either way, so both directions are merged.
            const ChatMessage m = randomMessage(random.bounded(2) == 0);
            ApplicationReducer::apply(state, Action::mergePersistedMessage(m));
            model.merge(m);
            break;
        }
        case 3: {
            const QString id = pick(ids);
            const QString serverID = pick(serverIDs);
            ApplicationReducer::apply(state, Action::markServerAccepted(id, serverID));
            model.markServerAccepted(id, serverID);
            break;
        }
        case 4: {
            const QString serverID = pick(serverIDs);
            ApplicationReducer::apply(state, Action::markRecipientDelivered(serverID));
            model.markRecipientDelivered(serverID);
            break;
        }
        default: {
            const QString id = pick(ids);
            ApplicationReducer::apply(state, Action::markPermanentlyFailed(id));
            model.markPermanentlyFailed(id);
            break;
        }
        }
        // The whole map is compared, order within lists and empty conversations included. ASSERT
        // stops at the first step that differs, as later steps would build on it.
        ASSERT_EQ(state.conversations.map(),
                  Conversations::Map(model.conversations.begin(), model.conversations.end()))
            << "step " << step;
        // The list holds Å in both spellings, so the index must find an ID stored in one when
        // asked for the other.
        for (const QString& serverID : serverIDs)
            ASSERT_EQ(ApplicationReducer::containsServerID(state.conversations, serverID), model.containsServerID(serverID))
                << "step " << step;
    }
    // The indexes match a rebuild from the lists alone.
    const Conversations rebuilt(state.conversations.map());
    // Only the number of positions is compared, so the order in which an index gathered them may
    // differ from the rebuilt one.
    for (const QString& id : ids)
        EXPECT_EQ(state.conversations.positionsOfID(id).size(), rebuilt.positionsOfID(id).size()) << id;
    for (const QString& serverID : serverIDs)
        EXPECT_EQ(state.conversations.positionsOfServerID(serverID).size(), rebuilt.positionsOfServerID(serverID).size())
            << serverID;
    EXPECT_EQ(state.conversations.messageCount(), rebuilt.messageCount());
}

} // namespace
} // namespace zav
