#include "app/store/ApplicationStore.h"

#include <algorithm>

namespace zav {

namespace {

// Earlier than any message: the first day of year 1 (proleptic Gregorian, UTC).
constexpr Date distantPast = Date::fromSecondsSinceReferenceDate(-63113904000.0);

} // namespace

void ApplicationStore::loadMessageArchive(std::shared_ptr<HistoryStoreActor> history,
                                          StoreCompletion<QList<MessageArchiveEntry>> completion)
{
    if (!history)
        return completion(StoreResult<QList<MessageArchiveEntry>>::failure(ClientModeError::historyUnavailable()));
    async::spawn(this, [history, completion] { return loadMessageArchiveTask(history, completion); });
}

// One summary query, then one message query per conversation, strictly one after another
// on the history's own thread. The first failure ends the load with nothing delivered.
QCoro::Task<void> ApplicationStore::loadMessageArchiveTask(std::shared_ptr<HistoryStoreActor> history,
                                                           StoreCompletion<QList<MessageArchiveEntry>> completion)
{
    using Result = StoreResult<QList<MessageArchiveEntry>>;
    QList<MessageArchiveEntry> entries;
    try {
        QFuture<QList<HistoryConversationSummary>> summarizing =
            history->conversationSummaries(archiveConversationLimit);
        const QList<HistoryConversationSummary> summaries = co_await summarizing;
        entries.reserve(summaries.size());
        for (const HistoryConversationSummary& summary : summaries) {
            // The newest messages, so that a long conversation shows its latest part.
            QFuture<QList<ChatMessage>> reading = history->recentMessages(summary.peerUIN, archiveMessageLimit);
            QList<ChatMessage> messages = co_await reading;
            entries.append(MessageArchiveEntry{summary, QString(), std::move(messages)});
        }
    } catch (...) {
        completion(Result::failure(std::current_exception()));
        co_return;
    }
    completion(Result::success(std::move(entries)));
}

QList<MessageArchiveEntry> ApplicationStore::localArchiveEntries() const
{
    QList<MessageArchiveEntry> entries;
    entries.reserve(qsizetype(m_state.conversations.size()));
    for (const auto& [peerUIN, list] : m_state.conversations) {
        MessageArchiveEntry entry;
        entry.messages = QList<ChatMessage>(list.begin(), list.end());
        std::ranges::stable_sort(entry.messages, {}, &ChatMessage::timestamp);
        entry.summary.peerUIN = peerUIN;
        entry.summary.messageCount = entry.messages.size();
        entry.summary.lastMessageAt = entry.messages.isEmpty() ? distantPast : entry.messages.last().timestamp;
        entries.append(std::move(entry));
    }
    std::ranges::stable_sort(entries, std::ranges::greater(),
                             [](const MessageArchiveEntry& entry) { return entry.summary.lastMessageAt; });
    return entries;
}

} // namespace zav
