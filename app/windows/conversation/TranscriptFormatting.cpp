#include "app/windows/conversation/TranscriptFormatting.h"

#include "domain/DeliveryState.h"

#include <QLocale>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

namespace zav {

QString attachmentLinkKey(const ChatMessage& message)
{
    if (message.attachment && !message.attachment->id.isEmpty())
        return message.attachment->id;
    return message.id;
}

QString attachmentKindLabel(const AttachmentDescriptor& attachment)
{
    switch (attachment.kind) {
    case AttachmentKind::file:
        return QStringLiteral("Document");
    case AttachmentKind::image:
        return QStringLiteral("Image");
    case AttachmentKind::voice:
        break;
    }
    const quint32 minutes = attachment.durationMilliseconds / 60000;
    const quint32 seconds = attachment.durationMilliseconds / 1000 % 60;
    return QStringLiteral("Voice %1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString attachmentLine(const AttachmentDescriptor& attachment)
{
    const QString state = attachment.unavailable ? QStringLiteral(" — unavailable") : QStringLiteral(" — open/save");
    return QLatin1Char('[') + attachmentKindLabel(attachment) + QStringLiteral("] ") + attachment.filename + state;
}

QString transcriptTime(const Date& timestamp)
{
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix.toString(timestamp.toDateTime().toLocalTime(), QStringLiteral("h:mm AP"));
}

bool transcriptShows(const ChatMessage& message, const QString& trimmedQuery)
{
    if (trimmedQuery.isEmpty() || message.text.contains(trimmedQuery, Qt::CaseInsensitive))
        return true;
    return message.attachment && message.attachment->filename.contains(trimmedQuery, Qt::CaseInsensitive);
}

namespace {

QTextBlockFormat messageParagraph()
{
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(10);
    paragraph.setTextIndent(0);
    paragraph.setRightMargin(10);
    // Adjacent margins collapse in a text document; a spacing of 10 before each paragraph
    // keeps paragraphs as far apart as 5 after one and 5 before the next would.
    paragraph.setTopMargin(10);
    paragraph.setBottomMargin(5);
    return paragraph;
}

QTextCharFormat characters(const QFont& font, const QColor& colour)
{
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

} // namespace

void appendMessageBlock(QTextCursor& cursor, const ChatMessage& message, const TranscriptStyle& style)
{
    const QTextBlockFormat paragraph = messageParagraph();
    const QColor textColour = message.outgoing ? style.outgoingText : style.incomingText;
    const QString sender = message.outgoing ? style.ownerName : style.peerLabel;
    const QTextCharFormat regular = characters(style.regularFont, textColour);

    cursor.setBlockFormat(paragraph);
    cursor.insertText(sender + QStringLiteral("  ") + transcriptTime(message.timestamp),
                      characters(style.boldFont, textColour));
    if (message.outgoing)
        cursor.insertText(QStringLiteral("   ") + displayName(message.delivery), regular);
    cursor.insertText(QString(QChar::LineSeparator), regular);

    // Line feeds in the text start new paragraphs, which inherit the message's style;
    // characters that would open frames or tables become plain paragraph breaks too.
    if (!message.text.isEmpty())
        cursor.insertText(message.text, regular);

    if (message.attachment) {
        QTextCharFormat link = regular;
        link.setAnchor(true);
        link.setAnchorHref(attachmentLinkPrefix + attachmentLinkKey(message));
        link.setFontUnderline(true);
        cursor.insertText(attachmentLine(*message.attachment), link);
    }
    cursor.insertBlock(paragraph, regular);
}

} // namespace zav
