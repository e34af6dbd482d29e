/*
 * Builds messages and attachment descriptors with fixed, predictable fields, opens a separate
 * SQLite connection to a history file, and checks that a call throws one expected error. The
 * reading helpers share one path: single values and snapshots both go through rows, which flattens
 * each result row into a string, so a test compares plain string lists. Open, prepare and
 * statement errors are recorded as test failures and not thrown, so the calling test carries on
 * after them.
 */
#include "tests/history/HistoryTestSupport.h"

#include <QFile>

#include <sqlite3.h>

namespace zav::test {

// Dividing by 1000.0 keeps the fraction: 99 becomes 0.099 seconds, where an integer division would
// give 0.
Date atMilliseconds(qint64 milliseconds)
{
    return Date::fromSecondsSince1970(static_cast<double>(milliseconds) / 1000.0);
}

ChatMessage outgoing(const QString& id, quint64 peer, const QString& text, qint64 milliseconds,
                     DeliveryState delivery)
{
    ChatMessage message;
    message.id = id;
    message.peerUIN = peer;
    message.outgoing = true;
    message.text = text;
    message.timestamp = atMilliseconds(milliseconds);
    message.delivery = delivery;
    return message;
}

// The server id doubles as the local id, so a test can address a received message through calls
// that take either one.
ChatMessage incoming(const QString& serverID, quint64 peer, const QString& text, qint64 milliseconds)
{
    ChatMessage message;
    message.id = serverID;
    message.serverID = serverID;
    message.peerUIN = peer;
    message.outgoing = false;
    message.text = text;
    message.timestamp = atMilliseconds(milliseconds);
    message.delivery = DeliveryState::recipientDelivered;
    return message;
}

// Only the id varies, so two descriptors made here differ in nothing else. The quarter second in
// acceptedAt is exact in binary floating point.
AttachmentDescriptor attachment(const QString& id)
{
    AttachmentDescriptor descriptor;
    descriptor.id = id;
    descriptor.kind = AttachmentKind::image;
    descriptor.filename = QStringLiteral("photo.jpg");
    descriptor.mediaType = QStringLiteral("image/jpeg");
    descriptor.byteLength = 2048;
    descriptor.sha256 = QByteArray(32, '\x5a');
    descriptor.durationMilliseconds = 0;
    descriptor.acceptedAt = Date::fromSecondsSinceReferenceDate(700000000.25);
    return descriptor;
}

RawDatabase::RawDatabase(const QString& path)
{
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << result;
    // The store under test has its own connection to the same file, so a lock it holds is waited
    // out for up to five seconds before a statement fails as busy.
    sqlite3_busy_timeout(m_database, 5000);
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2(m_database);
}

void RawDatabase::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_database, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << "statement failed: " << (error ? error : "?") << "\n" << sql.toStdString();
    sqlite3_free(error);
}

QStringList RawDatabase::rows(const QString& sql)
{
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare: " << sqlite3_errmsg(m_database) << "\n" << sql.toStdString();
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // NULL is tested before the text is read, because SQLite returns a null pointer for it
            // and because it must stay distinct from an empty text.
            if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                columns.append(QStringLiteral("<null>"));
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The byte count is asked for after the text, so it measures the UTF-8 form just
            // produced. Passing it along also keeps characters that follow an embedded zero.
            columns.append(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
        }
        result.append(columns.join(QLatin1Char('|')));
    }
    sqlite3_finalize(statement);
    return result;
}

QString RawDatabase::value(const QString& sql)
{
    const QStringList result = rows(sql);
    return result.isEmpty() ? QString() : result.front();
}

QStringList RawDatabase::snapshot()
{
    // Sorting by id makes two snapshots comparable whatever order the rows are stored in.
    return rows(QStringLiteral("SELECT * FROM messages ORDER BY local_id"))
           + rows(QStringLiteral("SELECT 'receipt', server_id FROM delivery_receipts ORDER BY server_id"));
}

void expectFailure(const std::function<void()>& fn, const HistoryStoreFailure& expected)
{
    try {
        fn();
        ADD_FAILURE() << "expected " << expected.what() << ", nothing was thrown";
    } catch (const HistoryStoreFailure& failure) {
        EXPECT_EQ(failure, expected) << "got " << failure.what() << ", expected " << expected.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected " << expected.what() << ", got " << other.what();
    }
}

void expectDomainError(const std::function<void()>& fn, DomainError::Case errorCase)
{
    try {
        fn();
        ADD_FAILURE() << "expected a domain error, nothing was thrown";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.errorCase(), errorCase);
    } catch (const std::exception& other) {
        ADD_FAILURE() << "expected a domain error, got " << other.what();
    }
}

} // namespace zav::test
