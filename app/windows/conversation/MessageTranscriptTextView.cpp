#include "app/windows/conversation/MessageTranscriptTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace zav {

MessageTranscriptTextView::MessageTranscriptTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_background(palette().color(QPalette::Base))
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    document()->setDocumentMargin(2);
    // The background and the cards are painted by this view, under the text.
    viewport()->setAutoFillBackground(false);

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_followingEnd = value >= bar->maximum(); });
    // The range is announced first, then the value kept within it: a reader at the end is
    // taken along before the old value could count as a place above the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followingEnd)
            bar->setValue(maximum);
    });
}

void MessageTranscriptTextView::setCards(std::vector<Card> cards)
{
    m_cards = std::move(cards);
    viewport()->update();
}

void MessageTranscriptTextView::appendCard(const Card& card)
{
    m_cards.push_back(card);
    viewport()->update();
}

void MessageTranscriptTextView::removeCardsFrom(std::size_t index)
{
    if (index < m_cards.size())
        m_cards.erase(m_cards.begin() + static_cast<std::ptrdiff_t>(index), m_cards.end());
    viewport()->update();
}

void MessageTranscriptTextView::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    viewport()->update();
}

QRectF MessageTranscriptTextView::cardRect(const Card& card) const
{
    const QTextDocument* text = document();
    if (card.length <= 0 || text->characterCount() < card.location + card.length)
        return {};
    const QTextBlock first = text->findBlock(card.location);
    const QTextBlock last = text->findBlock(card.location + card.length - 1);
    if (!first.isValid() || !last.isValid() || !first.layout() || !last.layout())
        return {};
    // Make sure both blocks have been laid out before reading their lines.
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    layout->blockBoundingRect(first);
    layout->blockBoundingRect(last);
    const qreal top = first.layout()->position().y() + first.layout()->boundingRect().top();
    const qreal bottom = last.layout()->position().y() + last.layout()->boundingRect().bottom();
    return QRectF(0, top, 0, bottom - top);
}

std::size_t MessageTranscriptTextView::firstCardReaching(qreal documentY) const
{
    // Cards follow one another down the text, so their rectangles are ordered.
    const auto found = std::partition_point(m_cards.begin(), m_cards.end(), [&](const Card& card) {
        const QRectF rect = cardRect(card);
        return rect.isNull() || rect.bottom() + 3 < documentY;
    });
    return static_cast<std::size_t>(found - m_cards.begin());
}

void MessageTranscriptTextView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        const QRect dirty = event->rect();
        painter.fillRect(dirty, m_background);

        const qreal scrollY = verticalScrollBar()->value();
        const qreal width = std::max<qreal>(viewport()->width() - 4, 1);
        for (std::size_t i = firstCardReaching(dirty.top() + scrollY); i < m_cards.size(); ++i) {
            const Card& card = m_cards[i];
            const QRectF glyphs = cardRect(card);
            if (glyphs.isNull())
                continue;
            const QRectF rect(2, glyphs.top() - scrollY - 3, width, glyphs.height() + 6);
            if (rect.top() > dirty.bottom())
                break;
            if (!rect.intersects(dirty))
                continue;
            painter.fillRect(rect, card.background);
            painter.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), card.accent);
        }
    }
    QTextEdit::paintEvent(event);
}

void MessageTranscriptTextView::mousePressEvent(QMouseEvent* event)
{
    m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position().toPoint()) : QString();
    QTextEdit::mousePressEvent(event);
}

void MessageTranscriptTextView::mouseReleaseEvent(QMouseEvent* event)
{
    const QString pressed = std::exchange(m_pressedAnchor, QString());
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && pressed == anchorAt(event->position().toPoint()))
        emit linkActivated(pressed);
}

void MessageTranscriptTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_safetyMenu)
        m_safetyMenu->popup(event->globalPos());
    event->accept();
}

void MessageTranscriptTextView::scrollToEnd()
{
    // Lay the text out to its end first, so that the scroll range covers as much of it as
    // is known now; the rest follows while the reader follows the end.
    document()->documentLayout()->blockBoundingRect(document()->lastBlock());
    m_followingEnd = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace zav

#include "moc_MessageTranscriptTextView.cpp"
