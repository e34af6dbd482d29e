#include "infrastructure/history/HistoryStoreActor.h"

namespace zav {

namespace {

// Folder removal is blocking file work; it runs here rather than on the caller's thread.
async::SerialExecutor& fileExecutor()
{
    static async::SerialExecutor executor;
    return executor;
}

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

HistoryStoreActor::HistoryStoreActor(quint64 ownerUIN) : m_ownerUIN(ownerUIN) {}

HistoryStoreActor::~HistoryStoreActor()
{
    // The connection is closed on the worker like every other database call, after the
    // announcements noted but not yet written.
    m_executor.run([this, announced = takeNotedAnnouncements(true)] {
        try {
            if (m_store && m_store->isOpen())
                m_store->markAnnounced(announced);
        } catch (...) {
        }
        m_store.reset();
    });
}

QCoro::Task<std::shared_ptr<HistoryStoreActor>> HistoryStoreActor::open(quint64 ownerUIN,
                                                                        std::optional<QString> databaseURL)
{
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

QFuture<void> HistoryStoreActor::close()
{
    return onStore([announced = takeNotedAnnouncements(true)](HistoryStore& store) {
        markAnnouncedAndClose(store, announced);
    });
}

QFuture<void> HistoryStoreActor::closeAtExit()
{
    QStringList announced;
    {
        const std::lock_guard lock(m_notedMutex);
        releaseDeliveredHeld();
        announced = std::exchange(m_notedAnnouncements, {});
    }
    return onStore(
        [announced = std::move(announced)](HistoryStore& store) { markAnnouncedAndClose(store, announced); });
}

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
    return onStoreAwaitable([message = std::move(message), announced = takeNotedAnnouncements()](HistoryStore& store) {
        if (announced.isEmpty())
            return store.mergeIncomingReadingBack(message);
        MergedMessages merged = store.mergeIncomingReadingBack({message}, announced);
        if (merged.failure)
            std::rethrow_exception(merged.failure);
        return std::move(merged.merged.front());
    });
}

async::Completion<MergedMessages> HistoryStoreActor::mergeIncomingReadingBack(QList<ChatMessage> messages)
{
    return onStoreAwaitable(
        [messages = std::move(messages), announced = takeNotedAnnouncements()](HistoryStore& store) {
            return store.mergeIncomingReadingBack(messages, announced);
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

void HistoryStoreActor::noteAnnounced(QString localID, bool held)
{
    const std::lock_guard lock(m_notedMutex);
    if (held)
        m_heldAnnouncements.push_back(std::move(localID));
    else
        m_notedAnnouncements.append(std::move(localID));
}

quint64 HistoryStoreActor::holdUntil(QFuture<void> delivered)
{
    const std::lock_guard lock(m_notedMutex);
    const quint64 mark = m_heldFrom + m_heldAnnouncements.size();
    const quint64 tied = m_heldUntil.empty() ? m_heldFrom : m_heldUntil.back().mark;
    if (mark > tied)
        m_heldUntil.push_back({mark, std::move(delivered)});
    return mark;
}

quint64 HistoryStoreActor::releaseDelivered()
{
    const std::lock_guard lock(m_notedMutex);
    return releaseDeliveredHeld();
}

void HistoryStoreActor::releaseAnnouncements(quint64 upTo)
{
    const std::lock_guard lock(m_notedMutex);
    releaseHeldBelow(upTo);
}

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

bool HistoryStoreActor::hasNotedAnnouncements() const
{
    const std::lock_guard lock(m_notedMutex);
    return !m_notedAnnouncements.isEmpty();
}

QStringList HistoryStoreActor::takeNotedAnnouncements(bool held)
{
    const std::lock_guard lock(m_notedMutex);
    QStringList taken = std::exchange(m_notedAnnouncements, {});
    if (held) {
        m_heldFrom += m_heldAnnouncements.size();
        for (QString& localID : m_heldAnnouncements)
            taken.append(std::move(localID));
        m_heldAnnouncements.clear();
        m_heldUntil.clear();
    }
    return taken;
}

async::Completion<void> HistoryStoreActor::writeAnnouncements()
{
    return onStoreAwaitable(
        [announced = takeNotedAnnouncements()](HistoryStore& store) { store.markAnnounced(announced); });
}

QFuture<void> HistoryStoreActor::markConversationAnnounced(quint64 peerUIN, qint64 limit)
{
    return onStore([peerUIN, limit](HistoryStore& store) { store.markConversationAnnounced(peerUIN, limit); });
}

QFuture<QList<ChatMessage>> HistoryStoreActor::unannouncedMessages()
{
    return onStore([](HistoryStore& store) { return store.unannouncedMessages(); });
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
