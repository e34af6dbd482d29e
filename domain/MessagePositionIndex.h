#pragma once

#include "domain/MessagePosition.h"
#include "platform/core/DenseMemory.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace zav {

// Message positions by a text key (a message id or a server id), keys compared as given.
//
// Almost every key names one message, so a key takes one entry and no list of its own; the
// rare keys held by several messages keep their further positions aside.
//
// In a large history every probe is a cache miss, so a look-up is built to touch one cache
// line: a flat open-addressing table of 8-byte slots holds each key's hash beside the
// number of its entry, and the key's text is read only when the hashes match. The tables
// and entries live in dense memory (huge pages), so a probe costs no page-table walk.
// Entries are spread over many shards, each with its own table: a shard that grows rehashes
// only its own slots, without reading a text, so no single insert pays for the whole
// history. Copies share the shards until one copy changes one, which then copies that shard
// alone.
class MessagePositionIndex {
public:
    // A key with its hash, worked out once for any number of calls.
    class Key {
    public:
        explicit Key(QString text);
        const QString& text() const { return m_text; }

    private:
        friend class MessagePositionIndex;
        QString m_text;
        std::size_t m_hash;
    };

    void insert(const Key& key, MessagePosition position);
    void insert(const QString& key, MessagePosition position) { insert(Key(key), position); }
    void remove(const QString& key, MessagePosition position);
    // Each position once, in the order the positions were inserted.
    QList<MessagePosition> positions(const QString& key) const;
    bool contains(const Key& key) const;
    bool contains(const QString& key) const { return contains(Key(key)); }
    // Starts loading what a look-up or insert of the key will read, so that the misses of
    // several keys overlap instead of following one another.
    void prefetch(const Key& key) const;
    void clear();

private:
    struct Entry {
        QString key;
        MessagePosition position;
    };
    // `entry` is the entry's number plus one: a zeroed slot is free.
    struct Slot {
        quint32 hash = 0;
        quint32 entry = 0;
    };
    struct Shard {
        std::vector<Slot, memory::DenseAllocator<Slot>> table; // a power of two in size, at most half in use
        // Blocks of entries: growing never moves or copies the entries already held.
        std::deque<Entry, memory::DenseAllocator<Entry>> entries;
        std::vector<quint32> freeEntries; // entries removed, to be reused
        quint32 used = 0;
    };
    // A table that grows rehashes all its slots: with 256 shards, a conversation of
    // 100,000 messages grows a table of at most 1,024 slots at a time.
    static constexpr std::size_t shardCount = 256;

    static std::size_t shardNumber(const Key& key);
    // The slot holding the key, or the free slot where it would go.
    static std::size_t slotOf(const Shard& shard, const Key& key);
    static void grow(Shard& shard);
    static void freeSlot(Shard& shard, std::size_t slot);

    // Where a shard's table and its next entry lie, kept for prefetching.
    struct Layout {
        const Slot* table = nullptr;
        std::size_t mask = 0;
        const Entry* nextEntry = nullptr;
    };

    const Shard* shardFor(const Key& key) const;
    Shard& writableShardFor(const Key& key);
    void rememberLayout(const Key& key, const Shard& shard);

    std::array<std::shared_ptr<Shard>, shardCount> m_shards;
    std::array<Layout, shardCount> m_layouts;
    QHash<QString, QList<MessagePosition>> m_further;
};

} // namespace zav
