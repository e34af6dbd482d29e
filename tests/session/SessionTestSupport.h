/*
 * Runs session operations written as coroutines from plain synchronous tests and turns their
 * outcome into values a test can compare. run and takeEvent each start a coroutine, pump the event
 * loop until a shared flag is set and hand back what happened; failureName reduces a caught
 * failure to a string. SessionFixture puts a controller on a virtual clock in front of the
 * loopback service double. A test calls make or online first, because drain and waitForStreamEnd
 * use the controller those create.
 */
#pragma once

#include "domain/DomainError.h"
#include "infrastructure/session/SessionController.h"
#include "infrastructure/transport/WebSocketConnectionError.h"
#include "infrastructure/transport/WebSocketTransportError.h"
#include "platform/async/Clock.h"
#include "protocol/codec/ProtocolCodecError.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LoopbackServiceDouble.h"
#include "tests/support/SessionServiceDouble.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <ostream>
#include <string>

// Failure messages show texts as text rather than as lists of code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zav::test {

inline constexpr quint64 accountUIN = 100001;
inline constexpr quint64 peerUIN = 100002;

// Held through a shared_ptr by both the waiting test and the coroutine, so a coroutine that
// outlasts the wait still writes to live memory.
struct Completion {
    bool done = false;
    std::exception_ptr error;
};

// Both arguments are taken by value so that they live in the coroutine frame across the co_await;
// references to run's locals could dangle after a timeout.
inline QCoro::Task<void> completeInto(QCoro::Task<void> task, std::shared_ptr<Completion> completion)
{
    try {
        co_await task;
    } catch (...) {
        completion->error = std::current_exception();
    }
    // Set last and on both paths, so a waiter that sees done also finds error filled in.
    completion->done = true;
}

// Runs one operation to its end on the event loop and returns what it threw, if anything.
inline std::exception_ptr run(QCoro::Task<void> task, int timeoutMs = 5000)
{
    auto completion = std::make_shared<Completion>();
    QCoro::Task<void> waiting = completeInto(std::move(task), completion);
    // The timeout is recorded as a test failure here, because the null returned for it reads like
    // success to the caller.
    if (!processEventsUntil([&] { return completion->done; }, timeoutMs)) {
        ADD_FAILURE() << "operation did not finish";
        return nullptr;
    }
    return completion->error;
}

// A comparable name for a failure: "" for success, else "<ErrorType>.<case...>".
inline std::string failureName(std::exception_ptr failure)
{
    if (!failure)
        return {};
    // Rethrowing brings back the typed exception. Handlers are tried in order, so std::exception
    // comes last: placed earlier it would catch every type derived from it.
    try {
        std::rethrow_exception(failure);
    } catch (const SessionValidationError& error) {
        return error.what();
    } catch (const DomainError& error) {
        switch (error.errorCase()) {
        case DomainError::Case::invalidUIN:
            return "DomainError.invalidUIN";
        case DomainError::Case::invalidMessageLength:
            return "DomainError.invalidMessageLength";
        case DomainError::Case::invalidMessageDirection:
            return "DomainError.invalidMessageDirection";
        }
    } catch (const WebSocketTransportError& error) {
        return error.what();
    } catch (const WebSocketConnectionError& error) {
        return std::string("WebSocketConnectionError.") + caseName(error.kind());
    } catch (const ProtocolCodecError& error) {
        return std::string("ProtocolCodecError.") + error.what();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    // Reached when a DomainError carries a case outside the three listed above.
    return "unknown";
}

// Builds the expected text for a comparison with failureName, which returns what() for this type
// too.
inline std::string sessionError(SessionValidationError::Case errorCase)
{
    return SessionValidationError(errorCase).what();
}

// One take from an event stream: the envelope, the end of the stream, or nothing in time.
struct Take {
    bool timedOut = false;
    // Empty while timedOut is false means that the stream has ended.
    std::optional<InboundEnvelope> envelope;
};

inline QCoro::Task<void> takeInto(async::EventStream<InboundEnvelope> stream, async::CancellationToken token,
                                  std::shared_ptr<Take> take, std::shared_ptr<bool> done)
{
    try {
        take->envelope = co_await stream.next(token);
    } catch (const async::CancelledError&) {
        // takeEvent cancels the token only after its wait has run out, so a cancelled take counts
        // as a timeout.
        take->timedOut = true;
    }
    *done = true;
}

inline Take takeEvent(const async::EventStream<InboundEnvelope>& stream, int timeoutMs = 5000)
{
    auto take = std::make_shared<Take>();
    auto done = std::make_shared<bool>(false);
    async::CancellationSource source;
    QCoro::Task<void> waiting = takeInto(stream, source.token(), take, done);
    if (!processEventsUntil([&] { return *done; }, timeoutMs)) {
        // The loop runs again after the cancel so that the coroutine can leave next(); left
        // waiting, it could take an envelope meant for a later call.
        source.cancel();
        processEventsUntil([&] { return *done; });
    }
    return *take;
}

// Checks the 8-4-4-4-12 layout and the lower case only; the version and variant digits may be any
// hex digit.
inline bool isLowercaseUuid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// A controller against the loopback service double, on a virtual clock.
class SessionFixture : public ::testing::Test {
protected:
    // Declared first: the clock outlives the controller and its tasks.
    async::VirtualClock clock;
    // Declared before server, whose initialiser refers to it; members are built in this order and
    // destroyed in reverse.
    LoopbackServiceDouble service;
    SessionServiceDouble server{service, accountUIN};
    std::unique_ptr<SessionController> controller;

    void TearDown() override
    {
        // The controller goes while the clock and the doubles still exist, and the event loop then
        // gets a moment to finish what it left queued.
        controller.reset();
        processEventsFor(20);
    }

    SessionConfiguration configuration(AppleClientPlatform platform = AppleClientPlatform::linux_) const
    {
        return SessionConfiguration{service.endpoints(), accountUIN, QStringLiteral("token-9f3c-secret"),
                                    QStringLiteral("2.4.1"), platform};
    }

    SessionController& make(AppleClientPlatform platform = AppleClientPlatform::linux_)
    {
        // Replaces an earlier controller, so references from a previous call dangle. The new one
        // is built before the assignment destroys the old one.
        controller = std::make_unique<SessionController>(configuration(platform), clock);
        return *controller;
    }

    // Connects and takes the accepted server hello off the stream.
    SessionController& online(AppleClientPlatform platform = AppleClientPlatform::linux_)
    {
        SessionController& session = make(platform);
        EXPECT_EQ(failureName(run(session.connect())), "");
        const Take hello = takeEvent(session.events());
        // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(hello.envelope.has_value() && hello.envelope->event.kind() == ServerEvent::Case::hello)
            << "no accepted server hello; ended with "
            << session.terminalErrorDescription().value_or(QStringLiteral("nothing")).toStdString();
        return session;
    }

    // Counts all the envelopes the server holds, not just those that arrive after the call.
    bool waitForEnvelopes(qsizetype count)
    {
        return processEventsUntil([&] { return server.envelopes().size() >= count; });
    }

    bool waitForStreamEnd() { return processEventsUntil([&] { return controller->events().isFinished(); }); }

    // The close code the client sent when the latest connection ended (0: none, -1: still open).
    int clientCloseCode()
    {
        if (!processEventsUntil([&] { return server.lastClosed().has_value(); }))
            return -1;
        return server.lastClosed()->clientCloseCode.value_or(0);
    }

    // Everything the stream still delivers before its end.
    QList<InboundEnvelope> drain()
    {
        QList<InboundEnvelope> taken;
        for (;;) {
            const Take take = takeEvent(controller->events());
            // A timeout fails the test but still returns what was taken so far, so the caller's
            // own checks can show how far the stream got.
            if (take.timedOut) {
                ADD_FAILURE() << "the event stream did not end";
                return taken;
            }
            if (!take.envelope)
                return taken;
            taken.append(*take.envelope);
        }
    }
};

} // namespace zav::test
