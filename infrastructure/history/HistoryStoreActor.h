#pragma once

#include "infrastructure/history/HistoryStore.h"
#include "platform/async/SerialExecutor.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zav {

// The asynchronous front of one account's HistoryStore: the store lives on its own worker
// thread and every operation runs there, one after another, so no database work happens
// on the calling (main) thread. Each operation returns a QFuture to co_await; failures of
// the store arrive there with their own type.
//
// Close it with `co_await close()` before letting go of it: the destructor waits for work
// still queued, so dropping a busy actor would block its thread until that work is done.
class HistoryStoreActor : public std::enable_shared_from_this<HistoryStoreActor> {
public:
    // Opens (creating and migrating when needed) the account's database on a new worker.
    static QCoro::Task<std::shared_ptr<HistoryStoreActor>> open(quint64 ownerUIN,
                                                                std::optional<QString> databaseURL = std::nullopt);
    // Removes an account's folder on a shared worker for file work.
    static QFuture<void> deleteAccountDirectory(quint64 ownerUIN);

    ~HistoryStoreActor();
    HistoryStoreActor(const HistoryStoreActor&) = delete;
    HistoryStoreActor& operator=(const HistoryStoreActor&) = delete;

    // Fixed at opening; readable from any thread.
    quint64 ownerUIN() const { return m_ownerUIN; }
    const QString& databaseURL() const { return m_databaseURL; }

    // Writes the noted announcements (failures ignored) and closes the connection. A note
    // still held is written once its delivery has finished, and the connection stays open
    // until no note is held any more; a note whose delivery is cancelled is never written, its
    // message staying listed as never shown. The future finishes once what waits for no
    // delivery is written; whenClosed() once the connection is closed.
    QFuture<void> close();
    QFuture<void> whenClosed() const { return m_closed.future(); }
    // Closes now, as the program ends or the account goes: of the held notes, only those
    // whose delivery has finished are written. What the others wait for never reaches the
    // user now, so their messages stay listed as never shown. Closing once more does nothing
    // but wait for what is queued.
    QFuture<void> closeNow();

    QFuture<void> persistOutgoing(ChatMessage message);
    QFuture<void> persistIncoming(ChatMessage message);
    QFuture<bool> mergeIncoming(ChatMessage message);
    // The merge and the read-back of its row in one trip to the worker. Every received
    // message waits for one of these, so the awaiting coroutine is resumed the cheap way.
    // Both merges write the noted announcements in their transaction. A message shown
    // already, its note still to be written here or in shownElsewhere (the notes another
    // history of the account had not written when this was called), does not count as
    // unannounced.
    async::Completion<MergedMessage> mergeIncomingReadingBack(ChatMessage message);
    // Several messages merged and read back in one transaction, in one trip.
    async::Completion<MergedMessages> mergeIncomingReadingBack(QList<ChatMessage> messages,
                                                               QSet<QString> shownElsewhere = {});
    QFuture<void> markServerAccepted(QString localID, QString serverID);
    QFuture<void> completeOutgoingAttachment(QString localID, QString serverID, AttachmentDescriptor attachment);
    QFuture<void> markRecipientDelivered(QString serverID);
    QFuture<void> markPermanentlyFailed(QString localID);

    // ---- Incoming messages shown to the user. Each is noted here, without a trip to the
    // worker, as it is shown; the notes are written with the next merge, by
    // writeAnnouncements(), or before the connection closes, whichever comes first. Until
    // then a crash leaves the message listed as never shown, so it is shown again rather
    // than never. A held note waits to be released before a merge or writeAnnouncements()
    // takes it: what the user was told of the message has not yet reached them.
    void noteAnnounced(QString localID, bool held = false);
    // Marks count the notes held since the history opened: below mark m are the first m.
    // The notes held so far and not yet tied to a delivery wait for this one: they are
    // released once it finishes. Returns the mark below which they are.
    quint64 holdUntil(QFuture<void> delivered);
    // Releases, in order, the held notes whose deliveries have finished; a delivery that was
    // cancelled never reached the user and holds its notes and those after them. Returns
    // the mark below which nothing is held any more.
    quint64 releaseDelivered();
    // The notes held now are written once all their deliveries have ended, in a write of
    // their own, whether or not a merge or writeAnnouncements() comes first.
    void writeOnceDelivered();
    // Whether notes wait to be written that a write would take now.
    bool hasNotedAnnouncements() const;
    // The messages noted here as shown, held or not, whose notes are not written yet: the
    // file may still list them as never shown, but they have been shown.
    QSet<QString> pendingAnnouncements() const;
    // The released notes in a write of their own (nothing is written when there are none).
    async::Completion<void> writeAnnouncements();
    QFuture<void> markConversationAnnounced(quint64 peerUIN, qint64 limit);
    // The messages listed as never shown, but for those noted as shown (see
    // mergeIncomingReadingBack).
    QFuture<QList<ChatMessage>> unannouncedMessages(QSet<QString> shownElsewhere = {});

    QFuture<QList<ChatMessage>> queuedOutgoingMessages(qint64 limit);
    QFuture<QList<ChatMessage>> queuedOutgoingMessages(QStringList localIDs);
    QFuture<QList<ChatMessage>> messages(quint64 peerUIN, qint64 limit);
    QFuture<std::optional<ChatMessage>> message(QString serverID);
    QFuture<QList<ChatMessage>> recentMessages(quint64 peerUIN, qint64 limit);
    QFuture<QList<ChatMessage>> search(QString text, qint64 limit);
    QFuture<QList<HistoryConversationSummary>> conversationSummaries(qint64 limit);

private:
    explicit HistoryStoreActor(quint64 ownerUIN);

    // Runs fn(store) on the worker.
    template<class F>
    auto onStore(F fn)
    {
        return m_executor.run([this, fn = std::move(fn)]() mutable { return fn(*m_store); });
    }
    template<class F>
    auto onStoreAwaitable(F fn)
    {
        return m_executor.runAwaitable([this, fn = std::move(fn)]() mutable { return fn(*m_store); });
    }

    // The released notes, to be written; they stay pending until forgetWritten().
    QStringList takeNotedAnnouncements();
    void forgetWritten(const QStringList& written);
    // Forgets the notes it holds as it goes, once their write has been tried.
    struct ForgetWritten {
        HistoryStoreActor& actor;
        QStringList written;
        ~ForgetWritten() { actor.forgetWritten(written); }
    };
    // Called with m_notedMutex held.
    void releaseHeldBelow(quint64 mark);
    quint64 releaseDeliveredHeld();
    QList<QFuture<void>> heldDeliveriesAfter(quint64& watched) const;
    bool hasUntiedHeld() const;
    bool deliveriesSettled() const;
    // On the worker: whether the message is shown already, its note not yet written.
    bool isShownNotWritten(const QString& localID, const QSet<QString>& shownElsewhere) const;
    // After close(): once every held note's delivery has ended, the delivered ones are written
    // and the connection closed.
    void closeOnceDelivered();
    void finishClosing();
    void writeDelivered();
    // Runs one of the two steps above once every delivery has ended, if this is still here.
    void afterDeliveries(QList<QFuture<void>> deliveries, void (HistoryStoreActor::*step)());

    // The held notes wait for the delivery of the first tie whose mark lies above them.
    struct HeldUntil {
        quint64 mark;
        QFuture<void> delivered;
    };

    const quint64 m_ownerUIN;
    QString m_databaseURL;
    mutable std::mutex m_notedMutex;
    QStringList m_notedAnnouncements;
    // Held notes in the order they were noted; the first one's mark is m_heldFrom (the
    // count of held notes released or taken before it).
    std::deque<QString> m_heldAnnouncements;
    quint64 m_heldFrom = 0;
    std::deque<HeldUntil> m_heldUntil;
    // Every note not yet written, held or not, and those being written.
    QSet<QString> m_pendingAnnouncements;
    // The marks up to which a write, or the closing, already waits for the deliveries.
    quint64 m_writingWatches = 0;
    quint64 m_closingWatches = 0;
    bool m_closing = false;
    bool m_closingDone = false;
    QPromise<void> m_closed;
    // Created, used and destroyed on the worker only.
    std::unique_ptr<HistoryStore> m_store;
    // Declared last: destroyed first, finishing queued work while the store still exists.
    async::SerialExecutor m_executor;
};

} // namespace zav
