/*
 * Checks and inserts messages, merges received copies with stored rows, and records delivery
 * states and announcements. A received message goes through mergeIncomingRow, which inserts it or
 * reconciles it with its row and relies on its caller for the transaction; the single and the
 * batch merge both supply one. A new received message is listed as unannounced in that same
 * transaction and stays listed until its local id comes back through deleteUnannounced or its
 * conversation is marked as a whole. Disallowed content or direction is refused with DomainError,
 * database and identity errors with HistoryStoreFailure.
 */
#include "infrastructure/history/HistoryStore.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/MessageJson.h"
#include "infrastructure/history/HistoryStatementSupport.h"
#include "infrastructure/history/HistoryStatements.h"
#include "platform/core/UnicodeText.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <exception>

namespace zav {

namespace {

namespace sql = history_sql;

QByteArray sharedContactsColumn(const QList<SharedContactCard>& cards)
{
    return cards.isEmpty() ? QByteArrayLiteral("[]") : toJsonDocument(cards);
}

// A missing attachment is bound as a null value, whereas an empty card list is written as the JSON
// text "[]".
SQLiteValue attachmentColumn(const std::optional<AttachmentDescriptor>& attachment)
{
    if (!attachment)
        return nullptr;
    return QString::fromUtf8(toJsonDocument(*attachment));
}

// Compares the UINs pairwise, so order and count matter: 5, 7 differs from 7, 5 and from 5 alone.
// Other card fields may differ without making the messages conflict.
bool sameContactUINs(const QList<SharedContactCard>& a, const QList<SharedContactCard>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SharedContactCard& x, const SharedContactCard& y) { return x.uin == y.uin; });
}

// Whether a stored row and a received copy of it describe the same message.
bool agree(const ChatMessage& stored, const ChatMessage& received)
{
    if (stored.peerUIN != received.peerUIN || stored.outgoing != received.outgoing)
        return false;
    // A copy of one's own message may carry the server's rewritten text when it carries
    // contact cards; it replaces the stored text then.
    const bool textMayDiffer =
        !stored.serverID && received.outgoing && !received.sharedContacts.isEmpty();
    if (!textMayDiffer && !unicode::canonicallyEqual(stored.text, received.text))
        return false;
    if (!sameContactUINs(stored.sharedContacts, received.sharedContacts))
        return false;
    if (stored.attachment.has_value() != received.attachment.has_value())
        return false;
    if (stored.attachment && !(*stored.attachment == *received.attachment))
        return false;
    // The received server id is dereferenced unchecked, so it must be present; mergeIncomingRow
    // refuses a message without one before calling this. A stored row that has no server id yet
    // accepts the received one.
    return !stored.serverID || unicode::canonicallyEqual(*stored.serverID, *received.serverID);
}

} // namespace

// ---- Statement helpers -------------------------------------------------------------

void HistoryStore::runUpdate(const char* statement, const QList<SQLiteValue>& values,
                             const QString& operation)
{
    Statement prepared = prepare(statement, operation);
    bind(values, prepared, operation);
    // Only SQLITE_DONE counts as success, so a statement that returns a row is reported as a
    // failure too.
    const int result = sqlite3_step(prepared.get());
    if (result != SQLITE_DONE)
        throw HistoryStoreFailure(operation, m_database == nullptr ? SQLITE_MISUSE : result);
}

// A statement of a transaction (begin, commit, savepoints) kept prepared, so that receiving
// a message does not parse them again each time.
void HistoryStore::runTransactionStatement(const char* statement)
{
    runUpdate(statement, {}, QStringLiteral("execute"));
}

// ---- Writes ------------------------------------------------------------------------

bool HistoryStore::insert(const ChatMessage& message, bool unannounced)
{
    // All checks come before the first statement, so a refused message leaves the database
    // untouched. The account itself cannot be its own peer.
    if (!ZAV2Limits::isValidUIN(message.peerUIN) || message.peerUIN == m_ownerUIN)
        throw DomainError::invalidMessageLength();
    const QByteArray body = message.text.toUtf8();
    // The limit applies to the UTF-8 bytes, not to the characters, so a text in a non-Latin script
    // reaches it with fewer characters.
    if (static_cast<quint64>(body.size()) > ZAV2Limits::maximumMessageBytes)
        throw DomainError::invalidMessageLength();
    // The table counts a text up to its first zero character as its length, so a text
    // that starts with U+0000 counts as empty there as well.
    const bool emptyText = body.isEmpty() || body.front() == '\0';
    if (emptyText && message.sharedContacts.isEmpty() && !message.attachment)
        throw DomainError::invalidMessageLength();
    if (message.sharedContacts.size() > 10)
        throw DomainError::invalidMessageLength();
    QSet<quint64> contactUINs;
    for (const SharedContactCard& card : message.sharedContacts) {
        // Each card must name a different, valid UIN; a repeated one refuses the whole message
        // instead of being dropped.
        if (contactUINs.contains(card.uin) || !ZAV2Limits::isValidUIN(card.uin))
            throw DomainError::invalidMessageLength();
        contactUINs.insert(card.uin);
    }

    const QString sharedContacts = QString::fromUtf8(sharedContactsColumn(message.sharedContacts));
    const SQLiteValue attachment = attachmentColumn(message.attachment);
    const QString operation = QString::fromLatin1(insertOperation);
    // A timestamp that cannot be expressed in Unix milliseconds is reported as a type mismatch
    // rather than stored as some substitute value.
    const std::optional<qint64> milliseconds = message.timestamp.unixMilliseconds();
    if (!milliseconds)
        throw HistoryStoreFailure(operation, SQLITE_MISMATCH);

    Statement prepared = prepare(sql::insertMessage, operation);
    bind({message.id,
          message.serverID ? SQLiteValue(*message.serverID) : SQLiteValue(nullptr),
          static_cast<qint64>(message.peerUIN),
          qint64(message.outgoing ? 1 : 0),
          message.text,
          *milliseconds,
          rawValue(message.delivery),
          sharedContacts,
          attachment},
         prepared, operation);
    const int result = sqlite3_step(prepared.get());
    if (result != SQLITE_DONE)
        throw HistoryStoreFailure(operation, m_database == nullptr ? SQLITE_MISUSE : result);
    // Read before the next statement, since the insert into the unannounced list would replace the
    // change count. Zero means that no row was added; the caller then gets false and nothing is
    // listed.
    const bool inserted = sqlite3_changes(m_database) > 0;
    if (inserted && unannounced)
        runUpdate(sql::insertUnannounced, {message.id}, operation);
    return inserted;
}

void HistoryStore::persistOutgoing(const ChatMessage& message)
{
    if (!message.outgoing)
        throw DomainError::invalidMessageDirection();
    (void)insert(message);
}

void HistoryStore::persistIncoming(const ChatMessage& message)
{
    if (message.outgoing)
        throw DomainError::invalidMessageDirection();
    if (!message.serverID || message.serverID->isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-server-id"), SQLITE_MISUSE);
    (void)mergeIncoming(message);
}

bool HistoryStore::mergeIncoming(const ChatMessage& message)
{
    return mergeIncomingAlone(message).inserted;
}

// The begin stays outside the try block: if it fails there is no transaction to roll back. Taking
// the write lock at the start keeps the lookup in mergeIncomingRow and the writes that follow from
// it free of other writers.
HistoryStore::RowMerge HistoryStore::mergeIncomingAlone(const ChatMessage& message)
{
    runTransactionStatement(sql::beginImmediate);
    try {
        const RowMerge merge = mergeIncomingRow(message);
        runTransactionStatement(sql::commit);
        return merge;
    } catch (...) {
        rollback();
        throw;
    }
}

HistoryStore::RowMerge HistoryStore::mergeIncomingRow(const ChatMessage& message)
{
    if (!message.serverID || message.serverID->isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-server-id"), SQLITE_MISUSE);
    const QString& serverID = *message.serverID;
    const QList<ChatMessage> matches = query(sql::findForMerge, {message.id, serverID}, 2);
    // The lookup goes by local id and by server id. Two matches mean that the ids lead to
    // different rows, and updating either one would join two separate messages.
    if (matches.size() > 1)
        throw HistoryStoreFailure(QStringLiteral("message-id-conflict"), SQLITE_CONSTRAINT);
    RowMerge merge;
    merge.inserted = matches.isEmpty();
    if (merge.inserted) {
        // A copy of an own message is shown as it is merged; a received one only once its
        // handler has shown it to the user.
        merge.unannounced = !message.outgoing;
        (void)insert(message, merge.unannounced);
    } else {
        const ChatMessage& stored = matches.front();
        if (!agree(stored, message))
            throw HistoryStoreFailure(QStringLiteral("message-id-conflict"), SQLITE_CONSTRAINT);
        // A message delivered again before it was shown still reports itself as unannounced, so
        // the answer comes from the list and not from whether the row is new. For an own message
        // it stays false.
        if (!stored.outgoing)
            merge.unannounced = isUnannounced(stored.id);
        // agree() has already required equal directions, so the stored row is an own message here.
        // It receives its server id first, then the text, cards and attachment of the received
        // copy.
        if (message.outgoing) {
            markServerAccepted(stored.id, serverID);
            runUpdate(sql::mergeSenderCopy,
                      {message.text, QString::fromUtf8(sharedContactsColumn(message.sharedContacts)),
                       attachmentColumn(message.attachment), stored.id},
                      QStringLiteral("merge-sender-copy"));
        }
    }
    // Only an own message takes a receipt; the row of a received one is never outgoing.
    if (message.outgoing)
        runUpdate(sql::mergePersistedReceipt, {serverID}, QStringLiteral("merge-persisted-receipt"));
    return merge;
}

bool HistoryStore::isUnannounced(const QString& localID)
{
    const QString operation = QStringLiteral("read-unannounced");
    Statement prepared = prepare(sql::isUnannounced, operation);
    bind({localID}, prepared, operation);
    const int result = sqlite3_step(prepared.get());
    if (result == SQLITE_DONE)
        return false;
    if (result != SQLITE_ROW)
        throw HistoryStoreFailure(operation, result);
    return true;
}

// The row is read back before the commit: read after it, it would take a transaction of its
// own, and with it the file's locks once more.
MergedMessage HistoryStore::mergeIncomingReadingBack(const ChatMessage& message)
{
    runTransactionStatement(sql::beginImmediate);
    try {
        auto [merge, stored] = mergeIncomingRowReadingBack(message);
        runTransactionStatement(sql::commit);
        return {std::move(stored), merge.inserted, merge.unannounced};
    } catch (...) {
        rollback();
        throw;
    }
}

// Runs inside the caller's transaction. The server id can be dereferenced after the merge because
// mergeIncomingRow throws when it is missing. The returned message is the stored row, which may
// differ from the received copy, for instance in its local id.
std::pair<HistoryStore::RowMerge, ChatMessage> HistoryStore::mergeIncomingRowReadingBack(const ChatMessage& message)
{
    const RowMerge merge = mergeIncomingRow(message);
    std::optional<ChatMessage> stored = this->message(*message.serverID);
    if (!stored)
        throw HistoryStoreFailure(QStringLiteral("persisted-row-missing"), 1);
    return {merge, std::move(*stored)};
}

MergedMessages HistoryStore::mergeIncomingReadingBack(const QList<ChatMessage>& messages,
                                                      const QStringList& announced)
{
    // With nothing to merge, the notes still have to be written, and markAnnounced opens a
    // transaction of its own for them.
    if (messages.isEmpty()) {
        markAnnounced(announced);
        return {};
    }
    // The messages are merged without a savepoint each: when one fails, the transaction is
    // rolled back and the ones before it are merged again without it, which costs nothing
    // while no message fails.
    qsizetype count = messages.size();
    std::exception_ptr failure;
    // Each further pass has a strictly smaller count, so the loop ends. Of five messages with the
    // third failing, the first pass stops at index 2 and rolls back; the second merges indexes 0
    // and 1 and commits. The last two are not tried, and the caller gets two merged messages along
    // with the failure.
    for (;;) {
        MergedMessages result;
        result.merged.reserve(count);
        qsizetype failedAt = count;
        // A message delivered twice in one run is shown at its first place; the later copy
        // only merges, whether or not the first has been shown by the time it is handled.
        QSet<QString> unannouncedInRun;
        runTransactionStatement(sql::beginImmediate);
        try {
            // First, so that a message shown before and delivered again in this run only merges.
            deleteUnannounced(announced);
            for (qsizetype i = 0; i < count; ++i) {
                // Only a failing message is caught here and shortens the run. A failure of the
                // note deletion or of the commit reaches the outer handler and is thrown to the
                // caller.
                try {
                    auto [merge, stored] = mergeIncomingRowReadingBack(messages[i]);
                    if (merge.unannounced) {
                        // The set grows only for an id not seen in this pass: the first copy takes
                        // it from 0 to 1 and stays unannounced, a second copy leaves it at 1 and
                        // is cleared.
                        const qsizetype before = unannouncedInRun.size();
                        unannouncedInRun.insert(stored.id);
                        merge.unannounced = unannouncedInRun.size() != before;
                    }
                    result.merged.append({std::move(stored), merge.inserted, merge.unannounced});
                } catch (...) {
                    failure = std::current_exception();
                    failedAt = i;
                    break;
                }
            }
            if (failedAt < count) {
                // This also undoes the deletion of the announced notes, which the next pass
                // repeats. Even with a count of 0 that pass runs, so the notes are written when
                // the very first message fails.
                rollback();
                count = failedAt;
                continue;
            }
            runTransactionStatement(sql::commit);
        } catch (...) {
            rollback();
            throw;
        }
        // Null when all messages were merged. Otherwise it belongs to the message right after the
        // merged ones, at index result.merged.size().
        result.failure = failure;
        return result;
    }
}

void HistoryStore::markServerAccepted(const QString& localID, const QString& serverID)
{
    runUpdate(sql::markServerAccepted, {serverID, serverID, rawValue(DeliveryState::serverAccepted), localID},
              QStringLiteral("mark-server-accepted"));
}

void HistoryStore::completeOutgoingAttachment(const QString& localID, const QString& serverID,
                                              const AttachmentDescriptor& attachment)
{
    const QString operation = QStringLiteral("complete-outgoing-attachment");
    if (serverID.isEmpty() || attachment.id.isEmpty())
        throw HistoryStoreFailure(operation, SQLITE_MISUSE);
    const QString json = QString::fromUtf8(toJsonDocument(attachment));
    // Values fill the parameters by position, so the server id is listed once for each place that
    // uses it; keep this order in step with the statement.
    runUpdate(sql::completeOutgoingAttachment,
              {serverID, serverID, rawValue(DeliveryState::serverAccepted), json, localID, serverID},
              operation);
}

void HistoryStore::markRecipientDelivered(const QString& serverID)
{
    if (serverID.isEmpty())
        throw HistoryStoreFailure(QStringLiteral("missing-receipt-id"), SQLITE_MISUSE);
    runTransactionStatement(sql::beginImmediate);
    try {
        // The receipt is stored as well as applied, because it can arrive before its message has
        // this server id. mergeIncomingRow then applies the stored receipt when the own message is
        // merged.
        runUpdate(sql::persistReceipt, {serverID}, QStringLiteral("persist-receipt"));
        runUpdate(sql::markRecipientDelivered, {rawValue(DeliveryState::recipientDelivered), serverID},
                  QStringLiteral("mark-recipient-delivered"));
        runTransactionStatement(sql::commit);
    } catch (...) {
        rollback();
        throw;
    }
}

// Opens no transaction: both callers run it inside theirs, so the ids are removed together or not
// at all.
void HistoryStore::deleteUnannounced(const QStringList& localIDs)
{
    for (const QString& localID : localIDs)
        runUpdate(sql::markAnnounced, {localID}, QStringLiteral("mark-announced"));
}

template<class Write>
void HistoryStore::writeWithoutWaitingForDisk(Write write)
{
    // Set before the begin, because SQLite does not change the synchronous level inside a
    // transaction.
    runTransactionStatement(sql::synchronousNormal);
    std::exception_ptr failure;
    try {
        runTransactionStatement(sql::beginImmediate);
        try {
            write();
            runTransactionStatement(sql::commit);
        } catch (...) {
            rollback();
            throw;
        }
    } catch (...) {
        // The failure is held back until the full level is restored below; otherwise later writes
        // on this connection would keep the weaker setting.
        failure = std::current_exception();
    }
    runTransactionStatement(sql::synchronousFull);
    if (failure)
        std::rethrow_exception(failure);
}

void HistoryStore::markAnnounced(const QStringList& localIDs)
{
    if (localIDs.isEmpty())
        return;
    writeWithoutWaitingForDisk([&] { deleteUnannounced(localIDs); });
}

void HistoryStore::markConversationAnnounced(quint64 peerUIN, qint64 limit)
{
    const QString operation = QStringLiteral("mark-announced");
    {
        // With nothing listed at all, the method returns without a write transaction. The inner
        // scope releases this read statement before the write begins.
        const Statement listed = prepare(sql::anyUnannounced, operation);
        const int result = sqlite3_step(listed.get());
        if (result == SQLITE_DONE)
            return;
        if (result != SQLITE_ROW)
            throw HistoryStoreFailure(operation, result);
    }
    writeWithoutWaitingForDisk([&] {
        // The limit is forced into 1 to 5000: 0 becomes 1 and 9000 becomes 5000.
        runUpdate(sql::markConversationAnnounced, {qint64(peerUIN), std::clamp<qint64>(limit, 1, 5000)}, operation);
    });
}

void HistoryStore::markPermanentlyFailed(const QString& localID)
{
    runUpdate(sql::markFailed, {rawValue(DeliveryState::permanentlyFailed), localID},
              QStringLiteral("mark-failed"));
}

} // namespace zav
