#pragma once

// The small builders of benchmark data that several benchmarks share: ids, texts, a list of
// contacts and the messages of a busy account.

#include "domain/ChatMessage.h"
#include "domain/Contact.h"
#include "domain/Conversations.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <string>

namespace zav::bench {

// The account every benchmark's state is signed in to, and the first of its numbered contacts.
constexpr quint64 account = 100001;
constexpr quint64 firstContactUIN = 300000;

// A local id in the form of a random UUID, numbered.
inline QString localID(qint64 n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

inline QString serverIDText(qint64 n)
{
    return QStringLiteral("srv-%1").arg(n);
}

// A UUID-shaped id whose first character tells its kind ('l' local, 's' server).
inline std::string uuidLike(char kind, qint64 n)
{
    // Room for any qint64, so no number is cut short.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%c%07lld-0000-4000-8000-000000000000", kind, static_cast<long long>(n));
    return buffer;
}

inline QString uuidLikeText(char kind, qint64 n)
{
    return QString::fromLatin1(uuidLike(kind, n));
}

// A text of exactly 60 bytes that starts with its number.
inline std::string sixtyBytes(qint64 n)
{
    std::string text = "message " + std::to_string(n) + " ";
    text.resize(60, 'x');
    return text;
}

// count online contacts without a group, numbered from firstUIN and named "<name> <n>".
inline QList<Contact> numberedContacts(qint64 count, quint64 firstUIN, const QString& name)
{
    QList<Contact> contacts;
    contacts.reserve(count);
    for (qint64 n = 0; n < count; ++n)
        contacts.append(Contact{firstUIN + quint64(n), QStringLiteral("%1 %2").arg(name).arg(n), QString(), std::nullopt,
                                PresenceStatus::online, false, false, 0});
    return contacts;
}

// Message n of a busy account: outgoing and incoming in turn, spread over peerCount
// conversations from firstPeer, every one accepted by the server.
inline ChatMessage busyAccountMessage(qint64 n, quint64 firstPeer, qint64 peerCount)
{
    return ChatMessage{localID(n),
                       serverIDText(n),
                       quint64(firstPeer + quint64(n % peerCount)),
                       n % 2 == 0,
                       QStringLiteral("message number %1").arg(n),
                       Date::fromSecondsSinceReferenceDate(double(n)),
                       DeliveryState::serverAccepted,
                       {},
                       std::nullopt};
}

// Receipts for every message of a busy account, one message after another in an order that
// jumps through memory, each message marked once a pass. A receipt for a message already
// delivered changes nothing, so once a pass is complete the benchmark puts every message back,
// untimed, with startPass.
class ReceiptPasses {
public:
    explicit ReceiptPasses(qint64 messageCount) : m_count(messageCount) {}

    // The message the next receipt is for; passComplete() tells when a pass has ended.
    qint64 next()
    {
        const qint64 n = m_next;
        m_next = (m_next + 7919) % m_count; // a prime: every message once a pass
        ++m_marked;
        return n;
    }
    bool passComplete() const { return m_marked == m_count; }
    qint64 markedThisPass() const { return m_marked; }

    // Checks that every receipt of the pass marked its message, then puts the messages back as
    // busyAccountMessage made them. False when some receipt changed nothing.
    bool startPass(Conversations& conversations)
    {
        const bool allMarked = deliveredCount(conversations) == m_marked;
        for (const auto& [peer, messages] : conversations) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                if (messages.at(i).delivery != DeliveryState::recipientDelivered)
                    continue;
                ChatMessage accepted = messages.at(i);
                accepted.delivery = DeliveryState::serverAccepted;
                conversations.replace(Conversations::Position{peer, i}, accepted);
            }
        }
        m_marked = 0;
        return allMarked;
    }

    static qint64 deliveredCount(const Conversations& conversations)
    {
        qint64 delivered = 0;
        for (const auto& entry : conversations) {
            for (const ChatMessage& message : entry.second)
                delivered += message.delivery == DeliveryState::recipientDelivered ? 1 : 0;
        }
        return delivered;
    }

private:
    qint64 m_count;
    qint64 m_next = 0;
    qint64 m_marked = 0;
};

} // namespace zav::bench
