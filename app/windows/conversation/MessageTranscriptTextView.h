#pragma once

#include <QColor>
#include <QPointer>
#include <QTextEdit>

#include <vector>

#include <QMenu>

namespace zav {

// The read-only transcript: rich text of message blocks, each painted over a coloured
// card with an accent bar at its left edge. Link clicks are reported, never followed.
class MessageTranscriptTextView : public QTextEdit {
    Q_OBJECT

public:
    struct Card {
        int location = 0; // the message's block in the text, in UTF-16 units
        int length = 0;
        QColor background;
        QColor accent;
        friend bool operator==(const Card&, const Card&) = default;
    };

    explicit MessageTranscriptTextView(QWidget* parent = nullptr);

    const std::vector<Card>& cards() const { return m_cards; }
    void setCards(std::vector<Card> cards);
    void appendCard(const Card& card);
    void removeCardsFrom(std::size_t index);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);

    // Shown on a right click in place of the standard editing menu.
    void setSafetyMenu(QMenu* menu) { m_safetyMenu = menu; }

    // The card's rectangle in document coordinates; empty when the text no longer
    // holds the card's characters.
    QRectF cardRect(const Card& card) const;

    // Whether the reader follows the end: true after scrollToEnd() and whenever the reader
    // scrolls to the end, false once they scroll away from it. While it holds, the view
    // stays at the end as the text's height settles, which happens after the text changed:
    // when its layout finishes, a scroll bar comes or goes, or the view is resized.
    bool isScrolledToEnd() const { return m_followingEnd; }
    void scrollToEnd();

signals:
    void linkActivated(const QString& href);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::size_t firstCardReaching(qreal documentY) const;

    std::vector<Card> m_cards;
    QColor m_background;
    QPointer<QMenu> m_safetyMenu;
    QString m_pressedAnchor;
    bool m_followingEnd = true;
};

} // namespace zav
