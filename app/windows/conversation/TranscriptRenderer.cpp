#include "app/windows/conversation/TranscriptRenderer.h"

#include <QTextCursor>
#include <QTextDocument>

namespace zav {

namespace {

bool sameStyle(const TranscriptStyle& a, const TranscriptStyle& b)
{
    return a.ownerName == b.ownerName && a.peerLabel == b.peerLabel && a.regularFont == b.regularFont &&
           a.boldFont == b.boldFont && a.incomingText == b.incomingText && a.outgoingText == b.outgoingText &&
           a.incomingBackground == b.incomingBackground && a.outgoingBackground == b.outgoingBackground;
}

template <typename Text>
bool sameStorage(const Text& a, const Text& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// True when b is a plain copy of a: every text shares a's storage and every value is
// equal. The state's lists are copied on write, so the messages a change did not touch
// pass this test without reading a single character.
bool unchangedCopy(const ChatMessage& a, const ChatMessage& b)
{
    if (a.delivery != b.delivery || a.outgoing != b.outgoing || a.peerUIN != b.peerUIN ||
        !(a.timestamp == b.timestamp) || !sameStorage(a.id, b.id) || !sameStorage(a.text, b.text) ||
        a.serverID.has_value() != b.serverID.has_value() || (a.serverID && !sameStorage(*a.serverID, *b.serverID)) ||
        !sameStorage(a.sharedContacts, b.sharedContacts) || a.attachment.has_value() != b.attachment.has_value())
        return false;
    return !a.attachment || *a.attachment == *b.attachment;
}

// The index of the first message that differs, or the length of the shorter list.
// The lists share the chunks a change did not touch: when both lists hold the very same
// first message of a chunk, they hold that whole chunk, and it is passed over at once. So
// a new message costs a step per chunk, not per message, and only a chunk that a change
// copied is compared message by message.
qsizetype firstDifference(const MessageList& shown, const MessageList& messages)
{
    constexpr qsizetype chunk = MessageList::chunkCapacity;
    const qsizetype common = std::min(shown.size(), messages.size());
    qsizetype i = 0;
    while (i < common) {
        if (i % chunk == 0 && &shown.at(i) == &messages.at(i)) {
            i = std::min(i + chunk, common);
            continue;
        }
        const ChatMessage& before = shown.at(i);
        const ChatMessage& now = messages.at(i);
        if (&before != &now && !unchangedCopy(before, now) && !(before == now))
            return i;
        ++i;
    }
    return common;
}

} // namespace

TranscriptRenderer::TranscriptRenderer(MessageTranscriptTextView* view)
    : m_view(view)
{
}

std::optional<DeliveryState> TranscriptRenderer::lastDelivery() const
{
    return m_shown.empty() ? std::nullopt : m_shown.back().lastDelivery;
}

TranscriptRenderer::Outcome TranscriptRenderer::render(quint64 peerUIN, const MessageList& messages,
                                                       const TranscriptStyle& style, const QString& trimmedQuery)
{
    const bool sameConversation =
        m_hasRendered && m_peerUIN == peerUIN && m_query == trimmedQuery && sameStyle(m_style, style);
    if (!sameConversation) {
        m_hasRendered = true;
        m_peerUIN = peerUIN;
        m_style = style;
        m_writer.emplace(style);
        m_query = trimmedQuery;
        clear();
        m_source = messages;
        appendFrom(0);
        return Outcome::rebuilt;
    }

    const qsizetype changed = firstDifference(m_source, messages);
    if (changed == m_source.size() && changed == messages.size()) {
        m_source = messages; // equal content; keep the newest list for the next comparison
        return Outcome::unchanged;
    }
    truncate(changed);
    m_source = messages;
    appendFrom(changed);
    return Outcome::updatedInPlace;
}

void TranscriptRenderer::clear()
{
    m_view->document()->clear();
    m_view->setCards({});
    m_shown.clear();
    m_attachmentMessages.clear();
    m_cardsByKey.clear();
}

void TranscriptRenderer::truncate(qsizetype firstChangedSource)
{
    std::size_t keep = m_shown.size();
    while (keep > 0 && m_shown[keep - 1].sourceIndex >= firstChangedSource)
        --keep;
    if (keep == m_shown.size())
        return;

    for (std::size_t card = keep; card < m_shown.size(); ++card) {
        const ChatMessage& message = m_source.at(m_shown[card].sourceIndex);
        if (!message.attachment)
            continue;
        const QString key = attachmentLinkKey(message);
        QList<std::size_t>& cards = m_cardsByKey[key];
        while (!cards.isEmpty() && cards.last() >= keep)
            cards.removeLast();
        if (cards.isEmpty()) {
            m_cardsByKey.remove(key);
            m_attachmentMessages.remove(key);
        } else {
            m_attachmentMessages.insert(key, m_source.at(m_shown[cards.last()].sourceIndex));
        }
    }

    QTextCursor cursor(m_view->document());
    cursor.setPosition(m_view->cards()[keep].location);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_view->removeCardsFrom(keep);
    m_shown.resize(keep);
}

void TranscriptRenderer::appendFrom(qsizetype firstSource)
{
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (qsizetype i = firstSource; i < m_source.size(); ++i) {
        const ChatMessage& message = m_source.at(i);
        if (!transcriptShows(message, m_query))
            continue;
        const int start = cursor.position();
        m_writer->append(cursor, message);

        const bool outgoing = message.outgoing;
        MessageTranscriptTextView::Card card;
        card.location = start;
        card.length = cursor.position() - start;
        card.background = outgoing ? m_style.outgoingBackground : m_style.incomingBackground;
        card.accent = outgoing ? m_style.outgoingText : m_style.incomingText;
        m_view->appendCard(card);

        Shown shown;
        shown.sourceIndex = i;
        shown.lastDelivery = outgoing ? std::optional(message.delivery) : lastDelivery();
        m_shown.push_back(shown);

        if (message.attachment) {
            const QString key = attachmentLinkKey(message);
            m_cardsByKey[key].append(m_shown.size() - 1);
            m_attachmentMessages.insert(key, message);
        }
    }
    cursor.endEditBlock();
}

} // namespace zav
