/*
 * Checks how the store gathers a message archive, from a history database and from the
 * conversations held in its state. The fixture opens a history in a temporary folder, the tests
 * add rows through a second SQLite connection, and load() asks the store for the archive and waits
 * for its completion. The results pin down the limits (1000 messages of a conversation, 1000
 * conversations), the order (recent conversations first, messages by time) and that a failed read
 * yields an error instead of entries. The last test needs no database: it replaces the store's
 * state and reads the entries back directly.
 */
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Await.h"
#include "tests/support/StoreTestAccess.h"

#include "infrastructure/history/HistoryStoreFailure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <memory>

namespace zav {
namespace {

constexpr quint64 archiveOwner = 100001;
constexpr quint64 firstPeer = 200001;

// One history file in a folder of the test's own, filled straight through SQLite so that
// thousands of rows take one transaction.
class StoreArchiveTest : public ::testing::Test {
protected:
    StoreArchiveTest()
    {
        // The open is awaited because the tables must exist before a test inserts rows through its
        // own connection.
        history = test::await(HistoryStoreActor::open(archiveOwner, folder.filePath(QStringLiteral("history.sqlite"))));
        store = test::mockStore();
    }

    // The destructor body runs before the members are destroyed, so the history is closed while
    // its folder still exists. The folder is declared first and therefore goes last.
    ~StoreArchiveTest() override { test::await(history->close()); }

    // Rows n = 1...count for the peer, stamped at base + n milliseconds; "body" is the text.
    void insertRows(quint64 peerUIN, int count, qint64 base, const QString& body = QStringLiteral("x"))
    {
        // The recursion starts from 1 without testing the count, so a count below 1 would still
        // insert one row. Row 501 of peer 200001 gets the id "200001-501". The body is pasted
        // between quotes, so it must not contain an apostrophe.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO messages SELECT '%2-' || i, NULL, %2, 1, '%4', %3 + i, 'queued', '[]', NULL "
                            "FROM n;")
                 .arg(count)
                 .arg(peerUIN)
                 .arg(base)
                 .arg(body));
    }

    void exec(const QString& sql)
    {
        // This connection is separate from the history's own, so what it writes must be committed
        // before load() can see it. A failed ASSERT leaves just this helper; the calling test runs
        // on.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(history->databaseURL().toUtf8().constData(), &database), SQLITE_OK);
        char* message = nullptr;
        const int code = sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, &message);
        EXPECT_EQ(code, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(database);
    }

    StoreResult<QList<MessageArchiveEntry>> load()
    {
        const test::CompletionProbe<QList<MessageArchiveEntry>> probe;
        store->loadMessageArchive(history, probe.completion());
        return probe.wait(60000);
    }

    QTemporaryDir folder;
    std::shared_ptr<HistoryStoreActor> history;
    std::unique_ptr<ApplicationStore> store;
};

TEST_F(StoreArchiveTest, AnEmptyHistoryGivesAnEmptyArchive)
{
    const StoreResult<QList<MessageArchiveEntry>> result = load();
    ASSERT_TRUE(result.succeeded());
    EXPECT_TRUE(result.value().isEmpty());
}

TEST_F(StoreArchiveTest, WithoutAHistoryTheArchiveIsUnavailableAtOnce)
{
    // The probe is checked without waiting: with no history the completion has to run before
    // loadMessageArchive returns.
    const test::CompletionProbe<QList<MessageArchiveEntry>> probe;
    store->loadMessageArchive(nullptr, probe.completion());
    ASSERT_TRUE(probe.done());
    EXPECT_EQ((*probe.result)->errorAs<ClientModeError>(), ClientModeError::historyUnavailable());
}

TEST_F(StoreArchiveTest, ALongConversationGivesItsNewestThousandInTimeOrder)
{
    insertRows(firstPeer, 1500, 0);
    const StoreResult<QList<MessageArchiveEntry>> result = load();
    ASSERT_TRUE(result.succeeded());
    ASSERT_EQ(result.value().size(), 1);
    const MessageArchiveEntry& entry = result.value().front();
    EXPECT_EQ(entry.summary.peerUIN, firstPeer);
    // The summary counts the stored rows, not the returned ones: 1500 against 1000. With rows 1 to
    // 1500, dropping the oldest 500 leaves 501 to 1500.
    EXPECT_EQ(entry.summary.messageCount, 1500);
    EXPECT_EQ(entry.summary.lastMessageAt, Date::fromUnixMilliseconds(1500));
    ASSERT_EQ(entry.messages.size(), 1000);
    EXPECT_EQ(entry.messages.front().id, QStringLiteral("%1-501").arg(firstPeer));
    EXPECT_EQ(entry.messages.back().id, QStringLiteral("%1-1500").arg(firstPeer));
    EXPECT_TRUE(std::ranges::is_sorted(entry.messages, {}, &ChatMessage::timestamp));
}

TEST_F(StoreArchiveTest, ListsTheThousandMostRecentConversationsNewestFirst)
{
    // Peer firstPeer + k has one message at k seconds; the two newest share their time.
    QString sql = QStringLiteral("BEGIN;");
    for (int k = 0; k < 1200; ++k) {
        // The last peer, k = 1199, takes the time of k = 1198, which makes a tie at the top of the
        // list.
        const qint64 at = k == 1199 ? 1198000 : qint64(k) * 1000;
        sql += QStringLiteral("INSERT INTO messages VALUES ('m%1', NULL, %1, 0, 'x', %2, 'queued', '[]', NULL);")
                   .arg(firstPeer + quint64(k))
                   .arg(at);
    }
    // BEGIN and COMMIT go through one exec call, since a transaction belongs to its connection and
    // exec closes that connection at the end.
    exec(sql + QStringLiteral("COMMIT;"));

    const StoreResult<QList<MessageArchiveEntry>> result = load();
    ASSERT_TRUE(result.succeeded());
    const QList<MessageArchiveEntry>& entries = result.value();
    ASSERT_EQ(entries.size(), 1000);
    EXPECT_EQ(entries[0].summary.peerUIN, firstPeer + 1198) << "equal times: lower peer first";
    EXPECT_EQ(entries[1].summary.peerUIN, firstPeer + 1199);
    EXPECT_EQ(entries[2].summary.peerUIN, firstPeer + 1197);
    // Of the peers k = 0 to 1199, the newest 1000 are k = 200 to 1199, so the last entry is k =
    // 200.
    EXPECT_EQ(entries.back().summary.peerUIN, firstPeer + 200) << "the 200 oldest conversations are left out";
    for (const MessageArchiveEntry& entry : entries)
        ASSERT_EQ(entry.messages.size(), 1);
}

TEST_F(StoreArchiveTest, AFailedReadEndsTheLoadWithItsErrorAndNoEntries)
{
    // Later peers get older times: k = 0 is stamped just after 6000 ms and k = 5 just after 1000
    // ms, so newest first is the order of k and k = 4 comes fifth. Four sound conversations
    // precede the bad row, and they must not be returned either.
    for (int k = 0; k < 6; ++k)
        insertRows(firstPeer + quint64(k), 2, qint64(6 - k) * 1000);
    // The fifth conversation, newest first, holds a row the history cannot decode.
    exec(QStringLiteral("UPDATE messages SET delivery = 'Sent' WHERE local_id = '%1-1';").arg(firstPeer + 4));

    const StoreResult<QList<MessageArchiveEntry>> result = load();
    ASSERT_FALSE(result.succeeded());
    EXPECT_EQ(result.errorAs<HistoryStoreFailure>(), HistoryStoreFailure(QStringLiteral("decode-row"), 20));
}

TEST(StoreLocalArchiveTest, BuildsTheArchiveFromTheConversationsInTheState)
{
    const auto store = test::mockStore();
    const auto message = [](const char* id, quint64 peer, double seconds) {
        ChatMessage result;
        result.id = QString::fromLatin1(id);
        result.peerUIN = peer;
        result.text = QStringLiteral("x");
        result.timestamp = Date::fromSecondsSinceReferenceDate(seconds);
        return result;
    };
    // This is a copy; the store sees the changes once setState hands it back.
    ApplicationState state = store->state();
    state.conversations.setMessages(firstPeer, {});
    state.conversations.setMessages(firstPeer + 1, {message("late", firstPeer + 1, 30), message("early-a", firstPeer + 1, 10),
                                                    message("early-b", firstPeer + 1, 10)});
    state.conversations.setMessages(firstPeer + 2, {message("only", firstPeer + 2, 50)});
    StoreTestAccess::setState(*store, std::move(state));

    const QList<MessageArchiveEntry> entries = store->localArchiveEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].summary.peerUIN, firstPeer + 2);
    EXPECT_EQ(entries[1].summary.peerUIN, firstPeer + 1);
    EXPECT_EQ(entries[1].summary.messageCount, 3);
    EXPECT_EQ(entries[1].summary.lastMessageAt, Date::fromSecondsSinceReferenceDate(30));
    QStringList order;
    for (const ChatMessage& each : entries[1].messages)
        order.append(each.id);
    EXPECT_EQ(order, QStringList({"early-a", "early-b", "late"})) << "time order, equal times as in the state";
    EXPECT_EQ(entries[2].summary.peerUIN, firstPeer) << "an empty conversation goes last";
    EXPECT_EQ(entries[2].summary.messageCount, 0);
    // The bound is 1e10 seconds, over 300 years, before 1970. A conversation without messages gets
    // a time even earlier, which puts it behind any real one.
    EXPECT_LT(entries[2].summary.lastMessageAt, Date::fromSecondsSince1970(-1e10));
}

} // namespace
} // namespace zav
