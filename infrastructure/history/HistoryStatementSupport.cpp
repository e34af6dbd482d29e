#include "infrastructure/history/HistoryStatementSupport.h"

#include "domain/Limits.h"
#include "domain/MessageJson.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/Date.h"

#include <sqlite3.h>

namespace zav {

namespace {

namespace sql = history_sql;

QString textColumn(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    return QString::fromUtf8(bytes, length);
}

// Valid until the statement moves on.
QByteArrayView textBytes(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    return QByteArrayView(bytes, length);
}

bool isNull(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

} // namespace

// ---- Statement helpers -------------------------------------------------------------

void HistoryStore::execute(const char* statement)
{
    if (m_database == nullptr)
        throw HistoryStoreFailure(QStringLiteral("execute"), SQLITE_MISUSE);
    const int result = sqlite3_exec(m_database, statement, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw HistoryStoreFailure(QStringLiteral("execute"), result);
}

void HistoryStore::rollback()
{
    if (m_database != nullptr)
        (void)sqlite3_exec(m_database, sql::rollback, nullptr, nullptr, nullptr);
}

HistoryStore::Statement HistoryStore::prepare(const char* statement, const QString& operation)
{
    if (m_database == nullptr)
        throw HistoryStoreFailure(operation, SQLITE_MISUSE);
    if (const auto cached = m_statements.find(statement); cached != m_statements.end())
        return Statement(cached->second);
    sqlite3_stmt* handle = nullptr;
    const int result =
        sqlite3_prepare_v3(m_database, statement, -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        sqlite3_finalize(handle);
        throw HistoryStoreFailure(operation, result);
    }
    m_statements.emplace(statement, handle);
    return Statement(handle);
}

// Texts are bound with their byte length, so a text holding U+0000 is stored whole.
void HistoryStore::bind(const QList<SQLiteValue>& values, Statement& statement,
                        const QString& operation)
{
    int index = 1;
    for (const SQLiteValue& value : values) {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&value)) {
            result = sqlite3_bind_int64(statement.get(), index, *integer);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            result = sqlite3_bind_text64(statement.get(), index, utf8.constData(),
                                         static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        } else {
            result = sqlite3_bind_null(statement.get(), index);
        }
        if (result != SQLITE_OK)
            throw HistoryStoreFailure(operation, result);
        ++index;
    }
}

// expectedRows is the most the statement can return (its clamped limit); the list is
// reserved for it once instead of growing row by row.
QList<ChatMessage> HistoryStore::query(const char* statement, const QList<SQLiteValue>& bindings,
                                       qint64 expectedRows)
{
    const QString operation = QStringLiteral("query");
    Statement prepared = prepare(statement, operation);
    bind(bindings, prepared, operation);
    QList<ChatMessage> rows;
    rows.reserve(expectedRows);
    for (;;) {
        const int result = sqlite3_step(prepared.get());
        if (result == SQLITE_DONE)
            return rows;
        if (result != SQLITE_ROW)
            throw HistoryStoreFailure(operation, result);
        rows.append(decodeRow(prepared.get()));
    }
}

ChatMessage HistoryStore::decodeRow(sqlite3_stmt* statement)
{
    enum Column { localID, serverID, peerUIN, outgoing, body, timestampMs, delivery, sharedContacts, attachment };

    const QString decodeRowLabel = QStringLiteral("decode-row");
    for (int column : {localID, body, sharedContacts, delivery}) {
        if (isNull(statement, column))
            throw HistoryStoreFailure(decodeRowLabel, SQLITE_MISMATCH);
    }
    const std::optional<DeliveryState> state = deliveryStateFromRawValue(textColumn(statement, delivery));
    if (!state)
        throw HistoryStoreFailure(decodeRowLabel, SQLITE_MISMATCH);

    ChatMessage message;
    message.id = textColumn(statement, localID);
    if (!isNull(statement, serverID))
        message.serverID = textColumn(statement, serverID);
    const qint64 peer = sqlite3_column_int64(statement, peerUIN);
    if (peer < 0 || !ZAV2Limits::isValidUIN(static_cast<quint64>(peer)))
        throw HistoryStoreFailure(QStringLiteral("decode-peer-uin"), SQLITE_MISMATCH);
    message.peerUIN = static_cast<quint64>(peer);
    message.outgoing = sqlite3_column_int64(statement, outgoing) == 1;
    message.text = textColumn(statement, body);
    message.timestamp =
        Date::fromSecondsSince1970(static_cast<double>(sqlite3_column_int64(statement, timestampMs)) / 1000.0);
    message.delivery = *state;
    // Nearly every row holds no cards; the column's default needs no JSON parser.
    const QByteArrayView cards = textBytes(statement, sharedContacts);
    if (cards != QByteArrayView("[]"))
        message.sharedContacts = sharedContactCardsFromJsonDocument(cards.toByteArray());
    if (!isNull(statement, attachment))
        message.attachment = attachmentDescriptorFromJsonDocument(textBytes(statement, attachment).toByteArray());
    return message;
}

} // namespace zav
