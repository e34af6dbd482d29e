#pragma once

#include "domain/ChatMessage.h"

#include <QList>
#include <QString>

namespace zav {

// What one rendering of an archived conversation shows. Built from values only, so it can
// be made on a worker thread: a long conversation's text is never built on the main thread.
struct ArchiveTranscriptRequest {
    QList<ChatMessage> messages; // oldest first
    QString peerName;            // names the sender of incoming messages
    QString ownerName;           // names the sender of outgoing messages
    QString query;               // already trimmed; empty shows every message
};

struct ArchiveTranscript {
    QString text; // one line per shown message, joined by line feeds
    qsizetype shownCount = 0;
};

// "[HH:mm] sender: body", and for an outgoing message two spaces and its delivery state in
// brackets. The time is the user's local time; a message without text reads "[shared contacts]".
QString archiveLine(const ChatMessage& message, const QString& peerName, const QString& ownerName);

// The lines of the messages whose text contains the query, ignoring letter case.
ArchiveTranscript buildArchiveTranscript(const ArchiveTranscriptRequest& request);

} // namespace zav
