#pragma once

#include <QtGlobal>

namespace zav {

// Where one message sits: its conversation and its index in that conversation's list.
struct MessagePosition {
    quint64 peerUIN = 0;
    qsizetype index = 0;
    friend bool operator==(const MessagePosition&, const MessagePosition&) = default;
};

} // namespace zav
