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
    // A table that grows rehashes all its entries, each key hashed again from its text: with
    // 256 tables, a conversation of 100,000 messages grows a table of at most 256 entries
    // at a time (64 tables made single messages wait 0.3 to 0.7 ms).
    static constexpr std::size_t shardCount = 256;

    QHash<QString, MessagePosition>& shardOf(const QString& key);
    const QHash<QString, MessagePosition>& shardOf(const QString& key) const;

    std::array<QHash<QString, MessagePosition>, shardCount> m_first;
    QHash<QString, QList<MessagePosition>> m_further;
};

} // namespace zav
