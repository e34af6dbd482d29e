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

qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

MessageBlockWriter::MessageBlockWriter(const TranscriptStyle& style)
    : m_paragraph(messageParagraph())
{
    const auto side = [&](const QString& sender, const QColor& colour) {
        Side result;
        result.sender = sender;
        result.header = characters(style.boldFont, colour);
        result.regular = characters(style.regularFont, colour);
        result.link = result.regular;
        result.link.setAnchor(true);
        result.link.setFontUnderline(true);
        return result;
    };
    m_incoming = side(style.peerLabel, style.incomingText);
    m_outgoing = side(style.ownerName, style.outgoingText);
}

const QString& MessageBlockWriter::time(const Date& timestamp)
{
    const qint64 second = floorDivide(timestamp.unixMilliseconds().value_or(0), 1000);
    if (m_timeSecond != second) {
        m_timeSecond = second;
        m_timeText = transcriptTime(timestamp);
    }
    return m_timeText;
}

void MessageBlockWriter::append(QTextCursor& cursor, const ChatMessage& message)
{
    const Side& side = message.outgoing ? m_outgoing : m_incoming;
    // The block after a message is made with the paragraph format; only the first block
    // of an empty text lacks it.
    if (cursor.atStart())
        cursor.setBlockFormat(m_paragraph);
    cursor.insertText(side.sender + QStringLiteral("  ") + time(message.timestamp), side.header);

    // Everything up to the attachment line shares the regular format, so it goes in as one
    // run. Line feeds in the text start new paragraphs, which inherit the message's style;
    // characters that would open frames or tables become plain paragraph breaks too.
    QString regular;
    if (message.outgoing)
        regular = QStringLiteral("   ") + displayName(message.delivery);
    regular += QChar::LineSeparator;
    regular += message.text;
    cursor.insertText(regular, side.regular);

    if (message.attachment) {
        QTextCharFormat link = side.link;
        link.setAnchorHref(attachmentLinkPrefix + attachmentLinkKey(message));
        cursor.insertText(attachmentLine(*message.attachment), link);
    }
    cursor.insertBlock(m_paragraph, side.regular);
}

} // namespace zav
