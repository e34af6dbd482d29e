/*
 * Produces the mock account's state and its replies from fixed data and the arguments alone. The
 * static functions do the building, and signIn and reply run them on the executor, so equal input
 * gives equal messages.
 */
#include "infrastructure/mock/MockMessengerService.h"

#include "domain/ApplicationAction.h"
#include "domain/ApplicationReducer.h"

namespace zav {

namespace {

constexpr quint64 welcomePeerUIN = 100001;
constexpr double welcomeUnixSeconds = 1786233600; // 2026-08-09 00:00:00 UTC

} // namespace

ApplicationState MockMessengerService::signedInState(quint64 uin, const QString& displayName)
{
    ApplicationState state = ApplicationState::signedOut(true);
    // The sign-in comes first: an invalid UIN fails here, before any preview data is loaded.
    ApplicationReducer::apply(state, ApplicationAction::signedIn(uin, displayName, true));
    ApplicationReducer::apply(state, ApplicationAction::loadSyntheticData());
    ApplicationReducer::apply(state, ApplicationAction::connected(PresenceStatus::online));

    // Set directly: the preview conversation with its own peer stays beside this one.
    ChatMessage welcome;
    welcome.id = QStringLiteral("fixture-incoming-1");
    welcome.serverID = QStringLiteral("fixture-server-1");
    welcome.peerUIN = welcomePeerUIN;
    welcome.outgoing = false;
    welcome.text = QStringLiteral("Welcome to the native Linux preparation build.");
    welcome.timestamp = Date::fromSecondsSince1970(welcomeUnixSeconds);
    welcome.delivery = DeliveryState::recipientDelivered;
    state.conversations.setMessages(welcomePeerUIN, {welcome});
    return state;
}

ChatMessage MockMessengerService::replyMessage(quint64 fromPeerUIN, const ChatMessage& to)
{
    ChatMessage reply;
    reply.id = QStringLiteral("mock-reply-") + to.id;
    // Both ids derive from the sent message: for the id "a1" they are "mock-reply-a1" and
    // "mock-answer-a1", so replies to different messages stay distinct.
    reply.serverID = replyServerIDPrefix + to.id;
    reply.peerUIN = fromPeerUIN;
    reply.outgoing = false;
    reply.text = QStringLiteral("Mock reply: ") + to.text;
    // One second later, so the reply sorts after the message it answers.
    reply.timestamp = to.timestamp.addingSeconds(1);
    reply.delivery = DeliveryState::recipientDelivered;
    return reply;
}

QFuture<ApplicationState> MockMessengerService::signIn(quint64 uin, QString displayName)
{
    // The name is moved into the task, which may run after this call has returned.
    return m_executor.run([uin, displayName = std::move(displayName)] { return signedInState(uin, displayName); });
}

QFuture<ChatMessage> MockMessengerService::reply(quint64 fromPeerUIN, ChatMessage to)
{
    return m_executor.run([fromPeerUIN, to = std::move(to)] { return replyMessage(fromPeerUIN, to); });
}

} // namespace zav
