#include "domain/MessagePositionIndex.h"

#include <QHashFunctions>

#include <limits>

namespace zav {

static_assert(std::numeric_limits<std::size_t>::digits == 64);

// Hashed with the process's random seed, as a plain QHash would be, so ids a peer chooses
// cannot be made to collide. The table picks its bucket from the low bits, the shard comes
// from high bits: the keys of one shard still spread over all its buckets.
MessagePositionIndex::Key MessagePositionIndex::keyOf(const QString& text)
{
    return Key{text, qHash(text, QHashSeed::globalSeed())};
}

MessagePositionIndex::Table& MessagePositionIndex::shardOf(const Key& key)
{
    return m_first[(key.hash >> 40) % shardCount];
}

const MessagePositionIndex::Table& MessagePositionIndex::shardOf(const Key& key) const
{
    return m_first[(key.hash >> 40) % shardCount];
}

void MessagePositionIndex::insert(const QString& key, MessagePosition position)
{
    const Key hashed = keyOf(key);
    Table& shard = shardOf(hashed);
    // One probe finds the key or makes its entry.
    const qsizetype before = shard.size();
    MessagePosition& first = shard[hashed];
    if (shard.size() != before)
        first = position;
    else
        m_further[key].append(position);
}

void MessagePositionIndex::remove(const QString& key, MessagePosition position)
{
    const Key hashed = keyOf(key);
    Table& shard = shardOf(hashed);
    const auto first = shard.find(hashed);
    if (first == shard.end())
        return;
    const auto further = m_further.find(key);
    if (*first == position) {
        if (further == m_further.end()) {
            shard.erase(first);
            return;
        }
        *first = further->takeFirst();
    } else if (further != m_further.end()) {
        further->removeOne(position);
    }
    if (further != m_further.end() && further->isEmpty())
        m_further.erase(further);
}

QList<MessagePosition> MessagePositionIndex::positions(const QString& key) const
{
    const Key hashed = keyOf(key);
    const Table& shard = shardOf(hashed);
    const auto first = shard.constFind(hashed);
    if (first == shard.constEnd())
        return {};
    QList<MessagePosition> found{*first};
    if (!m_further.isEmpty())
        found.append(m_further.value(key));
    return found;
}

bool MessagePositionIndex::contains(const QString& key) const
{
    const Key hashed = keyOf(key);
    return shardOf(hashed).contains(hashed);
}

void MessagePositionIndex::clear()
{
    for (auto& shard : m_first)
        shard.clear();
    m_further.clear();
}

} // namespace zav
