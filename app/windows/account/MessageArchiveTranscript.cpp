/*
 * Turns archived messages into plain text: those whose text passes the query are formatted one by
 * one and joined in the order they came. Nothing is kept between calls and only the arguments are
 * read, so the caller decides the order of the messages and trims the query.
 */
#include "app/windows/account/MessageArchiveTranscript.h"

namespace zav {
namespace {

QString deliverySuffix(DeliveryState delivery)
{
    switch (delivery) {
    case DeliveryState::queued: return QStringLiteral("  [sending]");
    case DeliveryState::serverAccepted: return QStringLiteral("  [sent]");
    case DeliveryState::recipientDelivered: return QStringLiteral("  [delivered]");
    case DeliveryState::permanentlyFailed: return QStringLiteral("  [failed]");
    }
    // Reached only by a value outside the four states, which adds no suffix.
    return QString();
}

bool matches(const ChatMessage& message, const QString& query)
{
    return query.isEmpty() || message.text.contains(query, Qt::CaseInsensitive);
}

} // namespace

QString archiveLine(const ChatMessage& message, const QString& peerName, const QString& ownerName)
{
    const QString time = message.timestamp.toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
    QString line = QLatin1Char('[') + time + QStringLiteral("] ") + (message.outgoing ? ownerName : peerName)
                   + QStringLiteral(": ") + (message.text.isEmpty() ? QStringLiteral("[shared contacts]") : message.text);
    if (message.outgoing)
        line += deliverySuffix(message.delivery);
    return line;
}

ArchiveTranscript buildArchiveTranscript(const ArchiveTranscriptRequest& request)
{
    ArchiveTranscript transcript;
    for (const ChatMessage& message : request.messages) {
        if (!matches(message, request.query))
            continue;
        // The separator goes before a line, not after it, so the text never ends with an empty
        // line: three shown messages give two line feeds.
        if (transcript.shownCount > 0)
            transcript.text += QLatin1Char('\n');
        transcript.text += archiveLine(message, request.peerName, request.ownerName);
        ++transcript.shownCount;
    }
    return transcript;
}

} // namespace zav
