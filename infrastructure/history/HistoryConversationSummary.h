#pragma once

#include "platform/core/Date.h"

#include <QtGlobal>

namespace zav {

// One conversation of the message archive: its peer, how many messages it holds and the
// time of its newest one.
struct HistoryConversationSummary {
    quint64 peerUIN = 0;
    qint64 messageCount = 0;
    Date lastMessageAt;

    friend bool operator==(const HistoryConversationSummary&,
                           const HistoryConversationSummary&) = default;
};

} // namespace zav
