/*
 * Builders for chat messages with fixed values, so that a test spells out only what matters to it.
 * transcriptMessage makes a text message for one constant peer on one constant day, and
 * withAttachment takes a message by value and returns it with an attachment set, so calls nest and
 * the caller's own message stays unchanged.
 */
#pragma once

#include "domain/ChatMessage.h"

#include <QDateTime>


namespace zav::test {

// A message at a local wall-clock time of 2026-03-14.
inline ChatMessage transcriptMessage(const QString& id, bool outgoing, const QString& text, int hour = 9,
                                     int minute = 30, DeliveryState delivery = DeliveryState::serverAccepted)
{
    ChatMessage message;
    message.id = id;
    // Derived from the id, so "a" gives "server-a" and different ids get different server ids.
    message.serverID = QStringLiteral("server-") + id;
    message.peerUIN = 200001;
    message.outgoing = outgoing;
    message.text = text;
    message.timestamp = Date::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(hour, minute)));
    message.delivery = delivery;
    return message;
}

inline ChatMessage withAttachment(ChatMessage message, AttachmentKind kind, const QString& filename,
                                  const QString& attachmentID, quint32 durationMilliseconds = 0,
                                  bool unavailable = false)
{
    AttachmentDescriptor attachment;
    attachment.id = attachmentID;
    attachment.kind = kind;
    attachment.filename = filename;
    attachment.durationMilliseconds = durationMilliseconds;
    attachment.unavailable = unavailable;
    message.attachment = attachment;
    return message;
}

} // namespace zav::test
