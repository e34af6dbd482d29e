#pragma once

#include "domain/ChatMessage.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextFormat>

#include <optional>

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

// Writes message blocks in one style. The formats are made once for all the messages:
// a text document looks every inserted format up among the ones it holds, and a format
// made anew for each message is hashed and compared property by property each time.
class MessageBlockWriter {
public:
    explicit MessageBlockWriter(const TranscriptStyle& style);

    // Appends one message block (header, optional text, optional attachment link, line
    // end) at the cursor, which stands in the empty block at the end of the text. The
    // message's own text is inserted as plain characters: nothing a peer writes is ever
    // read as markup.
    void append(QTextCursor& cursor, const ChatMessage& message);

private:
    struct Side {
        QString sender;
        QTextCharFormat header;
        QTextCharFormat regular;
        QTextCharFormat link; // without its target
    };

    const QString& time(const Date& timestamp);

    QTextBlockFormat m_paragraph;
    Side m_incoming;
    Side m_outgoing;
    // The last time written, for every instant of the same UTC second: zone offsets and
    // their changes fall on whole seconds, so the second fixes the local minute.
    std::optional<qint64> m_timeSecond;
    QString m_timeText;
};

} // namespace zav
