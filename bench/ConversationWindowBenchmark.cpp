// Showing a conversation after a new message must cost about the same whatever its
// length: the message window renders states of 100 and of 100,000 messages.

#include "app/windows/conversation/ConversationStyle.h"
#include "app/windows/conversation/ConversationWindow.h"
#include "app/windows/conversation/ConversationWindowController.h"
#include "app/windows/conversation/TranscriptFormatting.h"
#include "bench/support/BenchMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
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

// Shows a widget and waits until the display has exposed it.
void showExposed(QWidget* widget)
{
    widget->show();
    while (!widget->windowHandle()->isExposed())
        QCoreApplication::processEvents();
}

// Whether the text's last paragraphs hold this message's text.
bool endsWith(const QTextDocument& text, const ChatMessage& message)
{
    return !text.find(message.text, text.characterCount(), QTextDocument::FindBackward).isNull();
}

// A burst arriving while the window is shown and following the end: each render adds
// the messages that came since the last one, and the window is painted as the display
// would paint it. Items are messages; BM_PlainTextBurstWhileShown is the floor.
void BM_RenderBurstWhileShown(benchmark::State& run)
{
    const qint64 perRender = run.range(0);
    ApplicationState state = stateWith(1000);
    ConversationWindowController window(peer);
    window.open(peer, state);
    window.apply(defaultConversationAppearance());
    showExposed(window.window());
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
    const auto* transcript = window.window()->findChild<QTextEdit*>(QStringLiteral("transcript"));
    if (!transcript || !endsWith(*transcript->document(), message(next - 1)))
        run.SkipWithError("the transcript does not show the last message");
    run.SetItemsProcessed(run.iterations() * perRender);
}
BENCHMARK(BM_RenderBurstWhileShown)->Arg(1)->Arg(160)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The floor of the same burst: a bare shown text view of the transcript's size gets the
// same headers, delivery marks and texts, in formats made once, in one edit a render,
// then scrolls to its end and is painted. No cards, no colours, no window around it,
// nothing compared.
void BM_PlainTextBurstWhileShown(benchmark::State& run)
{
    const qint64 perRender = run.range(0);
    ConversationWindowController window(peer);
    window.open(peer, stateWith(0));
    const auto* transcript = window.window()->findChild<QTextEdit*>(QStringLiteral("transcript"));
    QTextEdit plain;
    plain.setReadOnly(true);
    plain.resize(transcript ? transcript->size() : QSize(400, 300));
    showExposed(&plain);
    QTextCharFormat regular;
    regular.setFont(conversationFont(defaultConversationAppearance()));
    QTextCharFormat bold = regular;
    bold.setFontWeight(QFont::Bold);
    const QString lineSeparator(QChar::LineSeparator);

    qint64 next = 0;
    QTextCursor cursor(plain.document());
    const auto append = [&](qint64 count) {
        cursor.beginEditBlock();
        for (qint64 i = 0; i < count; ++i) {
            const ChatMessage shown = message(next++);
            const QString sender = shown.outgoing ? QStringLiteral("Me  ") : QStringLiteral("Peer  ");
            cursor.insertText(sender + transcriptTime(shown.timestamp), bold);
            const QString delivery = shown.outgoing ? QStringLiteral("   ") + displayName(shown.delivery) : QString();
            cursor.insertText(delivery + lineSeparator + shown.text, regular);
            cursor.insertBlock();
        }
        cursor.endEditBlock();
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    };
    append(1000);
    for (auto _ : run)
        append(perRender);
    if (!endsWith(*plain.document(), message(next - 1)))
        run.SkipWithError("the text does not show the last message");
    run.SetItemsProcessed(run.iterations() * perRender);
}
BENCHMARK(BM_PlainTextBurstWhileShown)->Arg(1)->Arg(160)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace
} // namespace zav

int main(int argc, char** argv)
{
    return zav::bench::runBenchmarks<QApplication>(argc, argv);
}
