#pragma once

#include "domain/ChatMessage.h"
#include "domain/IndexedConstIterator.h"
#include "platform/core/DenseMemory.h"

#include <QList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace zav {

// The messages of one conversation, oldest first. They are held in chunks of a fixed
// size, so appending never moves the messages already held: a conversation of 100,000
// messages grows as cheaply as one of 100. Chunks are shared between copies until one
// copy changes them. It reads like a const QList.
class MessageList {
public:
    using value_type = ChatMessage;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using const_reference = const ChatMessage&;
    using reference = const ChatMessage&;

    using const_iterator = IndexedConstIterator<MessageList, ChatMessage>;
    using iterator = const_iterator;

    // Messages per chunk. Only a conversation's first chunk grows step by step (so a short
    // conversation takes little room); every later chunk is allocated whole.
    static constexpr qsizetype chunkCapacity = 256;

    MessageList() = default;
    MessageList(std::initializer_list<ChatMessage> messages);
    MessageList(const QList<ChatMessage>& messages);

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    qsizetype length() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool empty() const { return m_size == 0; }

    const ChatMessage& at(qsizetype index) const
    {
        Q_ASSERT(index >= 0 && index < m_size);
        return (*m_chunks[std::size_t(index / chunkCapacity)])[std::size_t(index % chunkCapacity)];
    }
    const ChatMessage& operator[](qsizetype index) const { return at(index); }
    const ChatMessage& first() const { return at(0); }
    const ChatMessage& last() const { return at(m_size - 1); }
    const ChatMessage& front() const { return first(); }
    const ChatMessage& back() const { return last(); }
    const ChatMessage& constFirst() const { return first(); }
    const ChatMessage& constLast() const { return last(); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // A copy as one QList; costs a pass over every message.
    QList<ChatMessage> toList() const;
    operator QList<ChatMessage>() const { return toList(); }

    void append(const ChatMessage& message);
    void append(ChatMessage&& message);
    void replace(qsizetype index, const ChatMessage& message);
    void clear();

    friend bool operator==(const MessageList& a, const MessageList& b);
    friend bool operator==(const MessageList& a, const QList<ChatMessage>& b);

private:
    // In dense memory: reading a message of a long history costs no page-table walk, and a
    // growing history takes its memory a huge page at a time.
    using Chunk = std::vector<ChatMessage, memory::DenseAllocator<ChatMessage>>;

    static std::shared_ptr<Chunk> newChunk();
    Chunk& writableChunk(std::size_t chunk);
    Chunk& chunkForAppend();

    std::vector<std::shared_ptr<Chunk>> m_chunks;
    qsizetype m_size = 0;
};

} // namespace zav
