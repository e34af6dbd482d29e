/*
 * Draws and runs a checkbox or radio button with a title, on top of QAbstractButton. The base
 * class holds the checked flag, and m_mixed adds a third state that takes precedence over it in
 * checkState. Painting, the size hint and the focus ring share one layout, with the box at the
 * left and the title from 19 onwards.
 */
#include "app/theme/ClassicOptionButton.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/FocusRing.h"
#include "platform/graphics/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zav {

ClassicOptionButton::ClassicOptionButton(const QString& title, OptionStyle optionStyle, QWidget* parent)
    : QAbstractButton(parent)
    , m_optionStyle(optionStyle)
{
    setText(title);
    setFont(ClassicTheme::font());
    setCheckable(true);
    // Radio buttons of one parent form a group, as the platform's do.
    setAutoExclusive(optionStyle == OptionStyle::radio);
    setFocusPolicy(Qt::StrongFocus);
    // Any real change of the checked flag ends the mixed state, whether it comes from a click, the
    // radio group or code.
    connect(this, &QAbstractButton::toggled, this, [this] { m_mixed = false; });
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

Qt::CheckState ClassicOptionButton::checkState() const
{
    if (m_mixed)
        return Qt::PartiallyChecked;
    return isChecked() ? Qt::Checked : Qt::Unchecked;
}

void ClassicOptionButton::setCheckState(Qt::CheckState state)
{
    // The order matters: going from checked to mixed, setChecked(false) emits toggled, which
    // clears m_mixed, so the flag is set afterwards.
    setChecked(state == Qt::Checked);
    m_mixed = state == Qt::PartiallyChecked;
    // Needed because going from unchecked to mixed does not change the checked flag and so causes
    // no repaint by itself.
    update();
}

void ClassicOptionButton::nextCheckState()
{
    // A click on a mixed option turns it on.
    if (m_mixed) {
        m_mixed = false;
        setChecked(true);
        return;
    }
    QAbstractButton::nextCheckState();
}

bool ClassicOptionButton::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

QSize ClassicOptionButton::sizeHint() const
{
    const QFontMetricsF metrics(ClassicTheme::font());
    // Title column start, text width rounded up, and 2 to spare: a title 40.3 wide gives 19 + 41 +
    // 2 = 62.
    return QSize(19 + int(std::ceil(metrics.horizontalAdvance(text()))) + 2, 18);
}

QRectF ClassicOptionButton::boxRect() const
{
    // The half pixel keeps the one-wide outline sharp. At height 18, floor(2.5) + 0.5 puts the top
    // at 2.5 and the bottom at 15.5.
    return QRectF(0.5, std::floor((height() - 13) / 2.0) + 0.5, 13, 13);
}

QRectF ClassicOptionButton::titleColumn() const
{
    // A widget narrower than 19 gets an empty column instead of a negative width.
    return QRectF(19, 0, std::max(width() - 19, 0), height());
}

void ClassicOptionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    const QRectF box = boxRect();
    // The policy style greys the option even while the widget is enabled.
    const bool inkEnabled = isEnabled() && !m_usesImmutablePolicyStyle;
    const QColor ink = inkEnabled ? SystemColors::label().resolved() : SystemColors::disabledControlText().resolved();

    painter.fillRect(rect(), ClassicTheme::panelColor().resolved());
    painter.setBrush(SystemColors::textBackground().resolved());
    painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Asks checkState, not isChecked, so a mixed option is drawn with an empty box.
    const bool on = checkState() == Qt::Checked;
    if (m_optionStyle == OptionStyle::checkbox) {
        painter.drawRect(box);
        if (on) {
            // Low point below, end point above on screen.
            painting::strokePolyline(painter,
                                     {{box.left() + 2.5, box.center().y()},
                                      {box.left() + 5.5, box.bottom() - 3},
                                      {box.right() - 2, box.top() + 2.5}},
                                     ink, 1.5);
        }
    } else {
        painter.drawEllipse(box);
        if (on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            // Taking 4 off each side of the 13-wide box leaves a dot 5 across.
            painter.drawEllipse(box.adjusted(4, 4, -4, -4));
        }
    }

    const QFontMetricsF metrics(ClassicTheme::font());
    const qreal textHeight = metrics.height();
    const QRectF column = titleColumn();
    // The top is rounded down to a whole pixel: height 18 and text height 15 give 1.5, so the line
    // starts at 1.
    const QRectF titleLine(column.left(), std::floor(height() / 2.0 - textHeight / 2), column.width(), std::ceil(textHeight));
    painting::drawTextLine(painter, titleLine, text(), ClassicTheme::font(), ink, Qt::AlignLeft);

    if (hasFocus())
        drawFocusRing(painter, QRectF(column.left(), 2, column.width(), height() - 4));
}

} // namespace zav

#include "moc_ClassicOptionButton.cpp"
