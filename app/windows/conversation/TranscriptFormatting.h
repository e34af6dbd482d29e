#pragma once

#include "domain/ChatMessage.h"

#include <QColor>
#include <QFont>
#include <QString>

class QTextCursor;

namespace zav {

// What every message block of one transcript shares.
struct TranscriptStyle {
    QString ownerName;  // sender of outgoing messages
    QString peerLabel;  // sender of incoming messages
    QFont regularFont;
    QFont boldFont;
    QColor incomingText;
    QColor outgoingText;
    QColor incomingBackground;
    QColor outgoingBackground;
};

inline const QString attachmentLinkPrefix = QStringLiteral("zav2-attachment:");

// The key under which a message's attachment link is found: the attachment's id once
// the server has given one, else the message's own id.
QString attachmentLinkKey(const ChatMessage& message);

// "Document", "Image" or "Voice m:ss".
QString attachmentKindLabel(const AttachmentDescriptor& attachment);

// "[Image] photo.png — open/save", or "… — unavailable".
QString attachmentLine(const AttachmentDescriptor& attachment);

// "h:mm AM" in the local time zone, whatever the user's locale.
QString transcriptTime(const Date& timestamp);

// A message is shown when the trimmed query is empty, or its text or its attachment's
// file name contains the query, ignoring case.
bool transcriptShows(const ChatMessage& message, const QString& trimmedQuery);

// Appends one message block (header, optional text, optional attachment link, line
// end) at the cursor. The message's own text is inserted as plain characters: nothing
// a peer writes is ever read as markup.
void appendMessageBlock(QTextCursor& cursor, const ChatMessage& message, const TranscriptStyle& style);

} // namespace zav
