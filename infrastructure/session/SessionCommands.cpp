/*
 * Turns the session's requests into ClientCommands and passes them to the send core, which
 * numbers, encodes and writes them. Preconditions are tested first, against the limits and
 * capability flags that the accepted server hello left behind. Most commands go through sendFresh
 * with a new request id each time. Messages, appearance changes and attachment steps call send
 * with ids derived from their content, so a repeat carries the same ids. The batch acknowledgement
 * builds its frames itself and hands them over together.
 */
#include "infrastructure/session/SessionController.h"

#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "infrastructure/session/SessionTextSupport.h"
#include "infrastructure/transport/WebSocketTransport.h"
#include "infrastructure/transport/WebSocketTransportError.h"
#include "platform/core/Date.h"
#include "platform/core/Uuid.h"

#include <algorithm>
#include <utility>

namespace zav {

// ---- commands ----

QCoro::Task<void> SessionController::updatePresence(PresenceStatus status)
{
    // Not a coroutine itself: the task is the one send() creates, so a refusal by frame(), such as
    // a missing hello, reaches whoever awaits it.
    return sendFresh(ClientCommand::updatePresence(status, Date::now()));
}

QCoro::Task<void> SessionController::updatePushRegistration(ApplePushProvider provider, QString token, bool active)
{
    if (m_configuration.platform != AppleClientPlatform::ios)
        throw SessionValidationError::missingRequiredCapabilities();
    co_await sendFresh(ClientCommand::updatePushRegistration(provider, std::move(token), active));
}

QCoro::Task<void> SessionController::sendMessage(ChatMessage message)
{
    if (!message.outgoing)
        throw DomainError::invalidMessageDirection();
    // The limit is in encoded bytes, not QString units: an accented letter can be one unit but two
    // bytes. The server hello may have lowered it.
    if (session_detail::utf8Length(message.text) > m_effectiveMaximumMessageBytes)
        throw SessionValidationError::messageTooLarge();

    QList<quint64> sharedUINs;
    sharedUINs.reserve(message.sharedContacts.size());
    for (const SharedContactCard& card : std::as_const(message.sharedContacts))
        sharedUINs.append(card.uin);

    // The message id serves as both request id and idempotency key, so sending the same message
    // again repeats both.
    const QString id = message.id;
    co_await send(ClientCommand::sendMessage(message.id, message.peerUIN, std::move(message.text), message.timestamp,
                                             std::move(sharedUINs)),
                  id, id);
}

QCoro::Task<void> SessionController::requestInitialState()
{
    // The controller may be destroyed during any of the waits below. Each one is therefore
    // followed by a check before a member is touched, and the caller gets notConnected instead of
    // a seemingly complete sequence.
    QPointer<SessionController> self(this);
    co_await sendFresh(ClientCommand::requestContacts());
    if (!self)
        throw WebSocketTransportError::notConnected();
    co_await self->sendFresh(ClientCommand::listSessions());
    if (!self)
        throw WebSocketTransportError::notConnected();
    co_await self->sendFresh(ClientCommand::requestBlockList());
    if (!self)
        throw WebSocketTransportError::notConnected();
    co_await self->sendFresh(ClientCommand::getServerPreferences());
    if (!self)
        throw WebSocketTransportError::notConnected();
    co_await self->sendFresh(ClientCommand::requestProfile(0));
    if (!self)
        throw WebSocketTransportError::notConnected();
    // The same request as getConversationAppearances(0), but without the capability it is skipped
    // rather than refused, so the initial state still succeeds.
    if (self->m_conversationAppearanceNegotiated)
        co_await self->sendFresh(ClientCommand::getConversationAppearance(0, 0));
}

QCoro::Task<void> SessionController::getConversationAppearance(quint64 peerUIN)
{
    // connect() clears this flag and only an accepted server hello sets it again, so a call made
    // in between fails here, before frame() could ask for the hello.
    if (!m_conversationAppearanceNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();
    co_await sendFresh(ClientCommand::getConversationAppearance(peerUIN, 0));
}

QCoro::Task<void> SessionController::getConversationAppearances(quint64 afterPeerUIN)
{
    if (!m_conversationAppearanceNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();
    // The peer stays 0 and the position goes second, the reverse of getConversationAppearance,
    // which names a peer and leaves the position 0.
    co_await sendFresh(ClientCommand::getConversationAppearance(0, afterPeerUIN));
}

QCoro::Task<void> SessionController::updateConversationAppearance(ConversationAppearanceState state,
                                                                  quint64 expectedRevision)
{
    if (!m_conversationAppearanceNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();
    if (!ZAV2Limits::isValidUIN(state.peerUIN) || !state.appearance.isValid())
        throw SessionValidationError::invalidProfileDocument();
    // Copied before the call because state is moved into the command there, and the order in which
    // arguments are evaluated is not fixed.
    const QString mutationID = state.mutationID;
    co_await send(ClientCommand::updateConversationAppearance(std::move(state), expectedRevision), mutationID,
                  mutationID);
}

void SessionController::requireAttachments(const QString& id) const
{
    // An empty id and a missing capability give the same error, so callers cannot tell them apart.
    if (!m_attachmentsNegotiated || id.isEmpty())
        throw SessionValidationError::missingRequiredCapabilities();
}

QCoro::Task<void> SessionController::beginAttachment(QString clientMessageID, quint64 recipientUIN,
                                                     AttachmentDescriptor descriptor)
{
    // Only the capability: the client message id is the server's to judge.
    if (!m_attachmentsNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();
    // Taken before clientMessageID is moved away in the same call. A repeated begin for the same
    // message carries the same ids.
    const QString ids = clientMessageID;
    co_await send(ClientCommand::beginAttachment(std::move(clientMessageID), recipientUIN, std::move(descriptor)), ids,
                  ids);
}

QCoro::Task<void> SessionController::sendAttachmentChunk(QString id, quint64 offset, QByteArray data)
{
    requireAttachments(id);
    // A chunk of exactly the maximum size passes. An empty or larger one is refused with the
    // capability error, before a sequence number is spent.
    if (data.isEmpty() || data.size() > maximumAttachmentChunkBytes)
        throw SessionValidationError::missingRequiredCapabilities();
    // A repeated chunk carries the same ids, so the server can recognise it.
    const QString ids = id + QLatin1Char(':') + QString::number(offset);
    // For attachment "a1" at offset 4096 both ids are "a1:4096", so chunks of one attachment
    // differ by offset alone.
    co_await send(ClientCommand::sendAttachmentChunk(std::move(id), offset, std::move(data)), ids, ids);
}

QCoro::Task<void> SessionController::commitAttachment(QString id)
{
    requireAttachments(id);
    // The prefix keeps the commit's ids apart from those of the chunks, and without an offset
    // every commit of one attachment has the same ids.
    const QString ids = QStringLiteral("attachment-commit:") + id;
    co_await send(ClientCommand::commitAttachment(std::move(id)), ids, ids);
}

QCoro::Task<void> SessionController::fetchAttachment(QString id, quint64 offset, QString messageID)
{
    requireAttachments(id);
    // The offset is part of the request id, so fetches at different positions stay distinct: "a1"
    // at 4096 gives "attachment-fetch:a1:4096". The messageID is not part of it.
    const QString requestID = QStringLiteral("attachment-fetch:") + id + QLatin1Char(':') + QString::number(offset);
    co_await send(ClientCommand::fetchAttachment(std::move(id), offset, std::move(messageID)), requestID, QString());
}

QCoro::Task<void> SessionController::cancelAttachment(QString id)
{
    requireAttachments(id);
    const QString requestID = QStringLiteral("attachment-cancel:") + id;
    co_await send(ClientCommand::cancelAttachment(std::move(id)), requestID, QString());
}

QCoro::Task<void> SessionController::acknowledgeEvent(QString eventID)
{
    // Nothing to name, so the task completes without an error and without needing a connection.
    if (eventID.isEmpty())
        co_return;
    co_await sendFresh(ClientCommand::acknowledge(ProtocolAckKind::eventProcessed, std::move(eventID), Date::now()));
}

QCoro::Task<void> SessionController::acknowledge(PersistedMessageAcknowledgement acknowledgement)
{
    // Only this kind depends on a negotiated capability; the others go straight to the send core.
    if (acknowledgement.kind == ProtocolAckKind::senderSynced && !m_senderSyncNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();
    co_await sendFresh(
        ClientCommand::acknowledge(acknowledgement.kind, std::move(acknowledgement.messageID), Date::now()));
}

QCoro::Task<void> SessionController::acknowledge(QList<PersistedMessageAcknowledgement> acknowledgements)
{
    // Besides saving work, this guards the transport use below: only frame() checks that there is
    // a transport, and with an empty list it would not run.
    if (acknowledgements.isEmpty())
        co_return;
    // One such entry without the capability refuses the whole batch, before a frame is built or a
    // sequence number spent.
    const bool needsSenderSync = std::any_of(
        acknowledgements.cbegin(), acknowledgements.cend(),
        [](const PersistedMessageAcknowledgement& owed) { return owed.kind == ProtocolAckKind::senderSynced; });
    if (needsSenderSync && !m_senderSyncNegotiated)
        throw SessionValidationError::missingRequiredCapabilities();

    const Date now = Date::now();
    QList<QByteArray> frames;
    frames.reserve(acknowledgements.size());
    // Every frame gets its own sequence number and request id but shares one time. If frame()
    // throws part way, nothing of the batch is sent, though the numbers already taken stay spent.
    for (PersistedMessageAcknowledgement& owed : acknowledgements)
        frames.append(frame(ClientCommand::acknowledge(owed.kind, std::move(owed.messageID), now), makeLowercaseUuid(),
                            QString()));
    // The local pointer keeps the transport alive through the wait even if disconnect() drops the
    // member meanwhile.
    const std::shared_ptr<WebSocketTransport> transport = m_transport;
    co_await transport->send(std::move(frames));
}

QCoro::Task<void> SessionController::decideAuthorization(QString requestID, bool accept)
{
    return sendFresh(ClientCommand::decideAuthorization(std::move(requestID), accept));
}

QCoro::Task<void> SessionController::sendAuthorization(quint64 targetUIN, QString message)
{
    return sendFresh(ClientCommand::sendAuthorization(targetUIN, std::move(message)));
}

QCoro::Task<void> SessionController::setBlocked(quint64 uin, bool blocked)
{
    return sendFresh(ClientCommand::setBlocked(uin, blocked));
}

QCoro::Task<void> SessionController::createContactGroup(QString name)
{
    return sendFresh(ClientCommand::createContactGroup(std::move(name)));
}

QCoro::Task<void> SessionController::renameContactGroup(QString id, QString name)
{
    return sendFresh(ClientCommand::renameContactGroup(std::move(id), std::move(name)));
}

QCoro::Task<void> SessionController::deleteContactGroup(QString id)
{
    return sendFresh(ClientCommand::deleteContactGroup(std::move(id)));
}

QCoro::Task<void> SessionController::updateContact(quint64 uin, std::optional<QString> localAlias,
                                                   std::optional<QString> groupID)
{
    // Each optional is passed on as it came, so an absent value stays distinct from a present but
    // empty string.
    return sendFresh(ClientCommand::updateContact(uin, std::move(localAlias), std::move(groupID)));
}

QCoro::Task<void> SessionController::deleteContact(quint64 uin)
{
    return sendFresh(ClientCommand::deleteContact(uin));
}

QCoro::Task<void> SessionController::revokeSession(QString id)
{
    return sendFresh(ClientCommand::revokeSession(std::move(id)));
}

QCoro::Task<void> SessionController::listSessions()
{
    return sendFresh(ClientCommand::listSessions());
}

QCoro::Task<void> SessionController::searchDirectory(DirectoryQuery query)
{
    return sendFresh(ClientCommand::searchDirectory(std::move(query)));
}

QCoro::Task<void> SessionController::requestProfile(quint64 targetUIN)
{
    // The UIN is not checked here; requestInitialState sends the same command with 0.
    return sendFresh(ClientCommand::requestProfile(targetUIN));
}

QCoro::Task<void> SessionController::updateProfile(UserProfileDocument document)
{
    // Only the account's own profile at a nonzero revision may be sent, because that revision
    // accompanies the update.
    if (!document.ownProfile || document.revision == 0)
        throw SessionValidationError::invalidProfileDocument();
    // Read before the document is moved into the command in the same call.
    const quint64 revision = document.revision;
    co_await sendFresh(ClientCommand::updateProfile(std::move(document), revision));
}

QCoro::Task<void> SessionController::updateServerPreferences(ServerPrivacy privacy, QString requestID)
{
    // The revision is sent beside the privacy settings it came from. Unlike in updateProfile, a
    // revision of 0 is not refused.
    const quint64 revision = privacy.revision;
    // The caller chooses the request id here, where sendFresh would make a new one.
    return send(ClientCommand::updateServerPreferences(privacy, revision), std::move(requestID), QString());
}

} // namespace zav
