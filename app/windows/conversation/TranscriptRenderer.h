#pragma once

#include "app/windows/conversation/MessageTranscriptTextView.h"
#include "app/windows/conversation/TranscriptFormatting.h"
#include "domain/ChatMessage.h"
#include "domain/MessageList.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

namespace zav {

// Keeps the transcript view in step with one conversation. A new message at the end
// is appended and a changed message re-renders only from that message on, so the cost
// of a render follows what changed, not the length of the conversation; only a new
// peer, a new style or a new search query rebuilds the whole text.
class TranscriptRenderer {
public:
    enum class Outcome {
        unchanged,
        updatedInPlace, // same conversation, messages appended or re-rendered at the end
        rebuilt,
    };

    explicit TranscriptRenderer(MessageTranscriptTextView* view);

    Outcome render(quint64 peerUIN, const MessageList& messages, const TranscriptStyle& style,
                   const QString& trimmedQuery);

    // Attachment link key to the latest shown message that carries it.
    const QHash<QString, ChatMessage>& attachmentMessages() const { return m_attachmentMessages; }
    // The delivery state of the last shown outgoing message.
    std::optional<DeliveryState> lastDelivery() const;

private:
    struct Shown {
        qsizetype sourceIndex = 0;
        std::optional<DeliveryState> lastDelivery; // up to and including this message
    };

    void clear();
    void truncate(qsizetype firstChangedSource);
    void appendFrom(qsizetype firstSource);

    MessageTranscriptTextView* m_view;
    bool m_hasRendered = false;
    quint64 m_peerUIN = 0;
    TranscriptStyle m_style;
    std::optional<MessageBlockWriter> m_writer; // writes in m_style
    QString m_query;
    MessageList m_source; // the messages of the last render; shares the state's chunks
    std::vector<Shown> m_shown;  // one per card
    QHash<QString, ChatMessage> m_attachmentMessages;
    QHash<QString, QList<std::size_t>> m_cardsByKey; // ascending card indexes
};

} // namespace zav
