#pragma once

#include "domain/ChatMessage.h"
#include "domain/MessageList.h"
#include "domain/MessagePosition.h"
#include "domain/MessagePositionIndex.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <map>

namespace zav {

// The messages of every conversation, by peer UIN, oldest first in the order they were
// added. Besides the lists it keeps indexes by message id and by server id, so that a
// delivery update or a duplicate test touches only the messages it names instead of
// scanning the whole history. The lists can only be changed through the operations
// below, which keep the indexes in step; equality compares the lists alone.
class Conversations {
public:
    using Map = std::map<quint64, MessageList>;
    using const_iterator = Map::const_iterator;
    using Position = MessagePosition;

    Conversations() = default;
    Conversations(Map conversations);
    Conversations(std::initializer_list<Map::value_type> conversations);

    const Map& map() const { return m_map; }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }
    const_iterator find(quint64 peerUIN) const { return m_map.find(peerUIN); }
    bool empty() const { return m_map.empty(); }
    // The number of conversations (peer keys), empty ones included.
    std::size_t size() const { return m_map.size(); }
    bool contains(quint64 peerUIN) const { return m_map.contains(peerUIN); }
    // The peer's messages; an empty list when the peer has no conversation.
    const MessageList& messages(quint64 peerUIN) const;
    // All messages of all conversations.
    qsizetype messageCount() const { return m_messageCount; }

    const ChatMessage& at(Position position) const;

    // Every message whose id (or present server id) equals the text, compared as Unicode
    // text; each position once, in the order the positions entered the index.
    QList<Position> positionsOfID(const QString& id) const;
    QList<Position> positionsOfServerID(const QString& serverID) const;
    bool containsServerID(const QString& serverID) const;

    // Appends under message.peerUIN; a new peer gets a new list.
    void append(const ChatMessage& message);
    // Appends the message unless one with its server id is held already; whether it did.
    bool appendUnlessServerIDHeld(const ChatMessage& message);
    // Replaces the message at a position that exists.
    void replace(Position position, const ChatMessage& message);
    // Sets one peer's whole list, creating the key even for an empty list.
    void setMessages(quint64 peerUIN, QList<ChatMessage> messages);
    void clear();

    friend bool operator==(const Conversations& a, const Conversations& b) { return a.m_map == b.m_map; }

private:
    using Index = MessagePositionIndex;
    struct MessageKeys;

    void appendWithKeys(const ChatMessage& message, const MessageKeys& keys);
    void indexMessage(const ChatMessage& message, Position position);
    void unindexMessage(const ChatMessage& message, Position position);
    void rebuildIndexes();

    Map m_map;
    Index m_byID;
    Index m_byServerID;
    qsizetype m_messageCount = 0;
};

} // namespace zav
