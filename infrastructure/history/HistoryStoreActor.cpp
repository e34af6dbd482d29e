/*
 * Runs the calls of a HistoryStore as jobs on a worker and keeps the ids of messages already shown
 * to the user whose announced mark is not yet in the file. A noted id enters the pending set at
 * once and goes either straight to the noted list or into a held queue, where holdUntil ties it to
 * a delivery. When that delivery finishes uncancelled, its notes move to the noted list, which the
 * next merge, announcement write or closing takes along. m_notedMutex guards these lists and the
 * closing flags, which callers and worker share. close() writes what is ready but leaves the
 * connection open until the held deliveries have settled; closeNow() does not wait for them.
 */
#include "infrastructure/history/HistoryStoreActor.h"

#include <algorithm>

namespace zav {

namespace {

// Folder removal is blocking file work; it runs here rather than on the caller's thread.
async::SerialExecutor& fileExecutor()
{
    static async::SerialExecutor executor;
    return executor;
}

// A failed write must not skip the close, so the exception ends here.
void markAnnouncedAndClose(HistoryStore& store, const QStringList& announced)
{
    try {
        store.markAnnounced(announced);
    } catch (...) {
        // A closed or failing file: the messages stay listed and are shown again.
    }
    store.close();
}

} // namespace

HistoryStoreActor::HistoryStoreActor(quint64 ownerUIN) : m_ownerUIN(ownerUIN)
{
    m_closed.start();
}

// The job uses members of this object, so the executor has to finish it before those members are
// destroyed.
HistoryStoreActor::~HistoryStoreActor()
{
    // The connection is closed on the worker like every other database call, after the
    // announcements noted but not yet written; a note still held then waits for a delivery
    // that has not reached the user.
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    // m_store is null when opening threw, and no longer open when finishClosing or closeNow ran
    // before; in both cases there is nothing to write.
    m_executor.run([this, announced = std::move(announced)] {
        try {
            if (m_store && m_store->isOpen())
                m_store->markAnnounced(announced);
        } catch (...) {
        }
        m_store.reset();
        m_closed.finish();
    });
}

QCoro::Task<std::shared_ptr<HistoryStoreActor>> HistoryStoreActor::open(quint64 ownerUIN,
                                                                        std::optional<QString> databaseURL)
{
    // Shared ownership is required: afterDeliveries calls weak_from_this. The coroutine holds this
    // pointer while the job works with the raw one, and an exception from the HistoryStore
    // constructor drops the actor again.
    std::shared_ptr<HistoryStoreActor> actor(new HistoryStoreActor(ownerUIN));
    HistoryStoreActor* const raw = actor.get();
    // The future is held in a variable: GCC 12 destroys the captures of a lambda handed
    // to run() inside a co_await expression twice.
    QFuture<QString> opening = raw->m_executor.run([raw, ownerUIN, databaseURL] {
        raw->m_store = std::make_unique<HistoryStore>(ownerUIN, databaseURL);
        return raw->m_store->databaseURL();
    });
    const QString url = co_await opening;
    actor->m_databaseURL = url;
    co_return actor;
}

QFuture<void> HistoryStoreActor::deleteAccountDirectory(quint64 ownerUIN)
{
    return fileExecutor().run([ownerUIN] { HistoryStore::deleteAccountDirectory(ownerUIN); });
}

// The returned future stands for the write of the notes ready now, not for the closing of the
// connection, which may come much later. A second call adds nothing but an empty job behind the
// work already queued.
QFuture<void> HistoryStoreActor::close()
{
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        if (m_closing)
            return onStore([](HistoryStore&) {});
        m_closing = true;
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    QFuture<void> written = onStore([this, announced](HistoryStore& store) {
        try {
            store.markAnnounced(announced);
        } catch (...) {
            // A closed or failing file: the messages stay listed and are shown again.
        }
        // Runs after a failed write too: the file then still lists these messages, and with no
        // pending note to cover them they are offered again.
        forgetWritten(announced);
    });
    closeOnceDelivered();
    return written;
}

// May run several times during one closing, from close() and from each holdUntil that follows.
// When the present deliveries are all watched already, the list is empty and finishClosing is
// tried at once; it returns without effect if one of them is still running, and the earlier watch
// calls it again later.
void HistoryStoreActor::closeOnceDelivered()
{
    QList<QFuture<void>> deliveries;
    {
        const std::lock_guard lock(m_notedMutex);
        if (m_closingDone)
            return;
        // A note held and not yet tied to its delivery is tied right after it was noted;
        // that tie calls here again.
        if (hasUntiedHeld())
            return;
        deliveries = heldDeliveriesAfter(m_closingWatches);
    }
    if (deliveries.isEmpty()) {
        finishClosing();
        return;
    }
    afterDeliveries(deliveries, &HistoryStoreActor::finishClosing);
}

// The step runs on whichever thread ends the last delivery, or right here if all have ended. It
// locks m_notedMutex itself, so callers must have released the mutex. The weak pointer lets the
// actor go while deliveries are still running; the step is then skipped.
void HistoryStoreActor::afterDeliveries(QList<QFuture<void>> deliveries, void (HistoryStoreActor::*step)())
{
    // The deliveries end on the thread that tells of them; whenAll() ends once each of them
    // has, cancelled or not.
    QtFuture::whenAll(deliveries.begin(), deliveries.end())
        .then(QtFuture::Launch::Sync, [weak = weak_from_this(), step](const QList<QFuture<void>>&) {
            if (const std::shared_ptr<HistoryStoreActor> self = weak.lock())
                (self.get()->*step)();
        });
}

void HistoryStoreActor::finishClosing()
{
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        // Checked anew under the lock, because a note or a tie may have been added since the
        // deliveries were collected. Whoever adds a tie calls closeOnceDelivered again, so
        // returning here does not lose the closing.
        if (m_closingDone || hasUntiedHeld() || !deliveriesSettled())
            return;
        // Set under the same lock as the check, so of several threads arriving here just one
        // queues the close.
        m_closingDone = true;
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    onStore([this, announced](HistoryStore& store) {
        markAnnouncedAndClose(store, announced);
        forgetWritten(announced);
        m_closed.finish();
    });
}

// Writes the notes whose deliveries have finished and closes without waiting for the rest. Notes
// still held are not written, so their messages remain unannounced in the file. When the closing
// is already queued, the empty job gives the caller a future that ends behind it.
QFuture<void> HistoryStoreActor::closeNow()
{
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        if (m_closingDone)
            return onStore([](HistoryStore&) {});
        m_closing = true;
        m_closingDone = true;
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    return onStore([this, announced](HistoryStore& store) {
        markAnnouncedAndClose(store, announced);
        forgetWritten(announced);
        // Comes last, so whoever waits for m_closed finds the connection closed and the notes
        // dealt with.
        m_closed.finish();
    });
}

// This and the other plain forwarding calls move their arguments into the job, because it runs
// after the call has returned.
QFuture<void> HistoryStoreActor::persistOutgoing(ChatMessage message)
{
    return onStore([message = std::move(message)](HistoryStore& store) { store.persistOutgoing(message); });
}

QFuture<void> HistoryStoreActor::persistIncoming(ChatMessage message)
{
    return onStore([message = std::move(message)](HistoryStore& store) { store.persistIncoming(message); });
}

QFuture<bool> HistoryStoreActor::mergeIncoming(ChatMessage message)
{
    return onStore([message = std::move(message)](HistoryStore& store) { return store.mergeIncoming(message); });
}

async::Completion<MergedMessage> HistoryStoreActor::mergeIncomingReadingBack(ChatMessage message)
{
    // The notes are taken when the call is made, not when the job runs, so they share this merge's
    // transaction and save a write of their own. Notes made later go with a later write.
    return onStoreAwaitable(
        [this, message = std::move(message), announced = takeNotedAnnouncements()](HistoryStore& store) {
            MergedMessage merged;
            if (announced.isEmpty()) {
                merged = store.mergeIncomingReadingBack(message);
            } else {
                MergedMessages run = [&] {
                    const ForgetWritten forget{*this, announced};
                    return store.mergeIncomingReadingBack({message}, announced);
                }();
                // The list form reports a refused message in failure instead of throwing. Without
                // this rethrow, front() would be called on an empty list.
                if (run.failure)
                    std::rethrow_exception(run.failure);
                merged = std::move(run.merged.front());
            }
            // The row can still say unannounced although the user has seen the message, when its
            // note is held or was made after this job was queued. Such a message, delivered again,
            // must not be shown twice.
            merged.unannounced = merged.unannounced && !isShownNotWritten(merged.stored.id, {});
            return merged;
        });
}

async::Completion<MergedMessages> HistoryStoreActor::mergeIncomingReadingBack(QList<ChatMessage> messages,
                                                                              QSet<QString> shownElsewhere)
{
    return onStoreAwaitable([this, messages = std::move(messages), announced = takeNotedAnnouncements(),
                             shownElsewhere = std::move(shownElsewhere)](HistoryStore& store) {
        // The inner lambda limits forget to the store call, so its scope has ended before the loop
        // below consults the pending notes.
        MergedMessages run = [&] {
            const ForgetWritten forget{*this, announced};
            return store.mergeIncomingReadingBack(messages, announced);
        }();
        // After a failure the run holds just the messages merged before it; these are corrected
        // all the same, and failure is passed on to the caller.
        for (MergedMessage& merged : run.merged)
            merged.unannounced = merged.unannounced && !isShownNotWritten(merged.stored.id, shownElsewhere);
        return run;
    });
}

QFuture<void> HistoryStoreActor::markServerAccepted(QString localID, QString serverID)
{
    return onStore([localID = std::move(localID), serverID = std::move(serverID)](HistoryStore& store) {
        store.markServerAccepted(localID, serverID);
    });
}

QFuture<void> HistoryStoreActor::completeOutgoingAttachment(QString localID, QString serverID,
                                                            AttachmentDescriptor attachment)
{
    return onStore([localID = std::move(localID), serverID = std::move(serverID),
                    attachment = std::move(attachment)](HistoryStore& store) {
        store.completeOutgoingAttachment(localID, serverID, attachment);
    });
}

QFuture<void> HistoryStoreActor::markRecipientDelivered(QString serverID)
{
    return onStore([serverID = std::move(serverID)](HistoryStore& store) { store.markRecipientDelivered(serverID); });
}

QFuture<void> HistoryStoreActor::markPermanentlyFailed(QString localID)
{
    return onStore([localID = std::move(localID)](HistoryStore& store) { store.markPermanentlyFailed(localID); });
}

// The id is pending from here until its write, held or not. A held note must be followed by
// holdUntil: while one is untied, closeOnceDelivered and finishClosing return early and the
// connection stays open.
void HistoryStoreActor::noteAnnounced(QString localID, bool held)
{
    const std::lock_guard lock(m_notedMutex);
    m_pendingAnnouncements.insert(localID);
    if (held)
        m_heldAnnouncements.push_back(std::move(localID));
    else
        m_notedAnnouncements.append(std::move(localID));
}

// Ties the held notes that have no delivery yet to this one. Marks are running positions that
// never restart: with m_heldFrom 0 and three notes held the mark is 3, and two more notes make the
// next mark 5. With no new note the mark equals the last tie, nothing is added and the same mark
// is returned.
quint64 HistoryStoreActor::holdUntil(QFuture<void> delivered)
{
    quint64 mark = 0;
    bool closing = false;
    {
        const std::lock_guard lock(m_notedMutex);
        mark = m_heldFrom + m_heldAnnouncements.size();
        const quint64 tied = m_heldUntil.empty() ? m_heldFrom : m_heldUntil.back().mark;
        if (mark > tied)
            m_heldUntil.push_back({mark, std::move(delivered)});
        // Read under the lock but acted on after it, since closeOnceDelivered takes the same
        // mutex.
        closing = m_closing;
    }
    // Noted while the history was closing: the closing waits for this delivery too.
    if (closing)
        closeOnceDelivered();
    return mark;
}

quint64 HistoryStoreActor::releaseDelivered()
{
    const std::lock_guard lock(m_notedMutex);
    return releaseDeliveredHeld();
}

// The caller holds m_notedMutex. m_heldFrom is the position of the front note, so it must advance
// with each note removed. With notes at 0 to 4 and mark 3, the first three move, m_heldFrom
// becomes 3, and the tie at 3 is dropped while the one at 5 stays.
void HistoryStoreActor::releaseHeldBelow(quint64 mark)
{
    while (!m_heldAnnouncements.empty() && m_heldFrom < mark) {
        m_notedAnnouncements.append(std::move(m_heldAnnouncements.front()));
        m_heldAnnouncements.pop_front();
        ++m_heldFrom;
    }
    while (!m_heldUntil.empty() && m_heldUntil.front().mark <= m_heldFrom)
        m_heldUntil.pop_front();
}

// The caller holds m_notedMutex. Notes are released strictly in order: the first delivery that is
// unfinished or cancelled stops the walk, even if later ones have finished. With ties at 3 and 5
// where just the second has finished, nothing moves. Cancellation needs its own test because a
// cancelled future can also count as finished.
quint64 HistoryStoreActor::releaseDeliveredHeld()
{
    quint64 delivered = m_heldFrom;
    for (const HeldUntil& held : m_heldUntil) {
        if (!held.delivered.isFinished() || held.delivered.isCanceled())
            break;
        delivered = held.mark;
    }
    releaseHeldBelow(delivered);
    return m_heldFrom;
}

QList<QFuture<void>> HistoryStoreActor::heldDeliveriesAfter(quint64& watched) const
{
    // The ties past the mark watched so far: each is waited for once, however often asked.
    QList<QFuture<void>> deliveries;
    // Marks in m_heldUntil strictly increase, so walking from the back can stop at the first one
    // already watched; prepend restores the order. With ties at 3 and 5 and watched at 3, the
    // delivery of 5 is returned and watched becomes 5, so the next call returns none.
    for (auto held = m_heldUntil.crbegin(); held != m_heldUntil.crend() && held->mark > watched; ++held)
        deliveries.prepend(held->delivered);
    if (!m_heldUntil.empty())
        watched = std::max(watched, m_heldUntil.back().mark);
    return deliveries;
}

// Compares the position after the last held note with the last tie. With m_heldFrom 3, two notes
// and a last tie at 5, 5 > 5 is false; one more note gives 6 > 5, which is true until holdUntil
// ties it.
bool HistoryStoreActor::hasUntiedHeld() const
{
    const quint64 tied = m_heldUntil.empty() ? m_heldFrom : m_heldUntil.back().mark;
    return m_heldFrom + m_heldAnnouncements.size() > tied;
}

// A cancelled delivery counts as settled here, unlike in releaseDeliveredHeld: closing must not
// wait for it forever, yet its notes are not written. True when nothing is tied.
bool HistoryStoreActor::deliveriesSettled() const
{
    return std::all_of(m_heldUntil.cbegin(), m_heldUntil.cend(),
                       [](const HeldUntil& held) { return held.delivered.isFinished(); });
}

// Keeps a watch mark apart from that of the closing, so each of the two waits for a delivery even
// when the other already does.
void HistoryStoreActor::writeOnceDelivered()
{
    QList<QFuture<void>> deliveries;
    {
        const std::lock_guard lock(m_notedMutex);
        deliveries = heldDeliveriesAfter(m_writingWatches);
    }
    if (!deliveries.isEmpty())
        afterDeliveries(deliveries, &HistoryStoreActor::writeDelivered);
}

void HistoryStoreActor::writeDelivered()
{
    // Takes whatever is noted by now, not just the notes of the deliveries that led here. Another
    // write may have taken them first, which leaves nothing to do.
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        // Closing writes them itself.
        if (m_closing)
            return;
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    if (announced.isEmpty())
        return;
    onStore([this, announced](HistoryStore& store) {
        const ForgetWritten forget{*this, announced};
        store.markAnnounced(announced);
    });
}

// Counts notes ready to be written; held ones show up in pendingAnnouncements alone.
bool HistoryStoreActor::hasNotedAnnouncements() const
{
    const std::lock_guard lock(m_notedMutex);
    return !m_notedAnnouncements.isEmpty();
}

QSet<QString> HistoryStoreActor::pendingAnnouncements() const
{
    const std::lock_guard lock(m_notedMutex);
    return m_pendingAnnouncements;
}

// A note leaves the pending ones only once its write is done, on this same worker: what the
// file read here lists as never shown and no note covers has not been shown.
bool HistoryStoreActor::isShownNotWritten(const QString& localID, const QSet<QString>& shownElsewhere) const
{
    if (shownElsewhere.contains(localID))
        return true;
    const std::lock_guard lock(m_notedMutex);
    return m_pendingAnnouncements.contains(localID);
}

// Taking empties the list in one locked step, so no two jobs write the same note. The ids stay
// pending until forgetWritten, which keeps their messages covered while the write is queued.
QStringList HistoryStoreActor::takeNotedAnnouncements()
{
    const std::lock_guard lock(m_notedMutex);
    return std::exchange(m_notedAnnouncements, {});
}

void HistoryStoreActor::forgetWritten(const QStringList& written)
{
    const std::lock_guard lock(m_notedMutex);
    for (const QString& localID : written)
        m_pendingAnnouncements.remove(localID);
}

async::Completion<void> HistoryStoreActor::writeAnnouncements()
{
    return onStoreAwaitable([this, announced = takeNotedAnnouncements()](HistoryStore& store) {
        const ForgetWritten forget{*this, announced};
        store.markAnnounced(announced);
    });
}

QFuture<void> HistoryStoreActor::markConversationAnnounced(quint64 peerUIN, qint64 limit)
{
    return onStore([peerUIN, limit](HistoryStore& store) { store.markConversationAnnounced(peerUIN, limit); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::unannouncedMessages(QSet<QString> shownElsewhere)
{
    return onStore([this, shownElsewhere = std::move(shownElsewhere)](HistoryStore& store) {
        QList<ChatMessage> listed = store.unannouncedMessages();
        // Filtered on the worker after the read, so a message noted as shown while this job was
        // waiting is left out as well.
        listed.removeIf([&](const ChatMessage& message) { return isShownNotWritten(message.id, shownElsewhere); });
        return listed;
    });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::queuedOutgoingMessages(qint64 limit)
{
    return onStore([limit](HistoryStore& store) { return store.queuedOutgoingMessages(limit); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::queuedOutgoingMessages(QStringList localIDs)
{
    return onStore(
        [localIDs = std::move(localIDs)](HistoryStore& store) { return store.queuedOutgoingMessages(localIDs); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::messages(quint64 peerUIN, qint64 limit)
{
    return onStore([peerUIN, limit](HistoryStore& store) { return store.messages(peerUIN, limit); });
}

QFuture<std::optional<ChatMessage>> HistoryStoreActor::message(QString serverID)
{
    return onStore([serverID = std::move(serverID)](HistoryStore& store) { return store.message(serverID); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::recentMessages(quint64 peerUIN, qint64 limit)
{
    return onStore([peerUIN, limit](HistoryStore& store) { return store.recentMessages(peerUIN, limit); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::search(QString text, qint64 limit)
{
    return onStore([text = std::move(text), limit](HistoryStore& store) { return store.search(text, limit); });
}

QFuture<QList<HistoryConversationSummary>> HistoryStoreActor::conversationSummaries(qint64 limit)
{
    return onStore([limit](HistoryStore& store) { return store.conversationSummaries(limit); });
}

} // namespace zav
