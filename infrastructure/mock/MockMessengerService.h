#pragma once

#include "domain/ApplicationState.h"
#include "domain/ChatMessage.h"
#include "platform/async/SerialExecutor.h"

#include <QFuture>
#include <QString>

namespace zav {

// Stands in for the messaging service in mock mode: no network, no storage, no state.
// It builds the signed-in state of a mock account and answers each sent message with a
// canned reply. An actor: both operations run on its own executor.
class MockMessengerService {
public:
    // The server id of a reply is this prefix and the sent message's id. It must differ
    // from the "mock-server-" prefix under which the store accepts the sent message, or
    // the reply would share a server id with it and be dropped as a duplicate delivery.
    static inline const QString replyServerIDPrefix = QStringLiteral("mock-answer-");

    MockMessengerService() = default;
    MockMessengerService(const MockMessengerService&) = delete;
    MockMessengerService& operator=(const MockMessengerService&) = delete;

    // The state of the signed-in mock account: the preview data, online, and the welcome
    // conversation. Fails with the reducer's DomainError (an invalid UIN).
    QFuture<ApplicationState> signIn(quint64 uin, QString displayName);
    QFuture<ChatMessage> reply(quint64 fromPeerUIN, ChatMessage to);

    // The same, synchronously.
    static ApplicationState signedInState(quint64 uin, const QString& displayName);
    static ChatMessage replyMessage(quint64 fromPeerUIN, const ChatMessage& to);

private:
    async::SerialExecutor m_executor;
};

} // namespace zav
