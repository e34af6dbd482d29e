#pragma once

#include "app/store/ApplicationStore.h"
#include "tests/support/Await.h"
#include "tests/support/EventLoop.h"
#include "tests/support/MessengerServiceDouble.h"
#include "tests/support/TestKeychainService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zav::test {

inline constexpr quint64 aliceUIN = 100001;
inline constexpr quint64 bobUIN = 100002;
inline constexpr quint64 carolUIN = 100003;
inline const QString aliceEmail = QStringLiteral("alice@example.test");
inline const QString bobEmail = QStringLiteral("bob@example.test");
inline const QString alicePassword = QStringLiteral("alice-password");
inline const QString bobPassword = QStringLiteral("bob-password");
inline const QString aliceToken = QStringLiteral("alice-session-token");
inline const QString bobToken = QStringLiteral("bob-session-token");

inline QProcessEnvironment environmentWith(std::initializer_list<std::pair<QString, QString>> variables)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    return environment;
}

inline std::unique_ptr<ApplicationStore> mockStore(ApplicationStoreServices services = {})
{
    if (services.keychainService == KeychainSessionStore::applicationService)
        services.keychainService = uniqueKeychainService();
    return std::make_unique<ApplicationStore>(QStringList{QStringLiteral("murvale"), QStringLiteral("--mock")},
                                              QProcessEnvironment(), std::move(services));
}

// A store in real-service mode whose service is the given double.
inline std::unique_ptr<ApplicationStore> realStore(const QUrl& serviceURL, ApplicationStoreServices services = {})
{
    if (services.keychainService == KeychainSessionStore::applicationService)
        services.keychainService = uniqueKeychainService();
    return std::make_unique<ApplicationStore>(
        QStringList{QStringLiteral("murvale"), QStringLiteral("--real-service")},
        environmentWith({{QStringLiteral("ZAV2_LOOPBACK_BOOTSTRAP"), serviceURL.toString()}}), std::move(services));
}

// Every state the observers were told of, in order.
class ObserverLog {
public:
    explicit ObserverLog(ApplicationStore& store)
    {
        store.observers().emplace(QUuid::createUuid(), [this](const ApplicationState& state) {
            m_states.append(state);
            if (m_hook)
                m_hook(state);
        });
    }

    const QList<ApplicationState>& states() const { return m_states; }
    qsizetype count() const { return m_states.size(); }
    const ApplicationState& last() const { return m_states.last(); }
    void clear() { m_states.clear(); }
    // Runs inside every later notification, after the state is recorded.
    void setHook(std::function<void(const ApplicationState&)> hook) { m_hook = std::move(hook); }

private:
    QList<ApplicationState> m_states;
    std::function<void(const ApplicationState&)> m_hook;
};

// Holds the result a completion got, once it got one.
template<class T>
struct CompletionProbe {
    std::shared_ptr<std::optional<StoreResult<T>>> result = std::make_shared<std::optional<StoreResult<T>>>();

    StoreCompletion<T> completion() const
    {
        return [result = result](StoreResult<T> value) {
            EXPECT_FALSE(result->has_value()) << "completion called twice";
            result->emplace(std::move(value));
        };
    }
    bool done() const { return result->has_value(); }
    // Runs the event loop until the completion was called.
    const StoreResult<T>& wait(int timeoutMs = 10000) const
    {
        EXPECT_TRUE(processEventsUntil([this] { return done(); }, timeoutMs)) << "no completion";
        return **result;
    }
};

// The result a completion got, asserting it came before the operation returned.
template<class Operation>
StoreResult<void> answeredAtOnce(Operation operation)
{
    const CompletionProbe<void> probe;
    operation(probe.completion());
    EXPECT_TRUE(probe.done()) << "the completion must run before the operation returns";
    return probe.done() ? **probe.result : StoreResult<void>::failure(std::make_exception_ptr(0));
}

// Runs the event loop until everything posted to it before this call has run (posted
// events run in the order they were posted), and deletes what was let go with deleteLater,
// which a nested loop leaves alone.
inline bool runPostedEvents()
{
    const auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, [reached] { *reached = true; });
    return processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return *reached;
    });
}

// Lets the store go as the application does when it quits, then runs the event loop until
// what the store left behind has ended too: a wait cancelled before (a sign-out, a closed
// session) resumes from the event loop, and the controller is released through it. That must
// happen while the double, the clock and the files of the test are still there, or those
// coroutines stay suspended for ever or wake into freed memory.
inline void endStore(std::unique_ptr<ApplicationStore>& store)
{
    if (!store)
        return;
    const QPointer<SessionController> session = store->session().get();
    store.reset();
    // Its last steps may wait on the history's thread first.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return session.isNull();
        },
        10000))
        << "the store's session did not end";
    // A woken wait ends on the first round; what its end lets go of goes on the next.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(runPostedEvents());
}

inline bool isConnection(const ApplicationState& state, ConnectionState::Case kind)
{
    return state.connection.kind() == kind;
}

// Runs the event loop until the double has received every command the store's session has
// sent so far. A fence the store has handled says nothing of that: its commands may still
// be on their way. The double's probe, sent now, arrives after them, as one connection
// keeps their order.
inline bool waitForCommandsSentSoFar(ApplicationStore& store, SessionServiceDouble& session)
{
    const std::shared_ptr<SessionController> controller = store.session();
    if (!controller || !controller->isConnected() || !controller->acceptedServerHello())
        return true;
    const int before = session.probesReceived();
    try {
        await(controller->searchDirectory(
            DirectoryQuery(SessionServiceDouble::probeUIN, {}, {}, {}, {}, {}, 1, false)));
    } catch (...) {
        return false;
    }
    return processEventsUntil([&] { return session.probesReceived() > before; });
}

} // namespace zav::test
