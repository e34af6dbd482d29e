#include "domain/MessagePositionIndex.h"

namespace zav {

namespace {

// A fixed seed: the shard only spreads the load; each table hashes with its own seed.
std::size_t shardNumber(const QString& key, std::size_t shardCount)
{
    return qHash(key, std::size_t(0x9e3779b97f4a7c15ULL)) % shardCount;
}

} // namespace

QHash<QString, MessagePosition>& MessagePositionIndex::shardOf(const QString& key)
{
    return m_first[shardNumber(key, shardCount)];
}

const QHash<QString, MessagePosition>& MessagePositionIndex::shardOf(const QString& key) const
{
    return m_first[shardNumber(key, shardCount)];
}

void MessagePositionIndex::insert(const QString& key, MessagePosition position)
{
    QHash<QString, MessagePosition>& shard = shardOf(key);
    const auto it = shard.constFind(key);
    if (it == shard.constEnd())
        shard.insert(key, position);
    else
        m_further[key].append(position);
}

void MessagePositionIndex::remove(const QString& key, MessagePosition position)
{
    QHash<QString, MessagePosition>& shard = shardOf(key);
    const auto first = shard.find(key);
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
    const QHash<QString, MessagePosition>& shard = shardOf(key);
    const auto first = shard.constFind(key);
    if (first == shard.constEnd())
        return {};
    QList<MessagePosition> found{*first};
    if (!m_further.isEmpty())
        found.append(m_further.value(key));
    return found;
}

bool MessagePositionIndex::contains(const QString& key) const
{
    return shardOf(key).contains(key);
}

void MessagePositionIndex::clear()
{
    for (auto& shard : m_first)
        shard.clear();
    m_further.clear();
}

} // namespace zav
