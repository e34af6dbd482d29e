#include "infrastructure/history/HistoryStatementSupport.h"

#include "domain/Limits.h"
#include "domain/MessageJson.h"
#include "domain/Utf8Text.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/Date.h"

#include <sqlite3.h>

namespace zav {

namespace {

namespace sql = history_sql;

// A text column's UTF-8, or nothing for NULL; valid until the statement moves on. The
// pointer alone tells NULL apart, one call less per column than asking for the type first;
// only a missing pointer for a value (out of memory) needs the type.
std::optional<QByteArrayView> textBytes(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (bytes == nullptr) {
        if (sqlite3_column_type(statement, column) != SQLITE_NULL)
            throw HistoryStoreFailure(QStringLiteral("decode-row"), SQLITE_NOMEM);
        return std::nullopt;
    }
    return QByteArrayView(bytes, sqlite3_column_bytes(statement, column));
}

// A column that must hold a value.
QByteArrayView requiredTextBytes(sqlite3_stmt* statement, int column)
{
    const std::optional<QByteArrayView> bytes = textBytes(statement, column);
    if (!bytes)
        throw HistoryStoreFailure(QStringLiteral("decode-row"), SQLITE_MISMATCH);
    return *bytes;
}

QString textOf(QByteArrayView utf8)
{
    return text::fromUtf8(utf8.data(), utf8.size());
}

// The stored texts are ASCII: read as Latin-1 they match exactly what their UTF-8 matches,
// without a string made for every row.
std::optional<DeliveryState> storedDeliveryState(QByteArrayView text)
{
    const QLatin1StringView latin1(text.data(), text.size());
    for (DeliveryState state : {DeliveryState::queued, DeliveryState::serverAccepted,
                                DeliveryState::recipientDelivered, DeliveryState::permanentlyFailed}) {
        if (rawValue(state) == latin1)
            return state;
    }
    return std::nullopt;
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
    enum Column { localID, serverID, peerUIN, outgoing, bodyText, timestampMs, delivery, sharedContacts, attachment };

    const QByteArrayView id = requiredTextBytes(statement, localID);
    const QByteArrayView body = requiredTextBytes(statement, bodyText);
    const QByteArrayView cards = requiredTextBytes(statement, sharedContacts);
    const std::optional<DeliveryState> state = storedDeliveryState(requiredTextBytes(statement, delivery));
    if (!state)
        throw HistoryStoreFailure(QStringLiteral("decode-row"), SQLITE_MISMATCH);

    ChatMessage message;
    message.id = textOf(id);
    // An incoming message keeps the server's id as its own: the two then share one string.
    if (const std::optional<QByteArrayView> server = textBytes(statement, serverID))
        message.serverID = *server == id ? message.id : textOf(*server);
    const qint64 peer = sqlite3_column_int64(statement, peerUIN);
    if (peer < 0 || !ZAV2Limits::isValidUIN(static_cast<quint64>(peer)))
        throw HistoryStoreFailure(QStringLiteral("decode-peer-uin"), SQLITE_MISMATCH);
    message.peerUIN = static_cast<quint64>(peer);
    message.outgoing = sqlite3_column_int64(statement, outgoing) == 1;
    message.text = textOf(body);
    message.timestamp =
        Date::fromSecondsSince1970(static_cast<double>(sqlite3_column_int64(statement, timestampMs)) / 1000.0);
    message.delivery = *state;
    // Nearly every row holds no cards; the column's default needs no JSON parser.
    if (cards != QByteArrayView("[]"))
        message.sharedContacts = sharedContactCardsFromJsonDocument(cards.toByteArray());
    if (const std::optional<QByteArrayView> stored = textBytes(statement, attachment))
        message.attachment = attachmentDescriptorFromJsonDocument(stored->toByteArray());
    return message;
}

} // namespace zav
