#pragma once

#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryConversationSummary.h"

#include <QList>
#include <QString>

namespace zav {

// One conversation of the local message archive: its summary, the name the archive window
// shows for the peer, and its messages, oldest first. The store reads the summaries and
// messages and leaves the name empty; the window names each peer from the contacts.
struct MessageArchiveEntry {
    HistoryConversationSummary summary;
    QString displayName;
    QList<ChatMessage> messages;

    friend bool operator==(const MessageArchiveEntry&, const MessageArchiveEntry&) = default;
};

} // namespace zav
