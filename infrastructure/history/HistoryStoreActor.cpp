#include "infrastructure/history/HistoryStoreActor.h"

namespace zav {

namespace {

// Folder removal is blocking file work; it runs here rather than on the caller's thread.
async::SerialExecutor& fileExecutor()
{
    static async::SerialExecutor executor;
    return executor;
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
        try {
            store.markAnnounced(announced);
        } catch (...) {
            // A closed or failing file: the messages stay listed and are shown again.
        }
        store.close();
    });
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
    (held ? m_heldAnnouncements : m_notedAnnouncements).append(std::move(localID));
}

void HistoryStoreActor::releaseAnnouncements()
{
    const std::lock_guard lock(m_notedMutex);
    m_notedAnnouncements.append(std::exchange(m_heldAnnouncements, {}));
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
    if (held)
        taken.append(std::exchange(m_heldAnnouncements, {}));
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
