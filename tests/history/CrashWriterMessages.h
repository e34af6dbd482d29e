#pragma once

#include "domain/ChatMessage.h"
#include "protocol/codec/ProtocolRecords.h"

#include <QString>

namespace zav::test {

inline constexpr quint64 crashWriterOwner = 100001;

// The message the crash writer merges as number `index`: mostly messages from peers, every
// fifth a copy of one of the owner's own, some with cards or an attachment, so the rows
// checked after a crash are not all alike.
inline ChatMessage crashWriterMessage(qint64 index)
{
    ChatMessage message;
    const QString number = QString::number(index);
    message.serverID = "srv-" + number;
    message.outgoing = index % 5 == 0;
    message.id = message.outgoing ? "local-" + number : *message.serverID;
    message.peerUIN = 200000 + quint64(index % 37);
    message.text = "message " + number + " " + QString("abcdefghij").repeated(int(index % 50));
    message.timestamp = Date::fromSecondsSince1970(static_cast<double>(1700000000000 + index) / 1000.0);
    message.delivery = message.outgoing ? DeliveryState::serverAccepted : DeliveryState::recipientDelivered;
    if (index % 7 == 0)
        message.sharedContacts = {{300000 + quint64(index % 1000), "Card " + number}};
    if (index % 11 == 0) {
        AttachmentDescriptor attachment;
        attachment.id = "att-" + number;
        attachment.kind = AttachmentKind::file;
        attachment.filename = "file-" + number + ".bin";
        attachment.mediaType = "application/octet-stream";
        attachment.byteLength = quint64(index);
        attachment.sha256 = QByteArray(32, char(index % 256));
        message.attachment = attachment;
    }
    return message;
}

// The same message as the server delivers it.
inline WireMessage crashWriterWireMessage(qint64 index)
{
    const ChatMessage message = crashWriterMessage(index);
    WireMessage wire;
    wire.messageID = *message.serverID;
    wire.clientMessageID = message.outgoing ? message.id : QString();
    wire.senderUIN = message.outgoing ? crashWriterOwner : message.peerUIN;
    wire.recipientUIN = message.outgoing ? message.peerUIN : crashWriterOwner;
    wire.text = message.text;
    wire.timestamp = message.timestamp;
    wire.sharedContacts = message.sharedContacts;
    wire.attachment = message.attachment;
    return wire;
}

} // namespace zav::test
