/*
 * Checks what the history store's read queries return: which rows they pick, in which order, and
 * how many for a given limit. Small cases write through the store's own methods, while cases that
 * need hundreds or thousands of rows insert them by SQL through a second connection to the same
 * file. Results are mostly compared as lists of ids or times, so a wrong row and a wrong order
 * both fail. The last test reads SQLite's query plans instead of results.
 */
#include "infrastructure/history/HistoryStatements.h"
#include "infrastructure/history/HistoryStore.h"
#include "tests/history/HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace zav::test {
namespace {

// Local ids in the order the query gave them, so that comparing lists also checks the sorting.
QStringList ids(const QList<ChatMessage>& messages)
{
    QStringList result;
    for (const ChatMessage& message : messages)
        result.append(message.id);
    return result;
}

// Dereferences the milliseconds without a check, so each message passed in must have a time that
// converts.
QList<qint64> timesOf(const QList<ChatMessage>& messages)
{
    QList<qint64> result;
    for (const ChatMessage& message : messages)
        result.append(*message.timestamp.unixMilliseconds());
    return result;
}

// Many rows at once, written straight into the file.
void plant(RawDatabase& raw, int count, const QString& select)
{
    // The counter i runs from 1 to count, and the select text must not bring its own FROM. That
    // text goes in with the last arg call, so a percent sign in it, as in i % 40, is not searched
    // for place markers. The first row does not depend on count, so even a count of 0 inserts one
    // row.
    raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO messages %2 FROM n;")
                 .arg(count)
                 .arg(select));
}

// Limits below 1 act as 1 and large ones stop at the query's cap: 1000 for queued messages and
// search, 5000 for the other three. The lower bound matters because SQLite reads a negative LIMIT
// as no limit at all, so -1 passed through would return all 6000 queued rows.
TEST(HistoryQueries, LimitsAreClampedIntoTheirRange)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    {
        RawDatabase raw(folder.databasePath());
        // 6000 queued messages to Alice, and one incoming message from each of 5001 peers.
        plant(raw, 6000, "SELECT 'q' || i, NULL, 200001, 1, 'queued ' || i, i, 'queued', '[]', NULL");
        // These peers are numbered 300001 to 305001, so with Alice there are 5002 conversations,
        // just enough to pass the cap of 5000.
        plant(raw, 5001, "SELECT 'in' || i, 'in' || i, 300000 + i, 0, 'from ' || i, i, 'recipient_delivered', '[]', NULL");
    }
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    const struct {
        const char* query;
        std::function<qsizetype(qint64)> count;
        QList<QPair<qint64, qsizetype>> limits; // given limit, rows returned
    } cases[] = {
        {"queued", [&](qint64 l) { return store.queuedOutgoingMessages(l).size(); },
         {{lowest, 1}, {-1, 1}, {0, 1}, {1, 1}, {999, 999}, {1000, 1000}, {5000, 1000}, {highest, 1000}}},
        {"conversation", [&](qint64 l) { return store.messages(alice, l).size(); },
         {{lowest, 1}, {0, 1}, {4999, 4999}, {5000, 5000}, {6000, 5000}, {highest, 5000}}},
        {"recent", [&](qint64 l) { return store.recentMessages(alice, l).size(); },
         {{-5, 1}, {0, 1}, {5000, 5000}, {5001, 5000}}},
        {"search", [&](qint64 l) { return store.search("", l).size(); }, {{0, 1}, {1000, 1000}, {1001, 1000}}},
        {"summaries", [&](qint64 l) { return store.conversationSummaries(l).size(); },
         {{lowest, 1}, {0, 1}, {2, 2}, {5000, 5000}, {5002, 5000}, {highest, 5000}}},
    };
    for (const auto& c : cases) {
        for (const auto& [limit, expected] : c.limits) {
            SCOPED_TRACE(std::string(c.query) + " limit " + std::to_string(limit));
            EXPECT_EQ(c.count(limit), expected);
        }
    }
}

// The limit of 500 must cut off the newest messages, times 500 to 599, and keep the rest in
// ascending order.
TEST(HistoryQueries, ConversationsReturnTheirOldestMessagesInTimeOrder)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    {
        // 7919 shares no factor with 600, so the remainders hit each time from 0 to 599 exactly
        // once: i = 1 gives 119, i = 2 gives 238, i = 600 gives 0.
        RawDatabase raw(folder.databasePath());
        // Times 0..599 written in a scrambled order, and another conversation between them.
        plant(raw, 600, "SELECT 'a' || i, NULL, 200001, 1, 'x', (i * 7919) % 600, 'queued', '[]', NULL");
        // Times 3 to 150 also occur in Alice's conversation, so a query that ignored the peer
        // would return duplicates here.
        plant(raw, 50, "SELECT 'b' || i, NULL, 200002, 1, 'x', i * 3, 'queued', '[]', NULL");
    }
    const QList<ChatMessage> oldest = store.messages(alice, 500);
    ASSERT_EQ(oldest.size(), 500);
    QList<qint64> expected;
    for (qint64 time = 0; time < 500; ++time)
        expected.append(time);
    EXPECT_EQ(timesOf(oldest), expected);
    for (const ChatMessage& message : oldest)
        EXPECT_EQ(message.peerUIN, alice);

    // A peer number out of range has to raise an error, not look like an empty conversation.
    for (const quint64 invalid : {quint64(99999), quint64(150000001), quint64(0)}) {
        expectDomainError([&] { store.messages(invalid, 10); }, DomainError::Case::invalidUIN);
        expectDomainError([&] { store.recentMessages(invalid, 10); }, DomainError::Case::invalidUIN);
    }
}

// The limit picks from the newest end, yet the result reads oldest to newest. Of times 1, 2 and 3,
// a limit of 2 keeps 2 and 3 and returns them in that order.
TEST(HistoryQueries, RecentMessagesAreTheNewestInAscendingOrder)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("t3", alice, "three", 3));
    store.persistOutgoing(outgoing("t1", alice, "one", 1));
    store.persistOutgoing(outgoing("t2", alice, "two", 2));
    store.persistOutgoing(outgoing("other", bob, "elsewhere", 4));
    EXPECT_EQ(ids(store.recentMessages(alice, 2)), (QStringList{"t2", "t3"}));
    // Bob's message at time 4 is newer than all of Alice's and must still stay out.
    EXPECT_EQ(ids(store.recentMessages(alice, 10)), (QStringList{"t1", "t2", "t3"}));

    // Equal times: ascending local id, and the limit keeps the highest ones.
    store.persistOutgoing(outgoing("z", carol, "z", 5));
    store.persistOutgoing(outgoing("m", carol, "m", 5));
    store.persistOutgoing(outgoing("a", carol, "a", 5));
    store.persistOutgoing(outgoing("early", carol, "early", 4));
    EXPECT_EQ(ids(store.recentMessages(carol, 10)), (QStringList{"early", "a", "m", "z"}));
    // "early" drops out by its time and "a" by its id, which leaves the two highest ids at time 5.
    EXPECT_EQ(ids(store.recentMessages(carol, 2)), (QStringList{"m", "z"}));
}

// The accepted, failed and incoming messages have times 5, 6 and 1, older than the queued ones, so
// any that slipped through would head the list.
TEST(HistoryQueries, QueuedOutgoingMessagesComeOldestFirst)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    store.persistOutgoing(outgoing("late", alice, "x", 30));
    store.persistOutgoing(outgoing("early", bob, "x", 10));
    store.persistOutgoing(outgoing("middle", carol, "x", 20));
    store.persistOutgoing(outgoing("accepted", alice, "x", 5));
    store.markServerAccepted("accepted", "s-accepted");
    store.persistOutgoing(outgoing("failed", alice, "x", 6));
    store.markPermanentlyFailed("failed");
    // Shares the queued state with the outgoing messages, so only its direction can keep it out.
    ChatMessage queuedIncoming = incoming("s-in", alice, "x", 1);
    queuedIncoming.delivery = DeliveryState::queued;
    store.mergeIncoming(queuedIncoming);
    EXPECT_EQ(ids(store.queuedOutgoingMessages(10)), (QStringList{"early", "middle", "late"}));
}

TEST(HistoryQueries, MessageByServerIDFindsExactlyThatRow)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    EXPECT_EQ(store.message("s1"), std::nullopt);
    store.mergeIncoming(incoming("s1", alice, "hi", 1));
    store.persistOutgoing(outgoing("no-server-id", alice, "x", 2));
    EXPECT_EQ(store.message("s1"), incoming("s1", alice, "hi", 1));
    // Server ids are compared with letter case, unlike the text search.
    EXPECT_EQ(store.message("S1"), std::nullopt);
    EXPECT_EQ(store.message(""), std::nullopt);

    ChatMessage emptyServerID = outgoing("empty", alice, "x", 3);
    emptyServerID.serverID = QString("");
    store.persistOutgoing(emptyServerID);
    EXPECT_EQ(store.message(""), emptyServerID);
}

// Wildcards of SQL's LIKE have to be matched as plain characters. Taken as a wildcard, "0%" would
// also find "100 sure"; and if the backslash in "\%" acted as an escape, that search would find
// "100% sure" instead of nothing.
TEST(HistoryQueries, SearchMatchesTheTextLiterallyNewestFirst)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    const QList<QPair<QString, QString>> bodies = {
        {"percent", "100% sure"},   {"plain", "100 sure"},    {"underscore", "snake_case"},
        {"joined", "snakecase"},    {"slash", "back\\slash"}, {"noslash", "backslash"},
        {"mixed", "Mixed CASE"},    {"accented", "Ünïcode"},
    };
    // Times rise from 1 to 8 in list order, so newest first means the reverse of this list:
    // "joined" comes before "underscore".
    qint64 time = 0;
    for (const auto& [id, body] : bodies)
        store.persistOutgoing(outgoing(id, alice, body, ++time));

    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"%", {"percent"}},
        {"_", {"underscore"}},
        {"\\", {"slash"}},
        {"0%", {"percent"}},
        {"e_c", {"underscore"}},
        {"k\\s", {"slash"}},
        {"\\%", {}},
        {"snake", {"joined", "underscore"}},
        {"mixed case", {"mixed"}},
        {"ÜNÏCODE", {}}, // letter case is ignored for ASCII letters only
        {"", {"accented", "mixed", "noslash", "slash", "joined", "underscore", "plain", "percent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ids(store.search(QString::fromUtf8(c.text), 100)), c.expected);
    }
}

// Alice's newest message is stored first and older ones follow, so the summary must take the
// highest time, not the last one written. Bob and Carol tie at 5, and Bob is expected first
// although Carol's rows were written earlier.
TEST(HistoryQueries, SummariesListConversationsNewestFirst)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    EXPECT_TRUE(store.conversationSummaries(10).isEmpty());
    store.persistOutgoing(outgoing("c1", carol, "x", 1));
    store.persistOutgoing(outgoing("c2", carol, "x", 5));
    store.persistOutgoing(outgoing("b1", bob, "x", 5));
    store.mergeIncoming(incoming("a1", alice, "x", 9));
    store.mergeIncoming(incoming("a2", alice, "x", 3));
    store.persistOutgoing(outgoing("a3", alice, "x", 4));

    const QList<HistoryConversationSummary> expected = {
        {alice, 3, atMilliseconds(9)},
        {bob, 1, atMilliseconds(5)},
        {carol, 2, atMilliseconds(5)},
    };
    EXPECT_EQ(store.conversationSummaries(10), expected);
    EXPECT_EQ(store.conversationSummaries(2), expected.mid(0, 2));

    // A time that is no whole second: cut to seconds it would come back as 1234000.
    store.persistOutgoing(outgoing("precise", bob, "x", 1234567));
    const Date newest = store.conversationSummaries(1).front().lastMessageAt;
    EXPECT_EQ(newest, atMilliseconds(1234567));
    EXPECT_EQ(newest.unixMilliseconds(), 1234567);
}

// The statements that run for every message find their rows through an index, so their
// cost does not grow with the whole history.
TEST(HistoryQueries, PerMessageStatementsUseTheIndexes)
{
    HistoryFolder folder;
    HistoryStore store(ownerUIN, folder.databasePath());
    RawDatabase raw(folder.databasePath());
    plant(raw, 2000, "SELECT 'm' || i, 's' || i, 200000 + i % 40, i % 2, 'x', i, 'queued', '[]', NULL");
    // Gives SQLite's planner statistics on the 2000 rows, spread over 40 peers, to choose its
    // indexes by.
    raw.exec("ANALYZE;");
    namespace sql = history_sql;
    for (const char* statement :
         {sql::findForMerge, sql::mergeSenderCopy, sql::mergePersistedReceipt, sql::markServerAccepted,
          sql::completeOutgoingAttachment, sql::markRecipientDelivered, sql::markFailed,
          sql::queuedOutgoing, sql::conversation, sql::byServerID, sql::recentConversation}) {
        SCOPED_TRACE(statement);
        // EXPLAIN QUERY PLAN only describes the statement, so nothing is changed in the table. A
        // step that walks a whole table or index is reported as SCAN, an indexed lookup as SEARCH.
        const QStringList plan = raw.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(statement));
        // An empty plan would let the loop below pass without checking anything.
        ASSERT_FALSE(plan.isEmpty());
        for (const QString& step : plan)
            EXPECT_FALSE(step.contains("SCAN")) << step.toStdString();
    }
}

} // namespace
} // namespace zav::test
