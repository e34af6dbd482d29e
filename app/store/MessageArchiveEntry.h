#pragma once

#include "domain/ChatMessage.h"
#include "infrastructure/history/HistoryConversationSummary.h"

#include <QList>

namespace zav {

// One conversation of the local message archive: its summary and its messages, oldest first.
struct MessageArchiveEntry {
    HistoryConversationSummary summary;
    QList<ChatMessage> messages;

    friend bool operator==(const MessageArchiveEntry&, const MessageArchiveEntry&) = default;
};

} // namespace zav
