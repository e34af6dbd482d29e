// Showing a conversation after a new message must cost about the same whatever its
// length: the message window renders states of 100 and of 100,000 messages.

#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"

#include <QApplication>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace zav {
namespace {

constexpr quint64 peer = 200001;

ChatMessage message(qint64 n)
{
    ChatMessage result;
    result.id = QStringLiteral("local-%1").arg(n);
    result.serverID = QStringLiteral("server-%1").arg(n);
    result.peerUIN = peer;
    result.outgoing = n % 2 == 0;
    result.text = QStringLiteral("message number %1").arg(n);
    result.timestamp = Date::fromSecondsSinceReferenceDate(double(n));
    result.delivery = DeliveryState::serverAccepted;
    return result;
}

ApplicationState stateWith(qint64 messageCount)
{
    ApplicationState state;
    state.activeUIN = 100000;
    state.displayName = QStringLiteral("Me");
    state.contacts.append(Contact{peer, QStringLiteral("Peer"), QString(), std::nullopt, PresenceStatus::online,
                                  false, false, 0});
    QList<ChatMessage> messages;
    messages.reserve(messageCount);
    for (qint64 n = 0; n < messageCount; ++n)
        messages.append(message(n));
    state.conversations.setMessages(peer, messages);
    return state;
}

// One new message arrives and the coordinator renders the state and applies the
// (unchanged) appearance, as it does after every change. With keepOldStates the states
// the window lets go of stay alive, so their release is not counted: that release is
// the cost of the state's own copies, paid by whoever drops the last reference.
void renderAfterNewMessage(benchmark::State& run, bool keepOldStates)
{
    const qint64 size = run.range(0);
    ApplicationState state = stateWith(size);
    ConversationWindowController window(peer);
    window.open(peer, state);
    window.apply(defaultConversationAppearance());
    std::vector<ApplicationState> oldStates;
    qint64 next = size;
    for (auto _ : run) {
        run.PauseTiming();
        if (keepOldStates)
            oldStates.push_back(state);
        // As the store's reducer does it: a copy of the state, the message appended to it.
        ApplicationState changed = state;
        changed.conversations.append(message(next++));
        state = changed;
        run.ResumeTiming();
        window.render(state);
        window.apply(defaultConversationAppearance());
    }
}

void BM_RenderAfterNewMessage(benchmark::State& run)
{
    renderAfterNewMessage(run, true);
}
BENCHMARK(BM_RenderAfterNewMessage)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_RenderAfterNewMessageReleasingOldState(benchmark::State& run)
{
    renderAfterNewMessage(run, false);
}
BENCHMARK(BM_RenderAfterNewMessageReleasingOldState)
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

// A presence change: the conversation itself is the same list.
void BM_RenderAfterPresenceChange(benchmark::State& run)
{
    ApplicationState state = stateWith(run.range(0));
    ConversationWindowController window(peer);
    window.open(peer, state);
    window.apply(defaultConversationAppearance());
    for (auto _ : run) {
        state.contacts[0].presence =
            state.contacts[0].presence == PresenceStatus::online ? PresenceStatus::away : PresenceStatus::online;
        window.render(state);
        window.apply(defaultConversationAppearance());
    }
}
BENCHMARK(BM_RenderAfterPresenceChange)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A burst arriving while the window is shown and following the end: each render adds
// the messages that came since the last one, and the window is painted as the display
// would paint it. Items are messages.
void BM_RenderBurstWhileShown(benchmark::State& run)
{
    const qint64 perRender = run.range(0);
    ApplicationState state = stateWith(1000);
    ConversationWindowController window(peer);
    window.open(peer, state);
    window.apply(defaultConversationAppearance());
    window.window()->show();
    while (!window.window()->windowHandle()->isExposed())
        QCoreApplication::processEvents();
    qint64 next = state.conversations.messages(peer).size();
    for (auto _ : run) {
        run.PauseTiming();
        ApplicationState changed = state;
        for (qint64 i = 0; i < perRender; ++i)
            changed.conversations.append(message(next++));
        state = changed;
        run.ResumeTiming();
        window.render(state);
        window.apply(defaultConversationAppearance());
        // What the event loop does before the display shows the change: the view's
        // deferred size updates, then the paint of what changed.
        QCoreApplication::processEvents();
    }
    run.SetItemsProcessed(run.iterations() * perRender);
}
BENCHMARK(BM_RenderBurstWhileShown)->Arg(1)->Arg(160)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
