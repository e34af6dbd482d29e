#include "domain/MessagePositionIndex.h"

#include <QHashFunctions>

#include <limits>

namespace zav {

static_assert(std::numeric_limits<std::size_t>::digits == 64);

namespace {

constexpr std::size_t firstTableSize = 8;

} // namespace

// Hashed with the process's random seed, as a plain QHash would be, so ids a peer chooses
// cannot be made to collide. A slot keeps the low 32 bits, which also pick its place in the
// table; the shard comes from high bits, so the keys of one shard still spread over all its
// slots.
MessagePositionIndex::Key::Key(QString text)
    : m_text(std::move(text))
    , m_hash(qHash(m_text, QHashSeed::globalSeed()))
{
}

std::size_t MessagePositionIndex::shardNumber(const Key& key)
{
    return (key.m_hash >> 40) % shardCount;
}

std::size_t MessagePositionIndex::slotOf(const Shard& shard, const Key& key)
{
    const quint32 hash = quint32(key.m_hash);
    const std::size_t mask = shard.table.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& candidate = shard.table[slot];
        if (candidate.entry == 0)
            return slot;
        if (candidate.hash == hash && shard.entries[candidate.entry - 1].key == key.m_text)
            return slot;
    }
}

// Doubles the table, placing each slot again from the hash it keeps.
void MessagePositionIndex::grow(Shard& shard)
{
    decltype(shard.table) old(std::max(shard.table.size() * 2, firstTableSize));
    old.swap(shard.table);
    const std::size_t mask = shard.table.size() - 1;
    for (const Slot& moving : old) {
        if (moving.entry == 0)
            continue;
        std::size_t slot = moving.hash & mask;
        while (shard.table[slot].entry != 0)
            slot = (slot + 1) & mask;
        shard.table[slot] = moving;
    }
}

// Empties a slot and moves later slots of its run back, so every key stays reachable from
// its own place without markers for removed keys.
void MessagePositionIndex::freeSlot(Shard& shard, std::size_t slot)
{
    const std::size_t mask = shard.table.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; shard.table[next].entry != 0; next = (next + 1) & mask) {
        const std::size_t home = shard.table[next].hash & mask;
        // The slot may move into the hole only if its home is not between the hole and it.
        const bool homeAfterHole = ((next - home) & mask) < ((next - hole) & mask);
        if (homeAfterHole)
            continue;
        shard.table[hole] = shard.table[next];
        hole = next;
    }
    shard.table[hole] = Slot{};
}

const MessagePositionIndex::Shard* MessagePositionIndex::shardFor(const Key& key) const
{
    return m_shards[shardNumber(key)].get();
}

MessagePositionIndex::Shard& MessagePositionIndex::writableShardFor(const Key& key)
{
    // The shard itself lies in dense memory too: each probe starts by reading it.
    std::shared_ptr<Shard>& shard = m_shards[shardNumber(key)];
    if (!shard)
        shard = std::allocate_shared<Shard>(memory::DenseAllocator<Shard>());
    else if (shard.use_count() > 1)
        shard = std::allocate_shared<Shard>(memory::DenseAllocator<Shard>(), *shard);
    return *shard;
}

void MessagePositionIndex::insert(const Key& hashed, MessagePosition position)
{
    Shard& shard = writableShardFor(hashed);
    if ((shard.used + 1) * 2 > shard.table.size())
        grow(shard);
    const std::size_t slot = slotOf(shard, hashed);
    if (shard.table[slot].entry != 0) {
        m_further[hashed.m_text].append(position);
        rememberLayout(hashed, shard);
        return;
    }
    quint32 entry;
    if (!shard.freeEntries.empty()) {
        entry = shard.freeEntries.back();
        shard.freeEntries.pop_back();
        shard.entries[entry] = Entry{hashed.m_text, position};
    } else {
        entry = quint32(shard.entries.size());
        shard.entries.push_back(Entry{hashed.m_text, position});
    }
    shard.table[slot] = Slot{quint32(hashed.m_hash), entry + 1};
    ++shard.used;
    rememberLayout(hashed, shard);
}

void MessagePositionIndex::remove(const QString& key, MessagePosition position)
{
    const Key hashed(key);
    const Shard* found = shardFor(hashed);
    if (!found || found->used == 0 || found->table[slotOf(*found, hashed)].entry == 0)
        return;
    Shard& shard = writableShardFor(hashed);
    const std::size_t slot = slotOf(shard, hashed);
    const quint32 entry = shard.table[slot].entry - 1;
    MessagePosition& first = shard.entries[entry].position;
    const auto further = m_further.find(key);
    if (first == position) {
        if (further == m_further.end()) {
            shard.entries[entry] = Entry{};
            shard.freeEntries.push_back(entry);
            freeSlot(shard, slot);
            --shard.used;
            rememberLayout(hashed, shard);
            return;
        }
        first = further->takeFirst();
    } else if (further != m_further.end()) {
        further->removeOne(position);
    }
    if (further != m_further.end() && further->isEmpty())
        m_further.erase(further);
    rememberLayout(hashed, shard);
}

QList<MessagePosition> MessagePositionIndex::positions(const QString& key) const
{
    const Key hashed(key);
    const Shard* shard = shardFor(hashed);
    if (!shard || shard->used == 0)
        return {};
    const Slot& slot = shard->table[slotOf(*shard, hashed)];
    if (slot.entry == 0)
        return {};
    QList<MessagePosition> found{shard->entries[slot.entry - 1].position};
    if (!m_further.isEmpty())
        found.append(m_further.value(key));
    return found;
}

bool MessagePositionIndex::contains(const Key& key) const
{
    const Shard* shard = shardFor(key);
    return shard && shard->used != 0 && shard->table[slotOf(*shard, key)].entry != 0;
}

// Reading the shard to find its table would be a miss of its own before the table's: the
// addresses come from the layout remembered beside the shard pointers instead. A stale
// address is harmless, a prefetch never faults.
void MessagePositionIndex::prefetch(const Key& key) const
{
    const std::size_t number = shardNumber(key);
    const Layout& layout = m_layouts[number];
    if (!layout.table)
        return;
    __builtin_prefetch(m_shards[number].get());
    __builtin_prefetch(layout.table + (key.m_hash & layout.mask));
    __builtin_prefetch(layout.nextEntry, 1);
}

void MessagePositionIndex::rememberLayout(const Key& key, const Shard& shard)
{
    Layout& layout = m_layouts[shardNumber(key)];
    layout.table = shard.table.data();
    layout.mask = shard.table.size() - 1;
    layout.nextEntry = shard.entries.empty() ? nullptr : &shard.entries.back() + 1;
}

void MessagePositionIndex::clear()
{
    for (auto& shard : m_shards)
        shard.reset();
    m_layouts = {};
    m_further.clear();
}

} // namespace zav
