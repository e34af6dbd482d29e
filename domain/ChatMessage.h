#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/DeliveryState.h"
#include "domain/OutOfLineOptional.h"
#include "domain/SharedContactCard.h"
#include "platform/core/Date.h"

#include <QList>
#include <QString>

#include <optional>

namespace zav {

// One message of a conversation, identified by its client-side id.
struct ChatMessage {
    QString id;                      // chosen by the client that wrote it
    std::optional<QString> serverID; // absent until the server accepted it
    quint64 peerUIN = 0;             // recipient of an outgoing, sender of an incoming message
    bool outgoing = false;
    QString text; // may be empty when cards or an attachment are present
    Date timestamp;
    DeliveryState delivery = DeliveryState::queued;
    QList<SharedContactCard> sharedContacts;
    OutOfLineOptional<AttachmentDescriptor> attachment; // rare and large: kept out of line

    friend bool operator==(const ChatMessage& a, const ChatMessage& b);
};

} // namespace zav
