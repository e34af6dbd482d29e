/*
 * Checks how a cancellation source, its tokens and their callbacks hang together. Copies of a
 * source and the tokens taken from it share one state, which goes from not cancelled to cancelled
 * and stays there. A callback is tied to the registration object returned for it.
 */
#include "platform/async/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zav::async {
namespace {

TEST(CancellationTest, TokensSeeTheirSourceCancelOnceAndForAll)
{
    CancellationSource source;
    const CancellationToken token = source.token();
    const CancellationSource sharedCopy = source;
    EXPECT_TRUE(token.canBeCancelled());
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());

    EXPECT_TRUE(source.cancel());
    EXPECT_FALSE(source.cancel()); // only the first request counts
    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(sharedCopy.isCancelled());
    EXPECT_TRUE(source.token().isCancelled()); // tokens made afterwards too
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
}

TEST(CancellationTest, DefaultTokenIsNeverCancelled)
{
    // A token without a source still accepts a callback, so callers need not ask canBeCancelled()
    // first.
    const CancellationToken token;
    EXPECT_FALSE(token.canBeCancelled());
    EXPECT_FALSE(token.isCancelled());
    int calls = 0;
    auto registration = token.onCancel([&calls] { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(CancellationTest, CallbacksRunOnceWhileRegistered)
{
    CancellationSource source;
    int kept = 0;
    int dropped = 0;
    // The registration has to be held in a variable. Destroying it removes the callback, as the
    // inner block shows, so a discarded one would be gone before cancel().
    auto keep = source.token().onCancel([&kept] { ++kept; });
    {
        auto drop = source.token().onCancel([&dropped] { ++dropped; });
        EXPECT_TRUE(drop.isActive());
    }
    source.cancel();
    source.cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);

    // Registering on a cancelled token calls back at once, on this thread.
    int late = 0;
    auto lateRegistration = source.token().onCancel([&late] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancellationTest, CancelFromAnotherThreadReachesEveryRegisteredCallback)
{
    CancellationSource source;
    std::atomic<int> calls{0};
    std::vector<CancellationToken::Registration> registrations;
    for (int i = 0; i < 8; ++i)
        registrations.push_back(source.token().onCancel([&calls] { ++calls; }));
    // No event loop runs here, so the callbacks must have finished by the time the thread is
    // joined. The counter is atomic because they run off the test's thread.
    std::thread canceller([source]() mutable { source.cancel(); });
    canceller.join();
    EXPECT_EQ(calls, 8);
    EXPECT_TRUE(source.token().isCancelled());
}

} // namespace
} // namespace zav::async
