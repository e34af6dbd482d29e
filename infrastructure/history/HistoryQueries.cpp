/*
 * Implements the read side of HistoryStore: each method bounds its row count, binds its values to
 * a fixed statement text and returns decoded rows. Message reads go through query, which prepares,
 * binds, steps and decodes; conversationSummaries runs the same loop itself because its rows are
 * aggregates, not messages. Failures from SQLite and stored values that cannot be decoded surface
 * as exceptions, so a partial list is never returned.
 */
#include "infrastructure/history/HistoryStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "infrastructure/history/HistoryStatementSupport.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/Date.h"

#include <sqlite3.h>

#include <algorithm>

namespace zav {

namespace {

namespace sql = history_sql;

// The lower bound matters: SQLite reads a negative LIMIT as no limit. A limit of 0 or -1 becomes
// 1.
qint64 clamped(qint64 limit, qint64 maximum)
{
    return std::clamp<qint64>(limit, 1, maximum);
}

QString likePattern(const QString& text)
{
    QString escaped = text;
    // The backslash must be doubled first, or those added for % and _ would be doubled too.
    // Searching for 50% gives %50\%%, which matches the percent sign literally.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

// ---- Queries -----------------------------------------------------------------------

QList<ChatMessage> HistoryStore::queuedOutgoingMessages(qint64 limit)
{
    const qint64 rows = clamped(limit, 1000);
    return query(sql::queuedOutgoing, {rawValue(DeliveryState::queued), rows}, rows);
}

QList<ChatMessage> HistoryStore::queuedOutgoingMessages(const QStringList& localIDs)
{
    // One primary-key look-up per id: the cost follows the ids asked for, not the history.
    QList<ChatMessage> queued;
    // Results follow the order of the ids; an id without a queued outgoing row adds nothing.
    for (const QString& localID : localIDs)
        queued.append(query(sql::queuedOutgoingByLocalID, {localID, rawValue(DeliveryState::queued)}, 1));
    return queued;
}

QList<ChatMessage> HistoryStore::messages(quint64 peerUIN, qint64 limit)
{
    if (!ZAV2Limits::isValidUIN(peerUIN))
        throw DomainError::invalidUIN();
    const qint64 rows = clamped(limit, 5000);
    // Sorted oldest first before the limit applies, so a longer conversation yields its oldest
    // rows.
    return query(sql::conversation, {static_cast<qint64>(peerUIN), rows}, rows);
}

std::optional<ChatMessage> HistoryStore::message(const QString& serverID)
{
    const QList<ChatMessage> rows = query(sql::byServerID, {serverID}, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

QList<ChatMessage> HistoryStore::recentMessages(quint64 peerUIN, qint64 limit)
{
    if (!ZAV2Limits::isValidUIN(peerUIN))
        throw DomainError::invalidUIN();
    const qint64 limitRows = clamped(limit, 5000);
    QList<ChatMessage> rows = query(sql::recentConversation, {static_cast<qint64>(peerUIN), limitRows}, limitRows);
    // The statement reads newest first so that the limit keeps the latest rows; reversing restores
    // time order. With times 1, 2, 3 and a limit of 2 it reads 3, 2 and returns 2, 3.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<ChatMessage> HistoryStore::search(const QString& text, qint64 limit)
{
    const qint64 rows = clamped(limit, 1000);
    return query(sql::search, {likePattern(text), rows}, rows);
}

QList<ChatMessage> HistoryStore::unannouncedMessages()
{
    // The 0 only sizes the reservation; this statement has no LIMIT and returns every listed
    // message.
    return query(sql::unannouncedMessages, {}, 0);
}

QList<HistoryConversationSummary> HistoryStore::conversationSummaries(qint64 limit)
{
    const QString operation = QStringLiteral("conversation-summaries");
    Statement prepared = prepare(sql::conversationSummaries, operation);
    const qint64 rows = clamped(limit, 5000);
    bind({rows}, prepared, operation);
    QList<HistoryConversationSummary> summaries;
    summaries.reserve(rows);
    for (;;) {
        const int result = sqlite3_step(prepared.get());
        if (result == SQLITE_DONE)
            return summaries;
        if (result != SQLITE_ROW)
            throw HistoryStoreFailure(operation, result);
        const qint64 peer = sqlite3_column_int64(prepared.get(), 0);
        const qint64 count = sqlite3_column_int64(prepared.get(), 1);
        // The sign is tested before the cast, which would turn a negative value into a huge
        // unsigned one.
        if (peer < 0 || !ZAV2Limits::isValidUIN(static_cast<quint64>(peer)) || count < 0)
            throw HistoryStoreFailure(QStringLiteral("decode-conversation-summary"), SQLITE_MISMATCH);
        // Stored in milliseconds: 1500 becomes 1.5 seconds.
        const qint64 newest = sqlite3_column_int64(prepared.get(), 2);
        summaries.append({static_cast<quint64>(peer), count,
                          Date::fromSecondsSince1970(static_cast<double>(newest) / 1000.0)});
    }
}

} // namespace zav
