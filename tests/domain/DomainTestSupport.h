/*
 * Gives the domain tests their fixtures and readable failure output. The stream operators let
 * GoogleTest print texts, messages and positions when an expectation fails. The builders fill the
 * fields a test doesn't care about with fixed values, so two calls with equal arguments give equal
 * records.
 */
#pragma once

#include "domain/ApplicationReducer.h"
#include "domain/Conversations.h"
#include "domain/ChatMessage.h"
#include "domain/Contact.h"
#include "domain/DomainError.h"
#include "tests/support/Thrown.h"

#include <functional>
#include <optional>
#include <ostream>

// Readable failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text)
{
    return os << '"' << text.toStdString() << '"';
}

namespace zav {

inline std::ostream& operator<<(std::ostream& os, const ChatMessage& m)
{
    // An absent server ID prints as a quoted dash and an empty one as empty quotes, so the two can
    // be told apart.
    os << "{id " << m.id << ", server " << (m.serverID ? *m.serverID : QStringLiteral("-")) << ", peer " << m.peerUIN
       << (m.outgoing ? ", out, " : ", in, ") << m.text << ", " << rawValue(m.delivery) << '}';
    return os;
}

inline std::ostream& operator<<(std::ostream& os, const Conversations::Position& p)
{
    return os << '(' << p.peerUIN << ", " << p.index << ')';
}

} // namespace zav

namespace zav::test {

// The four UINs are distinct and lie between 100000 and 150000000, the ends of the valid range.
inline constexpr quint64 me = 100001;
inline constexpr quint64 alice = 100002;
inline constexpr quint64 bob = 100003;
inline constexpr quint64 stranger = 100099;

inline ChatMessage outgoingMessage(const QString& id, quint64 peer, const QString& text = QStringLiteral("hi"))
{
    // Starts queued and without a server ID; a test that needs a later state sets it afterwards.
    return ChatMessage{id, std::nullopt, peer, true, text, Date::fromSecondsSinceReferenceDate(100),
                       DeliveryState::queued, {}, std::nullopt};
}

inline ChatMessage incomingMessage(const QString& id, std::optional<QString> serverID, quint64 peer,
                                   const QString& text = QStringLiteral("hello"))
{
    return ChatMessage{id, std::move(serverID), peer, false, text, Date::fromSecondsSinceReferenceDate(200),
                       DeliveryState::recipientDelivered, {}, std::nullopt};
}

inline Contact contact(quint64 uin, const QString& name, qint64 unread = 0)
{
    return Contact{uin, name, QString(), std::nullopt, PresenceStatus::online, false, false, unread};
}

// The case of the DomainError the call throws, or nothing when it succeeds.
inline std::optional<DomainError::Case> refusalOf(const std::function<void()>& call)
{
    return caseThrownBy<DomainError>(call, &DomainError::errorCase);
}

} // namespace zav::test
