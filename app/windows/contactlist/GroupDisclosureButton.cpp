/*
 * Paints a group header from a title, a finished count text and the expanded flag, which stay
 * fixed after construction. Drawing works in coordinates relative to the row and lays out from
 * both ends: the box at the left, the count at the right, then the title in the space between and
 * a rule over what the title leaves. In a narrow row the count therefore keeps its place longest,
 * while the rule and the title give way.
 */
#include "app/windows/contactlist/GroupDisclosureButton.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/contactlist/ContactRowPresentation.h"
#include "app/windows/contactlist/PixelOutline.h"
#include "platform/graphics/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

constexpr qreal headerFontSize = 9.33;

// Draws text in rect, cut with an ellipsis at the tail when it does not fit.
void drawTruncated(QPainter& painter, const QRectF& rect, const QString& text)
{
    // Callers clamp negative widths to zero, so a text without room is skipped here instead of
    // being drawn as a lone ellipsis.
    if (rect.width() <= 0)
        return;
    const QFontMetricsF metrics(painter.font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

} // namespace

// The title is used twice and so is not moved, since arguments may be evaluated in either order.
// Default appearance settings suffice, as the count does not depend on them.
GroupDisclosureButton::GroupDisclosureButton(QString title, const QList<Contact>& contacts, bool expanded)
    : GroupDisclosureButton(title, ContactRowPresentation::of(ContactRow::group(title, contacts), {}).countText(),
                            expanded)
{
}

GroupDisclosureButton::GroupDisclosureButton(QString title, QString countText, bool expanded)
    : m_title(std::move(title))
    , m_countText(std::move(countText))
    , m_expanded(expanded)
{
}

const DynamicColor& GroupDisclosureButton::headerColor()
{
    static const DynamicColor color(QColor(109, 109, 109), QColor(190, 190, 190), &ClassicTheme::dynamicColor);
    return color;
}

const QFont& GroupDisclosureButton::font()
{
    static const QFont font = Fonts::named(QStringLiteral("Arial"), headerFontSize)
                                  .value_or(Fonts::system(headerFontSize));
    return font;
}

void GroupDisclosureButton::draw(QPainter& painter, const QRectF& bounds) const
{
    painter.save();
    painter.translate(bounds.topLeft());
    const QColor color = headerColor();
    const qreal width = bounds.width();

    // Whole-pixel rows keep the one-pixel strokes sharp: a height of 17 gives midY 8, a box from 4
    // to 12 and the minus on row 8.
    const qreal midY = std::floor(bounds.height() / 2);
    const QRectF box(3, midY - 4, 8, 8);
    drawPixelOutline(painter, box, color);
    painter.fillRect(QRectF(box.left() + 2, midY, 4, 1), color);
    if (!m_expanded)
        painter.fillRect(QRectF(box.center().x(), box.top() + 2, 1, 4), color);

    painter.setFont(font());
    painter.setPen(color);
    const QFontMetricsF metrics(font());
    const qreal countWidth = metrics.horizontalAdvance(m_countText);
    const qreal textHeight = metrics.height();
    const qreal right = width - 2;
    // Rounding the width up keeps the count from being elided. With width 200 and a count 24.3
    // wide, right is 198 and countX 173; in a narrow row countX stops 2 pixels past the box.
    const qreal countX = std::max(right - std::ceil(countWidth), box.right() + 2);
    const qreal y = std::floor(midY - textHeight / 2);
    const qreal h = std::ceil(textHeight);
    drawTruncated(painter, QRectF(countX, y, std::max<qreal>(0, right - countX), h), m_countText);

    const qreal x = box.right() + 4;
    const qreal end = countX - 6;
    drawTruncated(painter, QRectF(x, y, std::max<qreal>(0, end - x), h), m_title);

    // Measured from the full title, so a title that had to be cut puts start beyond end and no
    // rule is drawn.
    const qreal start = x + std::ceil(metrics.horizontalAdvance(m_title)) + 5;
    if (end > start)
        painter.fillRect(QRectF(start, midY, end - start, 1), color);
    painter.restore();
}

} // namespace zav
