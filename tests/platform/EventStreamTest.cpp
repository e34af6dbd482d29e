/*
 * Checks a bounded stream that passes values from a producer to one waiting consumer. Two helper
 * coroutines do most of the work: consumeAll drains a stream into a Consumer record, and
 * produceAll fills one while keeping a Producer record. Both start running as soon as they are
 * called and suspend once they have to wait. The tests then push, finish or cancel from outside
 * and turn the event loop before they look at the records. EventStream is passed by value, and its
 * copies share one buffer and one end state.
 */
#include "platform/async/EventStream.h"

#include "tests/platform/AsyncTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QThread>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zav::async {
namespace {

using test::drainEvents;
using zav::test::processEventsUntil;

// Filled in by consumeAll through a raw pointer, so it has to outlive the coroutine; tests let the
// coroutine end before their locals go away.
struct Consumer {
    std::vector<int> received;
    bool ended = false;
    bool cancelled = false;
    bool logicError = false;
    // Starts true and can only turn false, so one resumption on a wrong thread is remembered.
    bool allOnMainThread = true;
    // Counts normal returns from next(), the one that reports the end included; a next() that
    // throws is not counted. Zero means the first wait is still going on.
    int resumptions = 0;
};

// Takes values until the end of the stream (or cancellation).
QCoro::Task<void> consumeAll(EventStream<int> stream, Consumer* consumer, CancellationToken token)
{
    try {
        for (;;) {
            // An empty optional is the end of the stream. Cancellation and a second simultaneous
            // wait arrive as exceptions instead, which is why the loop sits inside the try.
            std::optional<int> value = co_await stream.next(token);
            ++consumer->resumptions;
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                consumer->allOnMainThread = false;
            if (!value) {
                consumer->ended = true;
                co_return;
            }
            consumer->received.push_back(*value);
        }
    } catch (const CancelledError&) {
        consumer->cancelled = true;
    } catch (const std::logic_error&) {
        consumer->logicError = true;
    }
}

// pushed counts enqueued values, while done is set however the loop ends, so a test can wait for
// done first and then ask why it ended.
struct Producer {
    int pushed = 0;
    bool overflowed = false;
    bool cancelled = false;
    bool done = false;
};

// Pushes 0 .. count - 1, each once the stream has room, until a push is not enqueued.
QCoro::Task<void> produceAll(EventStream<int> stream, int count, Producer* producer, CancellationToken token)
{
    try {
        for (int i = 0; i < count; ++i) {
            // room() also returns normally when the stream is finished; the push after it then
            // reports finished and ends the loop. Cancellation throws here and skips the push.
            co_await stream.room(token);
            const PushResult result = stream.push(i);
            producer->overflowed = producer->overflowed || result == PushResult::overflow;
            if (result != PushResult::enqueued)
                break;
            ++producer->pushed;
        }
    } catch (const CancelledError&) {
        producer->cancelled = true;
    }
    producer->done = true;
}

// Half-open: range(1, 7) gives 1 to 6, and from >= to gives an empty vector.
std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

TEST(EventStreamTest, KeepsTheOldestWhenFullAndDrainsThemAfterFinish)
{
    // The session's stream holds 500 events; the 501st is refused, not stored.
    EventStream<int> stream(500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(stream.push(i), PushResult::enqueued);
    EXPECT_EQ(stream.push(500), PushResult::overflow);
    EXPECT_EQ(stream.push(501), PushResult::overflow);
    EXPECT_EQ(stream.bufferedCount(), 500u);

    // A second finish() has no further effect. Afterwards push() answers finished, although the
    // buffer still holds its 500 values and would otherwise report overflow.
    stream.finish();
    stream.finish();
    EXPECT_EQ(stream.push(502), PushResult::finished);
    EXPECT_TRUE(stream.isFinished());

    Consumer consumer;
    QCoro::waitFor(consumeAll(stream, &consumer, {}));
    EXPECT_EQ(consumer.received, range(0, 500));
    EXPECT_TRUE(consumer.ended);

    // The end is reported again to a later next().
    EXPECT_EQ(QCoro::waitFor(stream.next()), std::nullopt);
}

TEST(EventStreamTest, AWaitingConsumerIsResumedFromTheEventLoopNotInsidePush)
{
    EventStream<int> stream(4);
    Consumer consumer;
    // Runs up to its first next(), finds the buffer empty and suspends there, so the pushes below
    // meet a consumer that is already waiting.
    consumeAll(stream, &consumer, {});
    EXPECT_EQ(consumer.resumptions, 0);

    EXPECT_EQ(stream.push(1), PushResult::enqueued);
    EXPECT_EQ(stream.push(2), PushResult::enqueued);
    EXPECT_EQ(consumer.resumptions, 0); // nothing ran inside push
    ASSERT_TRUE(processEventsUntil([&] { return consumer.received.size() == 2; }));

    // Room is freed as the consumer takes values.
    for (int i = 3; i <= 6; ++i)
        EXPECT_EQ(stream.push(i), PushResult::enqueued);
    // Values 1 and 2 have been taken, so 3 to 6 fill the four places again. The event loop has not
    // run since, and 7 finds no room.
    EXPECT_EQ(stream.push(7), PushResult::overflow);

    stream.finish();
    EXPECT_FALSE(consumer.ended); // nor inside finish
    ASSERT_TRUE(processEventsUntil([&] { return consumer.ended; }));
    EXPECT_EQ(consumer.received, range(1, 7));
}

TEST(EventStreamTest, AProducerThatWaitsForRoomNeverOverflowsAndLosesNothing)
{
    EventStream<int> stream(3);
    Producer producer;
    // With three places, 0, 1 and 2 go in and the coroutine suspends in room() before pushing 3.
    produceAll(stream, 20, &producer, {});
    drainEvents();
    EXPECT_EQ(producer.pushed, 3); // waiting for the consumer
    EXPECT_FALSE(producer.done);

    Consumer consumer;
    consumeAll(stream, &consumer, {});
    ASSERT_TRUE(processEventsUntil([&] { return producer.done; }));
    // The stream may be finished only after the producer is done; an earlier end would refuse its
    // remaining values.
    stream.finish();
    ASSERT_TRUE(processEventsUntil([&] { return consumer.ended; }));
    EXPECT_EQ(consumer.received, range(0, 20));
    EXPECT_FALSE(producer.overflowed);
}

TEST(EventStreamTest, AProducerWaitingForRoomIsLetGoByTheEndOrByCancellation)
{
    const struct {
        const char* name;
        bool cancel;
    } cases[] = {{"finished", false}, {"cancelled", true}};
    // Both rows start alike: capacity 1 takes the value 0, and the producer waits for room for 1.
    // finish() lets room() return and the next push is refused, so cancelled stays false; cancel()
    // makes room() throw. Either way one value was pushed and stays buffered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStream<int> stream(1);
        CancellationSource source;
        Producer producer;
        produceAll(stream, 5, &producer, source.token());
        drainEvents();
        ASSERT_FALSE(producer.done);
        if (c.cancel)
            source.cancel();
        else
            stream.finish();
        EXPECT_FALSE(producer.done); // resumed from the event loop, never inside
        ASSERT_TRUE(processEventsUntil([&] { return producer.done; }));
        EXPECT_EQ(producer.cancelled, c.cancel);
        EXPECT_EQ(producer.pushed, 1);
        EXPECT_EQ(stream.bufferedCount(), 1u);
    }
}

TEST(EventStreamTest, CancellingAWaitingNextLeavesTheStreamUsable)
{
    EventStream<int> stream(4);
    CancellationSource source;
    Consumer first;
    consumeAll(stream, &first, source.token());
    source.cancel();
    // The waiting coroutine learns of the cancellation from the event loop, not inside cancel().
    EXPECT_FALSE(first.cancelled);
    ASSERT_TRUE(processEventsUntil([&] { return first.cancelled; }));

    // Values pushed afterwards wait for the next consumer.
    EXPECT_EQ(stream.push(10), PushResult::enqueued);
    // Gives the cancelled consumer a chance to take the 10 wrongly; it would then show up in
    // first.received and be lost to the second consumer.
    drainEvents();
    EXPECT_TRUE(first.received.empty());

    Consumer second;
    consumeAll(stream, &second, {});
    stream.finish();
    ASSERT_TRUE(processEventsUntil([&] { return second.ended; }));
    EXPECT_EQ(second.received, std::vector<int>{10});
}

TEST(EventStreamTest, ACancelledTokenDoesNotTakeABufferedValue)
{
    EventStream<int> stream(2);
    stream.push(1);
    CancellationSource source;
    source.cancel();
    Consumer cancelled;
    // The token is cancelled before the call, so next() throws without suspending. That is why the
    // result can be checked without turning the event loop, and the buffered value is left in
    // place.
    consumeAll(stream, &cancelled, source.token());
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(stream.bufferedCount(), 1u);
}

TEST(EventStreamTest, OnlyOneNextMayWaitAtATime)
{
    EventStream<int> stream(2);
    Consumer first;
    Consumer second;
    consumeAll(stream, &first, {});
    // The first consumer is already waiting, so this next() throws std::logic_error at once. The
    // first wait must survive that, which the push below proves.
    consumeAll(stream, &second, {});
    EXPECT_TRUE(second.logicError);

    stream.push(1);
    stream.finish();
    ASSERT_TRUE(processEventsUntil([&] { return first.ended; }));
    EXPECT_EQ(first.received, std::vector<int>{1});
}

TEST(EventStreamTest, ValuesFromAnotherThreadArriveInOrderOnTheConsumersThread)
{
    constexpr int count = 2000;
    // Room for all 2000 values means that no push can overflow, however late the consumer gets to
    // run; the thread does not look at the push results.
    EventStream<int> stream(count);
    Consumer consumer;
    consumeAll(stream, &consumer, {});
    std::thread producer([stream] {
        for (int i = 0; i < count; ++i)
            stream.push(i);
        stream.finish();
    });
    const bool ended = processEventsUntil([&] { return consumer.ended; });
    // Join before asserting: a failed ASSERT returns from the test, and destroying a std::thread
    // that is still joinable terminates the process.
    producer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(consumer.received, range(0, count));
    EXPECT_TRUE(consumer.allOnMainThread);
}

TEST(EventStreamTest, MoveOnlyValuesPassThrough)
{
    EventStream<std::unique_ptr<int>> stream(1);
    EXPECT_EQ(stream.push(std::make_unique<int>(3)), PushResult::enqueued);
    // The refused pointer must not replace the stored one, so the value read below is still 3.
    EXPECT_EQ(stream.push(std::make_unique<int>(4)), PushResult::overflow);
    stream.finish();
    auto first = QCoro::waitFor(stream.next());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(**first, 3);
    EXPECT_EQ(QCoro::waitFor(stream.next()), std::nullopt);
}

} // namespace
} // namespace zav::async
