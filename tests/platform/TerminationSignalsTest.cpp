#include "platform/core/TerminationSignals.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace zav {
namespace {

volatile sig_atomic_t earlierHandlerRan = 0;

void earlierHandler(int)
{
    earlierHandlerRan = 1;
}

// Each of the signals a logout, a terminal or Ctrl+C sends reaches the event loop instead of
// ending the process, once, and the handlers that were there before are back afterwards.
TEST(TerminationSignalsTest, EachSignalIsToldOnTheEventLoopAndTheEarlierHandlerComesBack)
{
    for (const int signalNumber : TerminationSignals::handled) {
        SCOPED_TRACE(signalNumber);
        struct sigaction earlier = {};
        earlier.sa_handler = &earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction before = {};
        ASSERT_EQ(sigaction(signalNumber, &earlier, &before), 0);
        {
            TerminationSignals termination;
            ASSERT_TRUE(termination.isInstalled());
            std::optional<int> received;
            QObject::connect(&termination, &TerminationSignals::received,
                             [&](int number) { received = number; });
            raise(signalNumber);
            ASSERT_TRUE(test::processEventsUntil([&] { return received.has_value(); }));
            EXPECT_EQ(*received, signalNumber);
        }
        earlierHandlerRan = 0;
        raise(signalNumber);
        EXPECT_EQ(earlierHandlerRan, 1);
        sigaction(signalNumber, &before, nullptr);
    }
}

// The first signal asks the program to end; one more, while it ends (or hangs), ends the
// process as if there were no handler.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            raise(SIGTERM);
            raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
}

} // namespace
} // namespace zav
