#pragma once

#include "domain/MessagePosition.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>

namespace zav {

// Message positions by a text key (a message id or a server id), keys compared as given.
//
// Almost every key names one message, so a key takes one hash entry and no list of its
// own; the rare keys held by several messages keep their further positions aside. The
// entries are spread over many small tables: a table that grows rehashes only its own
// share, so no single insert pays for the whole history.
class MessagePositionIndex {
public:
    void insert(const QString& key, MessagePosition position);
    void remove(const QString& key, MessagePosition position);
    // Each position once, in the order the positions were inserted.
    QList<MessagePosition> positions(const QString& key) const;
    bool contains(const QString& key) const;
    void clear();

private:
    // A key with its hash, worked out once per call. An entry keeps the hash beside the
    // text, so a probe compares hashes and reads another key's text only when they match,
    // and a growing table rehashes without reading any text: in a large history each text
    // read is a cache miss.
    struct Key {
        QString text;
        std::size_t hash = 0;

        friend bool operator==(const Key& a, const Key& b) { return a.hash == b.hash && a.text == b.text; }
        friend std::size_t qHash(const Key& key, std::size_t seed) noexcept { return key.hash ^ seed; }
    };
    using Table = QHash<Key, MessagePosition>;

    // A table that grows rehashes all its entries: with 256 tables, a conversation of
    // 100,000 messages grows a table of at most 256 entries at a time (64 tables made
    // single messages wait 0.3 to 0.7 ms).
    static constexpr std::size_t shardCount = 256;

    static Key keyOf(const QString& text);
    Table& shardOf(const Key& key);
    const Table& shardOf(const Key& key) const;

    std::array<Table, shardCount> m_first;
    QHash<QString, QList<MessagePosition>> m_further;
};

} // namespace zav
