/*
 * Runs the history store's write operations against fresh database files and checks both what the
 * store reads back and what lies in the tables. Several tests loop over a table of cases, where
 * each case gets its own folder and store, so ids such as "L" and "s1" can be reused freely. A raw
 * second connection to the same file takes snapshots around an operation to show that a refused
 * write left nothing behind, and plants triggers that make a chosen statement fail. Some tests
 * finish with one more write that has to succeed, which it could not do if a transaction were
 * still open.
 */
#include "infrastructure/history/HistoryStore.h"
#include "platform/json/JsonWriter.h"
#include "tests/history/HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace zav::test {
namespace {

// The name is derived from the number, so equal numbers give equal cards: cards({bob}) holds one
// card named "Contact 200002". The order of the arguments is kept, which the card order case of
// the merge test relies on.
QList<SharedContactCard> cards(std::initializer_list<quint64> uins)
{
    QList<SharedContactCard> result;
    for (quint64 uin : uins)
        result.append({uin, "Contact " + QString::number(uin)});
    return result;
}

// This helper and the three after it take the message by value and return the changed copy. Shared
// constants such as hello and draft therefore stay as they are, and the calls can be nested.
ChatMessage withServerID(ChatMessage message, const QString& serverID)
{
    message.serverID = serverID;
    return message;
}

ChatMessage withCards(ChatMessage message, QList<SharedContactCard> sharedContacts)
{
    message.sharedContacts = std::move(sharedContacts);
    return message;
}

ChatMessage withAttachment(ChatMessage message, std::optional<AttachmentDescriptor> descriptor)
{
    message.attachment = std::move(descriptor);
    return message;
}

ChatMessage withDelivery(ChatMessage message, DeliveryState delivery)
{
    message.delivery = delivery;
    return message;
}

// A copy of one of the owner's own messages as another session sent it.
ChatMessage senderCopy(const QString& localID, const QString& serverID, const QString& text, qint64 milliseconds = 99)
{
    // The default time of 99 differs from the 5 used for the stored draft in the merge cases. A
    // merge that took over the copy's time would therefore show up when the whole message is
    // compared.
    return withServerID(outgoing(localID, alice, text, milliseconds, DeliveryState::serverAccepted), serverID);
}

// An accepted message must come back unchanged as the only queued one, and a refused one must
// leave both tables empty. The refusals all carry the same error case, including those about the
// peer or the cards and not about length.
TEST(HistoryWrites, InsertValidatesTheMessageBeforeWritingAnything)
{
    // This character takes two bytes in UTF-8, so 8192 of them make exactly 16384 bytes, which is
    // still accepted. One more "x" gives 16385 and is refused, although the text then has only
    // 8193 characters: the limit counts bytes.
    const QString twoByteCharacter = QString::fromUtf8("é");
    struct Case {
        const char* name;
        ChatMessage message;
        bool accepted;
    };
    const QList<Case> cases = {
        {"16384 bytes of text", outgoing("a", alice, twoByteCharacter.repeated(8192), 1), true},
        {"16385 bytes of text", outgoing("a", alice, twoByteCharacter.repeated(8192) + "x", 1), false},
        {"to the owner", outgoing("a", ownerUIN, "hi", 1), false},
        {"peer below the range", outgoing("a", 99999, "hi", 1), false},
        {"peer above the range", outgoing("a", 150000001, "hi", 1), false},
        {"nothing in it", outgoing("a", alice, "", 1), false},
        {"only a card", withCards(outgoing("a", alice, "", 1), cards({bob})), true},
        {"only an attachment", withAttachment(outgoing("a", alice, "", 1), attachment("x")), true},
        {"ten cards", withCards(outgoing("a", alice, "hi", 1),
                                cards({200010, 200011, 200012, 200013, 200014, 200015, 200016, 200017, 200018,
                                       200019})),
         true},
        {"eleven cards", withCards(outgoing("a", alice, "hi", 1),
                                   cards({200010, 200011, 200012, 200013, 200014, 200015, 200016, 200017, 200018,
                                          200019, 200020})),
         false},
        {"the same card twice", withCards(outgoing("a", alice, "hi", 1), cards({bob, carol, bob})), false},
        {"card outside the range", withCards(outgoing("a", alice, "hi", 1), cards({99999})), false},
        // The table measures a text up to its first zero character.
        {"text starting with a zero character", outgoing("a", alice, QString(QChar(u'\0')) + "x", 1), false},
        {"zero character after text", outgoing("a", alice, QString("x") + QChar(u'\0'), 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        HistoryStore store(ownerUIN, folder.databasePath());
        if (c.accepted) {
            store.persistOutgoing(c.message);
            // The outgoing helper leaves messages in the queued state, which is why the stored
            // message turns up in this query. Comparing whole messages also covers the cards and
            // the attachment.
            EXPECT_EQ(store.queuedOutgoingMessages(10), QList<ChatMessage>{c.message});
        } else {
            expectDomainError([&] { store.persistOutgoing(c.message); }, DomainError::Case::invalidMessageLength);
            EXPECT_TRUE(RawDatabase(folder.databasePath()).snapshot().isEmpty());
        }
    }
}

// The direction is checked by each entry point, and a received message must carry a server id.
// What happens to a repeated id depends on the direction: storing the same received message again
// is silently accepted, while an outgoing message that reuses an id is an error.
TEST(HistoryWrites, DirectionAndIdentityAreChecked)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());

    expectDomainError([&] { store.persistOutgoing(incoming("s1", alice, "hi", 1)); },
                      DomainError::Case::invalidMessageDirection);
    expectDomainError([&] { store.persistIncoming(senderCopy("a", "s1", "hi")); },
                      DomainError::Case::invalidMessageDirection);
    ChatMessage withoutServerID = incoming("s1", alice, "hi", 1);
    withoutServerID.serverID.reset();
    expectFailure([&] { store.persistIncoming(withoutServerID); }, HistoryStoreFailure("missing-server-id", 21));
    // An empty server id is refused in the same way as an absent one.
    expectFailure([&] { store.persistIncoming(withServerID(withoutServerID, "")); },
                  HistoryStoreFailure("missing-server-id", 21));
    expectFailure([&] { store.mergeIncoming(withoutServerID); }, HistoryStoreFailure("missing-server-id", 21));
    EXPECT_TRUE(RawDatabase(folder.databasePath()).snapshot().isEmpty());

    store.persistIncoming(incoming("s1", alice, "hi", 1));
    store.persistIncoming(incoming("s1", alice, "hi", 1));
    // Two identical inserts leave a single row and raise no error.
    EXPECT_EQ(store.messages(alice, 10), QList<ChatMessage>{incoming("s1", alice, "hi", 1)});

    store.persistOutgoing(outgoing("a", alice, "hi", 1));
    // The local id "a" is already taken, so the insert fails even though the peer and the text are
    // different.
    expectFailure([&] { store.persistOutgoing(outgoing("a", bob, "other", 2)); },
                  HistoryStoreFailure(HistoryStore::insertOperation, 19));
    // Here the local id is new, but the server id already belongs to the received message stored
    // above. Server ids are thus unique across both directions.
    expectFailure([&] { store.persistOutgoing(withServerID(outgoing("b", bob, "other", 2), "s1")); },
                  HistoryStoreFailure(HistoryStore::insertOperation, 19));
}

TEST(HistoryWrites, TimestampsAreStoredAsRoundedMilliseconds)
{
    // 0.0625 seconds is exactly 62.5 milliseconds, so it tells the rounding rules apart: halves go
    // away from zero, giving 63 and, for the negative time, -63. Cutting off the fraction would
    // give 62 and -62. The last case drops 0.4 of a millisecond and ends in 123.
    const struct {
        double seconds;
        const char* stored;
    } cases[] = {{0.0625, "63"}, {-0.0625, "-63"}, {1.5, "1500"}, {1700000000.1234, "1700000000123"}};
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    RawDatabase raw(folder.databasePath());
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ChatMessage message = outgoing(QString::number(++index), alice, "hi", 0);
        message.timestamp = Date::fromSecondsSince1970(c.seconds);
        store.persistOutgoing(message);
        EXPECT_EQ(raw.value("SELECT timestamp_ms FROM messages WHERE local_id = '" + message.id + "'"),
                  QString::fromLatin1(c.stored));
    }

    // Neither NaN nor infinity has an integer value, and 1e300 is finite but far too large for
    // 64-bit milliseconds. The id "bad" can be used three times because none of these inserts
    // leaves a row.
    for (double unstorable : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(unstorable);
        ChatMessage message = outgoing("bad", alice, "hi", 0);
        message.timestamp = Date::fromSecondsSince1970(unstorable);
        expectFailure([&] { store.persistOutgoing(message); }, HistoryStoreFailure(HistoryStore::insertOperation, 20));
    }
    // The index counts the storable cases, so after the loop it equals the number of rows
    // expected, and any row from a refused time would raise the count.
    EXPECT_EQ(raw.value("SELECT count(*) FROM messages"), QString::number(index));
}

// The stored row and a received message must describe the same message; anything else
// is refused without changing the history.
TEST(HistoryWrites, MergeAppliesTheAgreementRules)
{
    // Both strings read as the same word, but one has a single accented character and the other a
    // plain "e" followed by a combining accent. They differ code point by code point and match
    // only under Unicode canonical equivalence. The case that uses them expects the spelling
    // stored first to stay.
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    using Result = std::variant<bool, HistoryStoreFailure>;
    const HistoryStoreFailure conflict("message-id-conflict", 19);
    // The result is either the return value of the merge, true when a new row was inserted and
    // false when an existing one was matched, or the failure it must throw. The stored field is
    // compared only when the merge succeeds, so conflict cases leave it empty and rely on the
    // snapshot check instead.
    struct Case {
        const char* name;
        std::function<void(HistoryStore&)> setUp;
        ChatMessage received;
        Result result;
        std::optional<ChatMessage> stored; // the row under the received server id afterwards
    };
    const ChatMessage hello = incoming("s1", alice, "hello", 5);
    const ChatMessage draft = outgoing("L", alice, "draft", 5);
    const QList<Case> cases = {
        {"new incoming message", [](HistoryStore&) {}, hello, true, hello},
        {"the same incoming message again", [&](HistoryStore& s) { s.mergeIncoming(hello); }, hello, false, hello},
        {"canonically equivalent text", [&](HistoryStore& s) { s.mergeIncoming(incoming("s1", alice, composed, 5)); },
         incoming("s1", alice, decomposed, 5), false, incoming("s1", alice, composed, 5)},
        {"server id stored with another peer", [&](HistoryStore& s) { s.mergeIncoming(hello); },
         incoming("s1", bob, "hello", 5), conflict, std::nullopt},
        {"server id stored on an outgoing message",
         [&](HistoryStore& s) { s.persistOutgoing(withServerID(draft, "s1")); }, incoming("s1", alice, "draft", 5),
         conflict, std::nullopt},
        {"incoming with other text", [&](HistoryStore& s) { s.mergeIncoming(hello); },
         incoming("s1", alice, "HELLO", 5), conflict, std::nullopt},
        {"incoming with another attachment",
         [&](HistoryStore& s) { s.mergeIncoming(withAttachment(hello, attachment("a1"))); },
         withAttachment(hello, attachment("a2")), conflict, std::nullopt},
        {"incoming without the stored attachment",
         [&](HistoryStore& s) { s.mergeIncoming(withAttachment(hello, attachment("a1"))); }, hello, conflict,
         std::nullopt},
        {"incoming with other card", [&](HistoryStore& s) { s.mergeIncoming(withCards(hello, cards({bob}))); },
         withCards(hello, cards({carol})), conflict, std::nullopt},
        {"local id and server id match two rows",
         [&](HistoryStore& s) {
             // The draft and the received "s9" are two separate rows. The copy matches the first
             // by local id and the second by server id, and since it cannot describe both, it is
             // refused.
             s.persistOutgoing(draft);
             s.mergeIncoming(incoming("s9", alice, "x", 1));
         },
         senderCopy("L", "s9", "draft"), conflict, std::nullopt},
        {"copy of an own queued message", [&](HistoryStore& s) { s.persistOutgoing(draft); },
         senderCopy("L", "s1", "draft"), false,
         withServerID(outgoing("L", alice, "draft", 5, DeliveryState::serverAccepted), "s1")},
        {"copy with cards replaces text and cards",
         [&](HistoryStore& s) { s.persistOutgoing(withCards(draft, {{bob, "B"}})); },
         withCards(senderCopy("L", "s1", "draft, as sent"), {{bob, "Bob"}}), false,
         withCards(withServerID(outgoing("L", alice, "draft, as sent", 5, DeliveryState::serverAccepted), "s1"),
                   {{bob, "Bob"}})},
        {"copy with other text and no card", [&](HistoryStore& s) { s.persistOutgoing(draft); },
         senderCopy("L", "s1", "something else"), conflict, std::nullopt},
        {"copy with other text after acceptance",
         [&](HistoryStore& s) {
             // Once accepted, the text is fixed, even for a message with cards. In the earlier
             // case that replaces text and cards, the row was still queued, so the copy could turn
             // "draft" into "draft, as sent" and rename the card from "B" to "Bob".
             s.persistOutgoing(withCards(draft, cards({bob})));
             s.markServerAccepted("L", "s1");
         },
         withCards(senderCopy("L", "s1", "something else"), cards({bob})), conflict, std::nullopt},
        {"copy with cards in another order",
         [&](HistoryStore& s) { s.persistOutgoing(withCards(draft, cards({bob, carol}))); },
         withCards(senderCopy("L", "s1", "draft"), cards({carol, bob})), conflict, std::nullopt},
        {"copy with another server id",
         [&](HistoryStore& s) {
             // The row already carries "s0". A copy naming "s1" would give one message two server
             // ids, so it is refused although the text agrees.
             s.persistOutgoing(draft);
             s.markServerAccepted("L", "s0");
         },
         senderCopy("L", "s1", "draft"), conflict, std::nullopt},
        {"copy under another local id of an accepted message",
         [&](HistoryStore& s) {
             // The copy is recognised by its server id alone. The stored local id "L" is kept, and
             // no second row appears for "from-other-client".
             s.persistOutgoing(draft);
             s.markServerAccepted("L", "s1");
         },
         senderCopy("from-other-client", "s1", "draft"), false,
         withServerID(outgoing("L", alice, "draft", 5, DeliveryState::serverAccepted), "s1")},
        {"copy of a message never seen", [](HistoryStore&) {}, senderCopy("L", "s1", "draft"), true,
         senderCopy("L", "s1", "draft")},
        {"copy of a queued message whose receipt came first",
         [&](HistoryStore& s) {
             // The receipt arrives while the row has no server id, so it cannot be matched yet and
             // is kept on its own. When the copy brings "s1" to the row, the waiting receipt
             // applies and the state ends at delivered, past the copy's own accepted state.
             s.persistOutgoing(draft);
             s.markRecipientDelivered("s1");
         },
         senderCopy("L", "s1", "draft"), false,
         withServerID(outgoing("L", alice, "draft", 5, DeliveryState::recipientDelivered), "s1")},
        {"copy never seen whose receipt came first", [](HistoryStore& s) { s.markRecipientDelivered("s1"); },
         senderCopy("L", "s1", "draft"), true,
         withDelivery(senderCopy("L", "s1", "draft"), DeliveryState::recipientDelivered)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        HistoryStore store(ownerUIN, folder.databasePath());
        c.setUp(store);
        RawDatabase raw(folder.databasePath());
        // The snapshot comes after the set-up, so it includes the rows and receipts made there,
        // and a conflict has to leave exactly those.
        const QStringList before = raw.snapshot();
        const int rowsBefore = raw.value("SELECT count(*) FROM messages").toInt();

        if (const auto* failure = std::get_if<HistoryStoreFailure>(&c.result)) {
            expectFailure([&] { store.mergeIncoming(c.received); }, *failure);
            EXPECT_EQ(raw.snapshot(), before);
        } else {
            EXPECT_EQ(store.mergeIncoming(c.received), std::get<bool>(c.result));
            EXPECT_EQ(store.message(*c.received.serverID), c.stored);
            // The row count tells an insert from an update: one row more when the merge returned
            // true, the same number when it returned false.
            EXPECT_EQ(raw.value("SELECT count(*) FROM messages").toInt(),
                      rowsBefore + (std::get<bool>(c.result) ? 1 : 0));
        }
    }
}

// Merging applies the same content checks as a plain insert, for copies of own messages as well as
// for received ones. A peer equal to the owner and an empty message with no card or attachment
// both give the error that the insert gives.
TEST(HistoryWrites, MergeRefusesWhatTheInsertRefuses)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    // A copy of a message the owner sent to themself.
    ChatMessage toSelf = senderCopy("L", "s1", "note");
    toSelf.peerUIN = ownerUIN;
    expectDomainError([&] { store.mergeIncoming(toSelf); }, DomainError::Case::invalidMessageLength);
    expectDomainError([&] { store.mergeIncoming(incoming("s2", alice, "", 1)); },
                      DomainError::Case::invalidMessageLength);
    EXPECT_TRUE(RawDatabase(folder.databasePath()).snapshot().isEmpty());
    // Nothing is left half open: the next merge goes through.
    EXPECT_TRUE(store.mergeIncoming(incoming("s3", alice, "fine", 1)));
}

// The parts of a stored row that delivery reports can change, held as the raw text from the table,
// so the comparison does not pass through the store's own reading code.
struct DeliveryRow {
    QString delivery;
    QString serverID;
    bool hasAttachment;
    bool operator==(const DeliveryRow&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as DeliveryRow. Without it, a failed comparison would print the struct's raw bytes.
void PrintTo(const DeliveryRow& row, std::ostream* out)
{
    *out << row.delivery.toStdString() << " / " << row.serverID.toStdString() << " / "
         << (row.hasAttachment ? "attachment" : "no attachment");
}

// The row arrives as one string joined by "|" and is split again here, which works as long as no
// id contains that character. A missing server id reads as "<null>". If no row matches, value(n)
// yields empty strings where an index access would run out of bounds.
DeliveryRow deliveryRow(RawDatabase& raw, const QString& localID)
{
    const QStringList parts =
        raw.value("SELECT delivery, server_id, attachment IS NOT NULL FROM messages WHERE local_id = '" + localID + "'")
            .split('|');
    return {parts.value(0), parts.value(1), parts.value(2) == "1"};
}

// A delivery state only ever moves forward, whatever order the server's reports take.
TEST(HistoryWrites, DeliveryProgressFollowsTheReportsInAnyOrder)
{
    // Each of these makers returns a step to be run later. The server id is captured by value
    // because the argument is gone by the time the step runs.
    const auto accept = [](const QString& serverID) {
        return [serverID](HistoryStore& s) { s.markServerAccepted("L", serverID); };
    };
    const auto receipt = [](const QString& serverID) {
        return [serverID](HistoryStore& s) { s.markRecipientDelivered(serverID); };
    };
    const auto complete = [](const QString& serverID) {
        return [serverID](HistoryStore& s) { s.completeOutgoingAttachment("L", serverID, attachment("att")); };
    };
    const auto fail = [](HistoryStore& s) { s.markPermanentlyFailed("L"); };
    using Step = std::function<void(HistoryStore&)>;
    struct Case {
        const char* name;
        QList<Step> steps;
        DeliveryRow expected;
    };
    // Taken together, the cases order the states as queued, accepted, delivered. A repeated or
    // late report never moves a row back. Failure takes hold only while the message is queued, and
    // a later acceptance overrides it. A receipt for "s1" has no effect on a row that has not yet
    // learned that id. Completing an attachment under a different server id than the stored one
    // changes nothing and raises no error.
    const QList<Case> cases = {
        {"nothing reported", {}, {"queued", "<null>", false}},
        {"accepted", {accept("s1")}, {"server_accepted", "s1", false}},
        {"accepted, then delivered", {accept("s1"), receipt("s1")}, {"recipient_delivered", "s1", false}},
        {"receipt before acceptance", {receipt("s1"), accept("s1")}, {"recipient_delivered", "s1", false}},
        {"receipt for another message", {receipt("s2"), accept("s1")}, {"server_accepted", "s1", false}},
        {"receipt without acceptance", {receipt("s1")}, {"queued", "<null>", false}},
        {"acceptance repeated after delivery", {accept("s1"), receipt("s1"), accept("s1")},
         {"recipient_delivered", "s1", false}},
        {"attachment completed", {complete("s1")}, {"server_accepted", "s1", true}},
        {"attachment completed after delivery", {accept("s1"), receipt("s1"), complete("s1")},
         {"recipient_delivered", "s1", true}},
        {"attachment completed after its receipt", {receipt("s1"), complete("s1")},
         {"recipient_delivered", "s1", true}},
        {"attachment completed twice", {complete("s1"), receipt("s1"), complete("s1")},
         {"recipient_delivered", "s1", true}},
        {"attachment completed under another server id", {accept("s1"), complete("s2")},
         {"server_accepted", "s1", false}},
        {"failed while queued", {fail}, {"permanently_failed", "<null>", false}},
        {"failure after acceptance", {accept("s1"), fail}, {"server_accepted", "s1", false}},
        {"accepted after failure", {fail, accept("s1")}, {"server_accepted", "s1", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        HistoryStore store(ownerUIN, folder.databasePath());
        store.persistOutgoing(outgoing("L", alice, "hi", 1));
        // The steps run in order against the single queued message "L", so a case with no steps
        // shows the starting state.
        for (const Step& step : c.steps)
            step(store);
        RawDatabase raw(folder.databasePath());
        EXPECT_EQ(deliveryRow(raw, "L"), c.expected);
    }
}

TEST(HistoryWrites, IncomingRowsNeverChange)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    // The state is set back to queued on purpose. Were it left at delivered, the row could stay
    // unchanged merely because it had nowhere further to go, and the test would not show that the
    // direction protects it.
    const ChatMessage received = withDelivery(incoming("s1", alice, "hi", 1), DeliveryState::queued);
    store.mergeIncoming(received);
    RawDatabase raw(folder.databasePath());
    // Only the messages table is compared, because the receipt reported for "s1" may well be
    // recorded in the receipts table.
    const QStringList before = raw.rows("SELECT * FROM messages");

    store.markRecipientDelivered("s1");
    store.markServerAccepted("s1", "s2");
    store.markPermanentlyFailed("s1");
    // A received message has the same local and server id, so "s1" matches this row whichever id a
    // call looks for.
    store.completeOutgoingAttachment("s1", "s1", attachment("a"));

    EXPECT_EQ(raw.rows("SELECT * FROM messages"), before);
}

// Received messages wait on a list until the user has been shown them; an opened
// conversation shows its newest ones, which leave the list, and only those.
TEST(HistoryWrites, OpeningAConversationTakesItsNewestMessagesOffTheUnshownList)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    // Alice's three messages are interleaved with one from Bob, so the test can tell a limit per
    // conversation from a limit over the whole list.
    const QList<ChatMessage> received = {incoming("a1", alice, "one", 1), incoming("b1", bob, "two", 2),
                                         incoming("a2", alice, "three", 3), incoming("a3", alice, "four", 4)};
    // A null failure means that the whole batch was merged without an error.
    EXPECT_EQ(store.mergeIncomingReadingBack(received).failure, nullptr);
    EXPECT_EQ(store.unannouncedMessages(), received);

    // Of Alice's a1, a2 and a3, the newest two leave the list. The older a1 was not on screen and
    // stays, as does Bob's message.
    store.markConversationAnnounced(alice, 2);
    EXPECT_EQ(store.unannouncedMessages(), (QList<ChatMessage>{received[0], received[1]}));
    // Opening a conversation that has no messages leaves the list alone, however large the limit.
    store.markConversationAnnounced(carol, 500);
    EXPECT_EQ(store.unannouncedMessages(), (QList<ChatMessage>{received[0], received[1]}));
    // Ids that are not on the list are skipped, and the others in the same call still take effect.
    store.markAnnounced({"b1", "not-listed"});
    EXPECT_EQ(store.unannouncedMessages(), QList<ChatMessage>{received[0]});
}

// Two kinds of refusal are told apart by their code: 21 for an empty receipt, server or attachment
// id, and 19 for a server id that another message already holds. The name in the failure says
// which operation was refused.
TEST(HistoryWrites, ReceiptsAndAcceptancesReportTheirFailures)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("a", alice, "one", 1));
    store.persistOutgoing(outgoing("b", alice, "two", 2));
    // Message "a" now owns "s1", which makes the later attempts to give "s1" to "b" collide.
    store.markServerAccepted("a", "s1");

    expectFailure([&] { store.markRecipientDelivered(""); }, HistoryStoreFailure("missing-receipt-id", 21));
    expectFailure([&] { store.markServerAccepted("b", "s1"); }, HistoryStoreFailure("mark-server-accepted", 19));
    expectFailure([&] { store.completeOutgoingAttachment("b", "", attachment("x")); },
                  HistoryStoreFailure("complete-outgoing-attachment", 21));
    expectFailure([&] { store.completeOutgoingAttachment("b", "s2", attachment("")); },
                  HistoryStoreFailure("complete-outgoing-attachment", 21));
    expectFailure([&] { store.completeOutgoingAttachment("b", "s1", attachment("x")); },
                  HistoryStoreFailure("complete-outgoing-attachment", 19));

    // Updates that match no row succeed silently; a receipt is kept once.
    store.markServerAccepted("nobody", "s7");
    store.markPermanentlyFailed("nobody");
    store.markRecipientDelivered("s7");
    store.markRecipientDelivered("s7");
    RawDatabase raw(folder.databasePath());
    EXPECT_EQ(raw.rows("SELECT server_id FROM delivery_receipts"), QStringList{"s7"});
    // After one refused acceptance and three refused completions, "b" is still queued, with no
    // server id and no attachment.
    EXPECT_EQ(deliveryRow(raw, "b"), (DeliveryRow{"queued", "<null>", false}));
}

// A size the server names anywhere in the unsigned 64-bit range is stored as written and
// read back exactly, so the conversation stays readable.
TEST(HistoryWrites, AttachmentSizesKeepEveryUnsignedValue)
{
    // The values sit around the points where number types lose precision. 2^53 + 1 is the first
    // whole number a double cannot hold and would come back as 2^53, while the last two exceed the
    // signed 64-bit range and would turn negative or be clipped there.
    const quint64 sizes[] = {0,
                             (quint64(1) << 53) - 1,
                             (quint64(1) << 53) + 1,
                             quint64(std::numeric_limits<qint64>::max()),
                             (quint64(1) << 63) + 1,
                             std::numeric_limits<quint64>::max()};
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    RawDatabase raw(folder.databasePath());
    QList<ChatMessage> expected;
    for (const quint64 size : sizes) {
        const QString serverID = "s" + QString::number(size);
        AttachmentDescriptor descriptor = attachment("a" + QString::number(size));
        descriptor.byteLength = size;
        // The time grows with each message, from 1 to 6, so the conversation reads back in the
        // order the messages were added. The text may be empty because the message has an
        // attachment.
        const ChatMessage received = withAttachment(incoming(serverID, alice, "", qint64(expected.size()) + 1), descriptor);
        ASSERT_TRUE(store.mergeIncoming(received)) << size;
        EXPECT_EQ(store.message(serverID), received) << size;
        // Reading through the store alone could hide a matching error in writing and reading, so
        // the digits are also looked for in the stored JSON itself.
        EXPECT_TRUE(raw.value("SELECT attachment FROM messages WHERE server_id = '" + serverID + "'")
                        .contains("\"byteLength\":" + QString::number(size)))
            << size;
        expected.append(received);
    }
    EXPECT_EQ(store.messages(alice, 100), expected);
}

// An attachment whose dates cannot be written as JSON is refused before anything is written.
TEST(HistoryWrites, UnencodableAttachmentIsRefusedBeforeWriting)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    // The completion below needs an existing row to act on. With "L" in place, the unchanged
    // snapshot also shows that it did not gain the server id "s2".
    store.persistOutgoing(outgoing("L", alice, "hi", 1));
    AttachmentDescriptor unencodable = attachment("att");
    // JSON has no way to write NaN, so encoding this date has to fail. The error reaches the
    // caller as a JsonEncodingError and is not turned into a store failure.
    unencodable.acceptedAt = Date::fromSecondsSince1970(std::nan(""));
    RawDatabase raw(folder.databasePath());
    const QStringList before = raw.snapshot();

    EXPECT_THROW(store.persistOutgoing(withAttachment(outgoing("M", alice, "hi", 2), unencodable)), JsonEncodingError);
    EXPECT_THROW(store.mergeIncoming(withAttachment(incoming("s1", alice, "hi", 3), unencodable)), JsonEncodingError);
    EXPECT_THROW(store.completeOutgoingAttachment("L", "s2", unencodable), JsonEncodingError);
    EXPECT_EQ(raw.snapshot(), before);
    // No transaction was left open.
    EXPECT_TRUE(store.mergeIncoming(incoming("s1", alice, "hi", 3)));
}

// Statements refused inside a transaction roll the whole transaction back.
TEST(HistoryWrites, AFailedStepRollsBackEverythingBeforeIt)
{
    // The trigger is planted only after the set-up has run, so it hits the operation alone. The
    // operation runs twice, first against the trigger and then without it, and must therefore not
    // depend on anything left by the first attempt.
    struct Case {
        const char* name;
        std::function<void(HistoryStore&)> setUp;
        const char* trigger;
        std::function<void(HistoryStore&)> operation;
        HistoryStoreFailure expected;
    };
    // Each trigger watches one column or table, so that it stops a chosen step. In the first case
    // it guards only the body: the row can take its server id, and then rewriting "draft" as
    // "draft!" is refused, so the acceptance has to be undone too. In the second, the copy is
    // inserted before the waiting receipt is refused, and the new row has to vanish.
    const QList<Case> cases = {
        {"sender copy update after its acceptance",
         [](HistoryStore& s) { s.persistOutgoing(withCards(outgoing("L", alice, "draft", 1), cards({bob}))); },
         "CREATE TRIGGER refuse BEFORE UPDATE OF body ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         [](HistoryStore& s) { s.mergeIncoming(withCards(senderCopy("L", "s1", "draft!"), cards({bob}))); },
         HistoryStoreFailure("merge-sender-copy", 19)},
        {"stored receipt after inserting a copy", [](HistoryStore& s) { s.markRecipientDelivered("s1"); },
         "CREATE TRIGGER refuse BEFORE UPDATE OF delivery ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         [](HistoryStore& s) { s.mergeIncoming(senderCopy("L", "s1", "draft")); },
         HistoryStoreFailure("merge-persisted-receipt", 19)},
        {"marking the message of a stored receipt",
         [](HistoryStore& s) {
             // The message already holds "s1", so its receipt also has to update the row. That
             // update is refused, and the receipt must not stay behind in its table either.
             s.persistOutgoing(outgoing("L", alice, "draft", 1));
             s.markServerAccepted("L", "s1");
         },
         "CREATE TRIGGER refuse BEFORE UPDATE OF delivery ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         [](HistoryStore& s) { s.markRecipientDelivered("s1"); }, HistoryStoreFailure("mark-recipient-delivered", 19)},
        {"storing a receipt", [](HistoryStore&) {},
         "CREATE TRIGGER refuse BEFORE INSERT ON delivery_receipts BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         [](HistoryStore& s) { s.markRecipientDelivered("s1"); }, HistoryStoreFailure("persist-receipt", 19)},
        // The trigger ends the transaction itself, so the store's own rollback fails too;
        // the failure reported is still the one that caused it.
        {"a rollback that fails as well", [](HistoryStore&) {},
         "CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;",
         [](HistoryStore& s) { s.mergeIncoming(incoming("s1", alice, "hi", 1)); },
         HistoryStoreFailure(HistoryStore::insertOperation, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryFolder folder;
        HistoryStore store(ownerUIN, folder.databasePath());
        c.setUp(store);
        RawDatabase raw(folder.databasePath());
        // A trigger is part of the database file, so one created on this connection also fires for
        // the statements the store runs on its own.
        raw.exec(QString::fromUtf8(c.trigger));
        const QStringList before = raw.snapshot();

        expectFailure([&] { c.operation(store); }, c.expected);
        EXPECT_EQ(raw.snapshot(), before);

        // No transaction was left open: once the obstacle is gone the same write succeeds.
        raw.exec("DROP TRIGGER refuse;");
        c.operation(store);
        // A changed snapshot shows that the operation does write something, so the unchanged one
        // above was due to the rollback and not to an operation without effect.
        EXPECT_NE(raw.snapshot(), before);
    }
}

} // namespace
} // namespace zav::test
