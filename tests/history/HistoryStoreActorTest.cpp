/*
 * Exercises the asynchronous front of the history store, whose calls return futures while the
 * database work runs on a worker. The tests await those futures to get results or exceptions back
 * on the calling thread. They cover four promises: the caller's event loop keeps running, calls
 * take effect in the order given, errors keep their type across the thread change, and an
 * account's folder can be deleted once its store is closed.
 */
#include "infrastructure/history/HistoryStoreActor.h"
#include "platform/json/JsonDecodingError.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/Await.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace zav::test {
namespace {

std::shared_ptr<HistoryStoreActor> openActor(const QString& path)
{
    return await(HistoryStoreActor::open(ownerUIN, path));
}

TEST(HistoryStoreActor, DatabaseWorkNeverHoldsUpTheCallingThread)
{
    HistoryFolder folder;
    const auto actor = openActor(folder.databasePath());
    EXPECT_EQ(actor->ownerUIN(), ownerUIN);
    EXPECT_EQ(actor->databaseURL(), folder.databasePath());

    // Another connection holds the write lock; the write waits for it on the store's
    // worker while this thread's event loop goes on and, later, releases the lock. Were
    // the write done on this thread, the lock would never be released in time and the
    // write would fail as busy.
    RawDatabase raw(folder.databasePath());
    // IMMEDIATE takes the write lock at once, before any statement writes, so the lock is surely
    // held when the actor's write begins.
    raw.exec("BEGIN IMMEDIATE;");
    bool released = false;
    QTimer::singleShot(200, [&] {
        raw.exec("COMMIT;");
        released = true;
    });
    QFuture<void> write = actor->persistOutgoing(outgoing("a", alice, "hello", 1));
    // The timer needs this thread's event loop, which first runs inside the await below. A true
    // value here would mean that the call itself had waited.
    EXPECT_FALSE(released);
    await(write);
    EXPECT_TRUE(released);
    EXPECT_EQ(await(actor->queuedOutgoingMessages(10)).size(), 1);
    await(actor->close());
}

// The order is visible in the result: "s1" is attached to the message by the second call, so the
// third finds nothing to mark if it runs too early.
TEST(HistoryStoreActor, OperationsRunInTheOrderTheyWereGiven)
{
    HistoryFolder folder;
    const auto actor = openActor(folder.databasePath());
    // Nothing awaited in between: each call queues behind the one before.
    actor->persistOutgoing(outgoing("a", alice, "hello", 1));
    actor->markServerAccepted("a", "s1");
    actor->markRecipientDelivered("s1");
    const QFuture<std::optional<ChatMessage>> read = actor->message("s1");
    const std::optional<ChatMessage> stored = await(read);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->delivery, DeliveryState::recipientDelivered);

    EXPECT_TRUE(await(actor->mergeIncoming(incoming("s2", bob, "hi", 2))));
    // Merging the same message again reports false and adds no row, which the single search hit
    // for "hi" below confirms.
    EXPECT_FALSE(await(actor->mergeIncoming(incoming("s2", bob, "hi", 2))));
    actor->persistOutgoing(outgoing("b", carol, "queued", 3));
    actor->persistOutgoing(outgoing("c", carol, "failing", 4));
    actor->markPermanentlyFailed("c");
    actor->completeOutgoingAttachment("b", "s3", attachment("att"));
    // Carol's newest message is "c" at time 4, while the oldest, read next, is "b" at time 3.
    EXPECT_EQ(await(actor->recentMessages(carol, 1)).front().delivery, DeliveryState::permanentlyFailed);
    EXPECT_EQ(await(actor->messages(carol, 10)).front().attachment, attachment("att"));
    EXPECT_EQ(await(actor->search("hi", 10)).size(), 1);
    EXPECT_EQ(await(actor->conversationSummaries(10)).size(), 3);
    await(actor->close());
}

TEST(HistoryStoreActor, FailuresArriveWithTheirOwnType)
{
    EXPECT_THROW(await(HistoryStoreActor::open(99999)), DomainError);

    HistoryFolder folder;
    const auto actor = openActor(folder.databasePath());
    await(actor->mergeIncoming(incoming("s1", alice, "hi", 1)));
    try {
        // The same server id from another peer is a conflict, not a repeat to be ignored.
        await(actor->mergeIncoming(incoming("s1", bob, "hi", 1)));
        ADD_FAILURE() << "conflict not reported";
    } catch (const HistoryStoreFailure& failure) {
        EXPECT_EQ(failure, HistoryStoreFailure("message-id-conflict", 19));
    }
    EXPECT_THROW(await(actor->messages(42, 10)), DomainError);
    // Replaces stored JSON with text that is not JSON, so the failure arises while the row is
    // decoded, not in the query.
    RawDatabase(folder.databasePath()).exec("UPDATE messages SET shared_contacts = 'x'");
    EXPECT_THROW(await(actor->message("s1")), JsonDecodingError);

    await(actor->close());
    // Closing a second time must finish without an error.
    await(actor->close());
    try {
        await(actor->search("", 10));
        ADD_FAILURE() << "closed store answered";
    } catch (const HistoryStoreFailure& failure) {
        EXPECT_EQ(failure, HistoryStoreFailure("query", 21));
    }
}

TEST(HistoryStoreActor, AccountFolderIsRemovedAwayFromTheCallingThread)
{
    const quint64 uin = 123460;
    auto actor = await(HistoryStoreActor::open(uin));
    // Taken now because the actor is gone by the time the folder is checked.
    const QString folder = QFileInfo(actor->databaseURL()).absolutePath();
    EXPECT_EQ(actor->databaseURL(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                        + "/ZAV2/Accounts/123460/history.sqlite3");
    await(actor->close());
    // Gives up this test's hold on the closed store before its folder is deleted.
    actor.reset();
    await(HistoryStoreActor::deleteAccountDirectory(uin));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // An invalid account number is refused here as well, with the same error type as when opening.
    EXPECT_THROW(await(HistoryStoreActor::deleteAccountDirectory(99)), DomainError);
}

} // namespace
} // namespace zav::test
