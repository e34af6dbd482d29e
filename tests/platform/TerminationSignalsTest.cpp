#include "platform/core/TerminationSignals.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <vector>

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
            EXPECT_TRUE(termination.handles(signalNumber));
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

// The first signal asks the program to end; what comes while it ends does not cut the ending
// short, as a logout's SIGTERM followed at once by SIGHUP, unless the user repeats Ctrl+C.
TEST(TerminationSignalsDeathTest, OnlyARepeatedInterruptEndsTheProcessWhileItEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct Row {
        const char* name;
        std::vector<int> sent;
        bool killed;
    } rows[] = {
        {"a logout: terminate, then hang up", {SIGTERM, SIGHUP}, false},
        {"terminate twice", {SIGTERM, SIGTERM}, false},
        {"Ctrl+C while a logout ends it", {SIGTERM, SIGINT}, false},
        {"a hang-up after Ctrl+C", {SIGINT, SIGHUP}, false},
        {"Ctrl+C twice", {SIGINT, SIGINT}, true},
        {"Ctrl+C twice while a logout ends it", {SIGTERM, SIGINT, SIGHUP, SIGINT}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto raiseAll = [&] {
            TerminationSignals termination;
            for (const int signalNumber : row.sent)
                raise(signalNumber);
            _exit(0);
        };
        if (row.killed)
            EXPECT_EXIT(raiseAll(), testing::KilledBySignal(SIGINT), "");
        else
            EXPECT_EXIT(raiseAll(), testing::ExitedWithCode(0), "");
    }
}

// Started with a signal ignored (nohup, a script's background job), the program keeps it
// ignored, and leaves it so.
TEST(TerminationSignalsTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const int signalNumber : TerminationSignals::handled) {
        SCOPED_TRACE(signalNumber);
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        struct sigaction before = {};
        ASSERT_EQ(sigaction(signalNumber, &ignored, &before), 0);
        {
            TerminationSignals termination;
            ASSERT_TRUE(termination.isInstalled());
            EXPECT_FALSE(termination.handles(signalNumber));
            bool received = false;
            QObject::connect(&termination, &TerminationSignals::received, [&] { received = true; });
            raise(signalNumber);
            test::processEventsFor(50);
            EXPECT_FALSE(received);
        }
        struct sigaction after = {};
        ASSERT_EQ(sigaction(signalNumber, &before, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_IGN);
    }
}

} // namespace
} // namespace zav
