#pragma once

#include "platform/core/UnicodeText.h"
#include "protocol/codec/ProtocolEnums.h"

#include <QString>

namespace zav {

// What the client owes the server for a received message once it is stored: the kind of
// acknowledgement and the server's message id it names.
struct PersistedMessageAcknowledgement {
    ProtocolAckKind kind;
    QString messageID;

    friend bool operator==(const PersistedMessageAcknowledgement& a, const PersistedMessageAcknowledgement& b)
    {
        return a.kind == b.kind && unicode::canonicallyEqual(a.messageID, b.messageID);
    }
};

} // namespace zav
