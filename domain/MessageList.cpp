/*
 * Stores a conversation's messages in shared chunks and copies a chunk only when a list is about
 * to change one it shares. Appends go through chunkForAppend and replacements through
 * writableChunk, so neither writes into a chunk another list still holds. Look-up by division
 * relies on every chunk before the last being full.
 */
#include "domain/MessageList.h"

#include <algorithm>

namespace zav {

MessageList::MessageList(std::initializer_list<ChatMessage> messages)
{
    for (const ChatMessage& message : messages)
        append(message);
}

MessageList::MessageList(const QList<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages)
        append(message);
}

QList<ChatMessage> MessageList::toList() const
{
    QList<ChatMessage> list;
    list.reserve(m_size);
    for (const auto& chunk : m_chunks) {
        for (const ChatMessage& message : *chunk)
            list.append(message);
    }
    return list;
}

void MessageList::append(const ChatMessage& message)
{
    chunkForAppend().push_back(message);
    ++m_size;
}

void MessageList::append(ChatMessage&& message)
{
    chunkForAppend().push_back(std::move(message));
    ++m_size;
}

void MessageList::replace(qsizetype index, const ChatMessage& message)
{
    Q_ASSERT(index >= 0 && index < m_size);
    // Index 600 lands in chunk 2, slot 88 (600 - 2 * 256). Q_ASSERT normally vanishes from release
    // builds, so the caller must keep the index in range.
    writableChunk(std::size_t(index / chunkCapacity))[std::size_t(index % chunkCapacity)] = message;
}

void MessageList::clear()
{
    m_chunks.clear();
    m_size = 0;
}

std::shared_ptr<MessageList::Chunk> MessageList::newChunk()
{
    return std::allocate_shared<Chunk>(memory::DenseAllocator<Chunk>());
}

MessageList::Chunk& MessageList::writableChunk(std::size_t chunk)
{
    std::shared_ptr<Chunk>& held = m_chunks[chunk];
    if (held.use_count() > 1) {
        auto copy = newChunk();
        // Copying a vector need not keep its spare capacity; reserving it first lets later appends
        // fill the copy without moving messages.
        copy->reserve(held->capacity());
        copy->assign(held->begin(), held->end());
        held = std::move(copy);
    }
    return *held;
}

MessageList::Chunk& MessageList::chunkForAppend()
{
    // A full last chunk is left alone, so appending after it copies nothing even when it is
    // shared.
    if (m_chunks.empty() || qsizetype(m_chunks.back()->size()) == chunkCapacity) {
        auto chunk = newChunk();
        // The first chunk grows as needed; later ones are taken whole, so no message of a
        // long conversation is ever moved.
        if (!m_chunks.empty())
            chunk->reserve(std::size_t(chunkCapacity));
        m_chunks.push_back(std::move(chunk));
        return *m_chunks.back();
    }
    Chunk& last = writableChunk(m_chunks.size() - 1);
    // The first chunk grows by doubling, up to what its block holds, capped at one chunk's size.
    if (last.size() == last.capacity()) {
        // The minimum of 4 spares tiny chunks several moves: a capacity of 1 goes to at least 4,
        // not 2.
        const std::size_t doubled = std::max<std::size_t>(last.capacity() * 2, 4);
        const std::size_t fitting = memory::denseBlockSize(doubled * sizeof(ChatMessage)) / sizeof(ChatMessage);
        last.reserve(std::min(fitting, std::size_t(chunkCapacity)));
    }
    return last;
}

bool operator==(const MessageList& a, const MessageList& b)
{
    // Sizes are compared first because std::equal takes no end for the second list and would run
    // past a shorter one.
    return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const MessageList& a, const QList<ChatMessage>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace zav
