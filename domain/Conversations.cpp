/*
 * Keeps each peer's message list together with two indexes, from message id and server id to
 * position, and a running message count. Every change to a list updates the indexes and the count
 * in the same operation, because look-ups by id read only the indexes. Constructors take lists
 * without indexes and rebuild them; single appends and replacements touch only the keys concerned.
 * A position is a peer UIN and an index into that peer's list.
 */
#include "domain/Conversations.h"

#include "domain/TextEquality.h"

namespace zav {

namespace {

void addPosition(MessagePositionIndex& index, const QString& key, MessagePosition position)
{
    // Insert, remove and look-up must all go through the canonical key; a raw key would miss
    // entries stored under an equivalent spelling.
    index.insert(text::canonicalKey(key), position);
}

void removePosition(MessagePositionIndex& index, const QString& key, MessagePosition position)
{
    index.remove(text::canonicalKey(key), position);
}

QList<MessagePosition> positionsIn(const MessagePositionIndex& index, const QString& key)
{
    return index.positions(text::canonicalKey(key));
}

} // namespace

// A message's index keys, each normalised and hashed once.
struct Conversations::MessageKeys {
    Index::Key id;
    std::optional<Index::Key> serverID;

    explicit MessageKeys(const ChatMessage& message)
        : id(text::canonicalKey(message.id))
    {
        if (message.serverID)
            serverID.emplace(text::canonicalKey(*message.serverID));
    }
};

Conversations::Conversations(Map conversations)
    : m_map(std::move(conversations))
{
    // The map arrives with lists only, so look-ups by id would find nothing until the indexes are
    // built.
    rebuildIndexes();
}

Conversations::Conversations(std::initializer_list<Map::value_type> conversations)
    : m_map(conversations)
{
    rebuildIndexes();
}

const MessageList& Conversations::messages(quint64 peerUIN) const
{
    // Returned by reference, so the empty list has to outlive the call. Looking up with find keeps
    // a read from creating a conversation.
    static const MessageList none;
    const auto it = m_map.find(peerUIN);
    return it == m_map.end() ? none : it->second;
}

const ChatMessage& Conversations::at(Position position) const
{
    // The map's at throws std::out_of_range for a peer without a conversation.
    return m_map.at(position.peerUIN).at(position.index);
}

QList<Conversations::Position> Conversations::positionsOfID(const QString& id) const
{
    return positionsIn(m_byID, id);
}

QList<Conversations::Position> Conversations::positionsOfServerID(const QString& serverID) const
{
    return positionsIn(m_byServerID, serverID);
}

bool Conversations::containsServerID(const QString& serverID) const
{
    return m_byServerID.contains(text::canonicalKey(serverID));
}

void Conversations::append(const ChatMessage& message)
{
    appendWithKeys(message, MessageKeys(message));
}

bool Conversations::appendUnlessServerIDHeld(const ChatMessage& message)
{
    const MessageKeys keys(message);
    // In a long history each index probe misses the cache: start them together.
    m_byID.prefetch(keys.id);
    // A message without a server id cannot be a duplicate here and is appended. The test comes
    // before the map is touched, so a refused message leaves no empty conversation behind.
    if (keys.serverID) {
        m_byServerID.prefetch(*keys.serverID);
        if (m_byServerID.contains(*keys.serverID))
            return false;
    }
    appendWithKeys(message, keys);
    return true;
}

void Conversations::appendWithKeys(const ChatMessage& message, const MessageKeys& keys)
{
    MessageList& list = m_map[message.peerUIN];
    // The size before the append is the index the new message will get: in a list of 5 it is 5.
    // Appending to the list first would make this one too high.
    const Position position{message.peerUIN, list.size()};
    m_byID.insert(keys.id, position);
    if (keys.serverID)
        m_byServerID.insert(*keys.serverID, position);
    list.append(message);
    ++m_messageCount;
}

void Conversations::replace(Position position, const ChatMessage& message)
{
    MessageList& list = m_map.at(position.peerUIN);
    // This refers to the element inside the list, so both indexes are updated from it before the
    // list takes the new message.
    const ChatMessage& old = list.at(position.index);
    if (!text::same(old.id, message.id)) {
        removePosition(m_byID, old.id, position);
        addPosition(m_byID, message.id, position);
    }
    // Covers a server id that is gained, lost or changed; an equal one leaves the index alone.
    if (!text::same(old.serverID, message.serverID)) {
        if (old.serverID)
            removePosition(m_byServerID, *old.serverID, position);
        if (message.serverID)
            addPosition(m_byServerID, *message.serverID, position);
    }
    list.replace(position.index, message);
}

void Conversations::setMessages(quint64 peerUIN, QList<ChatMessage> messages)
{
    MessageList& list = m_map[peerUIN];
    // The old messages leave the indexes while the list still holds them, as their ids are the
    // keys to remove. The count follows in the same two steps: with 10 messages in all, swapping a
    // list of 3 for one of 2 gives 10 - 3 + 2 = 9.
    for (qsizetype index = 0; index < list.size(); ++index)
        unindexMessage(list.at(index), Position{peerUIN, index});
    m_messageCount -= list.size();
    list = MessageList(messages);
    for (qsizetype index = 0; index < list.size(); ++index)
        indexMessage(list.at(index), Position{peerUIN, index});
    m_messageCount += list.size();
}

void Conversations::clear()
{
    m_map.clear();
    m_byID.clear();
    m_byServerID.clear();
    m_messageCount = 0;
}

void Conversations::indexMessage(const ChatMessage& message, Position position)
{
    addPosition(m_byID, message.id, position);
    if (message.serverID)
        addPosition(m_byServerID, *message.serverID, position);
}

void Conversations::unindexMessage(const ChatMessage& message, Position position)
{
    removePosition(m_byID, message.id, position);
    if (message.serverID)
        removePosition(m_byServerID, *message.serverID, position);
}

void Conversations::rebuildIndexes()
{
    m_byID.clear();
    m_byServerID.clear();
    m_messageCount = 0;
    for (const auto& [peerUIN, list] : m_map) {
        // The map runs by ascending peer UIN, so positions are indexed by UIN and then by index,
        // not in the order messages arrived across peers.
        for (qsizetype index = 0; index < list.size(); ++index)
            indexMessage(list.at(index), Position{peerUIN, index});
        m_messageCount += list.size();
    }
}

} // namespace zav
