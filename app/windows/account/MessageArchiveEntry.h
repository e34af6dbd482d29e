#pragma once

#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryConversationSummary.h"

#include <QList>
#include <QString>

#include <utility>

namespace zav {

// One conversation as the archive list hands it over: its summary and its messages.
using ArchiveConversation = std::pair<HistoryConversationSummary, QList<ChatMessage>>;

// One conversation of the message archive window: the summary, the name shown for the
// peer and the messages, oldest first.
struct MessageArchiveEntry {
    HistoryConversationSummary summary;
    QString displayName;
    QList<ChatMessage> messages;

    friend bool operator==(const MessageArchiveEntry&, const MessageArchiveEntry&) = default;
};

} // namespace zav
