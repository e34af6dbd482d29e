/*
 * Draws a push button whose look depends on its kind, while QAbstractButton supplies the press,
 * click and focus state. paintEvent sends the status kind through its own bevel and content, and
 * the other kinds through drawSurface, then lays the focus ring on top. A pressed button swaps the
 * light and dark bevel colours and passes an offset of 1 to the content helpers. The widths in
 * sizeHint mirror the margins of the content rectangles, so a change to one needs the matching
 * change to the other.
 */
#include "app/theme/ClassicSurfaceButton.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "platform/graphics/FocusRing.h"
#include "platform/graphics/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

constexpr qreal disabledGlyphAlpha = 0.45;

// Plain QColors rather than theme colours: the accents and glyphs look the same in the light and
// the dark appearance.
const QColor toolbarAccent(0, 133, 38);
const QColor planetAccent(36, 119, 181);
const QColor plusOutline(15, 71, 31);
const QColor plusInner(0, 165, 55);
const QColor settingsWide(40, 49, 58);
const QColor settingsNarrow(177, 190, 201);
const QColor planetRim(10, 39, 75);
const QColor planetSea(38, 132, 203);
const QColor planetLand(33, 154, 66);

void drawSettingsGlyph(QPainter& painter, const QRectF& rect, const QColor& wide, const QColor& narrow)
{
    // The end points are pulled in because the 5-pixel stroke spreads 2.5 pixels to either side of
    // its centre line. The 2-pixel stroke on top leaves a 1.5-pixel rim of the wide colour along
    // both sides.
    const QPointF from(rect.left() + 2, rect.top() + 2);
    const QPointF to(rect.right() - 3, rect.bottom() - 3);
    painting::strokePolyline(painter, {from, to}, wide, 5.0);
    painting::strokePolyline(painter, {from, to}, narrow, 2.0);
}

void drawPlanetGlyph(QPainter& painter, const QRectF& rect, const QColor& rim, const QColor& sea, const QColor& land)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    painter.drawEllipse(rect);
    painter.setBrush(sea);
    painter.drawEllipse(rect.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.setBrush(land);
    // The land patches have fixed sizes. In a 16-pixel square they cover x 3 to 9, y 8 to 13, and
    // x 8 to 14, y 3 to 10, and so overlap slightly near the middle.
    painter.drawEllipse(QRectF(rect.left() + 3, rect.center().y(), 6, 5));
    painter.drawEllipse(QRectF(rect.center().x(), rect.top() + 3, 6, 7));
    painter.restore();
}

} // namespace

ClassicSurfaceButton::ClassicSurfaceButton(const QString& title, ClassicSurfaceButtonKind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(title);
    setFont(ClassicTheme::font());
    // Set explicitly so that both Tab and a click give focus, whatever the platform style prefers
    // for buttons.
    setFocusPolicy(Qt::StrongFocus);
    connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
            qOverload<>(&QWidget::update));
}

QSize ClassicSurfaceButton::sizeHint() const
{
    // Measured with the theme font because drawTitle uses that one too, not the widget's own font.
    const QFontMetricsF metrics(ClassicTheme::font());
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(text())));
    switch (m_kind) {
    case ClassicSurfaceButtonKind::status:
        // The 35 is what statusTitleRect takes off again: a 50-pixel title gives a width of 85,
        // and its column runs from 24 to 74, where the drop-down triangle begins.
        return QSize(textWidth + 35, 22);
    case ClassicSurfaceButtonKind::addContact:
        // Matches the title column in drawAddContactContent: 24 pixels for the plus on the left
        // and 5 free on the right.
        return QSize(textWidth + 29, 24);
    case ClassicSurfaceButtonKind::settings:
    case ClassicSurfaceButtonKind::planet:
        return QSize(24, 24);
    case ClassicSurfaceButtonKind::text:
    case ClassicSurfaceButtonKind::menu:
        break;
    }
    // Short titles still get a usable button: 30 pixels of text give 60, 50 give 70.
    return QSize(std::max(textWidth + 20, 60), 22);
}

QRectF ClassicSurfaceButton::glyphRect(qreal offset) const
{
    // A 24 x 24 button gives 24 - 8 = 16 and a glyph at 4, 4. A 16 x 16 button gives 8, which is
    // raised to 10, and the glyph starts at 3, 3. Flooring keeps it on whole pixels.
    const qreal side = std::min(std::max(std::min<qreal>(width(), height()) - 8, 10.0), 16.0);
    return QRectF(std::floor((width() - side) / 2) + offset, std::floor((height() - side) / 2) + offset, side, side);
}

QRectF ClassicSurfaceButton::statusIconRect(qreal offset) const
{
    return QRectF(5 + offset, std::floor((height() - 16) / 2.0) + offset, 16, 16);
}

QRectF ClassicSurfaceButton::statusTitleRect(qreal offset) const
{
    // Below a width of 35 the column becomes empty rather than negative, and drawTextLine then
    // draws nothing.
    return QRectF(24 + offset, offset, std::max(width() - 35, 0), height());
}

QColor ClassicSurfaceButton::glyphColor(QColor color) const
{
    // Sets the alpha outright instead of scaling it, which suits the opaque colours passed in. The
    // colour is a by-value copy, so the shared constants stay unchanged.
    if (!isEnabled())
        color.setAlphaF(disabledGlyphAlpha);
    return color;
}

void ClassicSurfaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    const bool pressed = isDown();
    if (m_kind == ClassicSurfaceButtonKind::status) {
        drawStatusBevel(painter, pressed);
        drawStatusContent(painter, pressed ? 1 : 0);
    } else {
        drawSurface(painter, pressed);
    }
    // Comes last so that neither the face nor the content covers the ring.
    drawFocusRingIfFocused(painter);
}

void ClassicSurfaceButton::drawStatusBevel(QPainter& painter, bool pressed) const
{
    painter.fillRect(rect(), ClassicTheme::panelColor().resolved());
    // Local QColor copies, because the swap below must not touch the shared theme colours.
    QColor outerLight = ClassicTheme::statusOuterLightColor();
    QColor outerDark = ClassicTheme::statusOuterDarkColor();
    QColor innerLight = ClassicTheme::statusInnerLightColor();
    QColor innerDark = ClassicTheme::statusInnerDarkColor();
    if (pressed) {
        std::swap(outerLight, outerDark);
        std::swap(innerLight, innerDark);
    }
    // Light on the left and the upper edge, dark on the right and the lower edge.
    for (const auto& [inset, light, dark] : {std::tuple{0.5, outerLight, outerDark}, std::tuple{1.5, innerLight, innerDark}}) {
        // The conversion to QRectF matters: its right edge is x + width, while QRect::right() is
        // one less. For a button 85 wide the outer ring runs from 0.5 to 84.5 and the inner one
        // from 1.5 to 83.5.
        const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painting::strokePolyline(painter, {r.bottomLeft(), r.topLeft(), r.topRight()}, light);
        painting::strokePolyline(painter, {r.topRight(), r.bottomRight(), r.bottomLeft()}, dark);
    }
}

void ClassicSurfaceButton::drawSurface(QPainter& painter, bool pressed) const
{
    // The text kind takes the panel's own colour as its face and gets no accent strip; the toolbar
    // kinds share a separate face and outline.
    const bool textKind = m_kind == ClassicSurfaceButtonKind::text;
    const QColor face = textKind ? ClassicTheme::panelColor() : ClassicTheme::toolbarFaceColor();
    const QColor outline = textKind ? ClassicTheme::bevelShadowColor() : ClassicTheme::toolbarBorderColor();
    painter.fillRect(rect(), face);
    const QRectF bounds = rect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));

    // The inner bevel keeps its light line on the left and the lower edge.
    QColor light = ClassicTheme::bevelHighlightColor();
    QColor dark = ClassicTheme::borderColor();
    if (pressed)
        std::swap(light, dark);
    // One pixel further in than the outline, so the two lines lie side by side instead of on top
    // of each other.
    const QRectF inner = bounds.adjusted(1.5, 1.5, -1.5, -1.5);
    painting::strokePolyline(painter, {inner.topLeft(), inner.bottomLeft(), inner.bottomRight()}, light);
    painting::strokePolyline(painter, {inner.bottomRight(), inner.topRight(), inner.topLeft()}, dark);

    const qreal offset = pressed ? 1 : 0;
    if (textKind) {
        // Moving the whole rectangle moves the centred title with it; the outline and bevel stay
        // put.
        drawTitle(painter, Qt::AlignHCenter, bounds.translated(offset, offset));
        return;
    }
    const QColor accent = m_kind == ClassicSurfaceButtonKind::planet ? planetAccent : toolbarAccent;
    // On a 24-pixel button the strip fills rows 20 and 21, just above the bevel in row 22 and the
    // outline in row 23. It goes in before the content, which may therefore overlap it.
    painter.fillRect(QRectF(3, height() - 4, std::max(width() - 6, 0), 2), glyphColor(accent));
    switch (m_kind) {
    case ClassicSurfaceButtonKind::addContact:
        drawAddContactContent(painter, offset);
        break;
    case ClassicSurfaceButtonKind::menu:
        drawTitle(painter, Qt::AlignHCenter, bounds.translated(offset, offset));
        break;
    case ClassicSurfaceButtonKind::settings:
        drawSettingsGlyph(painter, glyphRect(offset), glyphColor(settingsWide), glyphColor(settingsNarrow));
        break;
    case ClassicSurfaceButtonKind::planet:
        drawPlanetGlyph(painter, glyphRect(offset), glyphColor(planetRim), glyphColor(planetSea), glyphColor(planetLand));
        break;
    // Not reached: the text kind has returned above and paintEvent draws the status kind
    // elsewhere. They are listed so the switch names each kind.
    case ClassicSurfaceButtonKind::text:
    case ClassicSurfaceButtonKind::status:
        break;
    }
}

void ClassicSurfaceButton::drawTitle(QPainter& painter, Qt::Alignment alignment, const QRectF& rect) const
{
    QColor color;
    if (m_usesEntryFormPalette)
        color = isEnabled() ? ClassicTheme::entryFormTextColor() : ClassicTheme::entryFormDisabledTextColor();
    else
        color = isEnabled() ? SystemColors::label() : SystemColors::disabledControlText();
    const QFontMetricsF metrics(ClassicTheme::font());
    // The line is centred by hand because drawTextLine lays text out from the top. In a rectangle
    // 22 high, a line spacing of 13.8 becomes 14 and the line starts at 11 - 7 = 4.
    const qreal textHeight = std::min(std::ceil(metrics.lineSpacing()), rect.height());
    const QRectF line(rect.left(), std::floor(rect.center().y() - textHeight / 2), rect.width(), textHeight);
    painting::drawTextLine(painter, line, text(), ClassicTheme::font(), color, alignment);
}

void ClassicSurfaceButton::drawAddContactContent(QPainter& painter, qreal offset) const
{
    // On a 24-pixel button the plus sits at x 8 to 22, y 5 to 19, which leaves 2 pixels before the
    // title column at 24.
    const QRectF plus(8 + offset, std::floor((height() - 14) / 2.0) + offset, 14, 14);
    const qreal midX = plus.center().x();
    const qreal midY = plus.center().y();
    painter.fillRect(QRectF(midX - 3, plus.top(), 6, 14), plusOutline);
    painter.fillRect(QRectF(plus.left(), midY - 3, 14, 6), plusOutline);
    const QColor inner = glyphColor(plusInner);
    // Each inner bar is one pixel smaller on every side than its outline bar: 4 x 12 inside 6 x
    // 14. Both outline bars must be down first, or the second would cut across the inner cross.
    painter.fillRect(QRectF(midX - 2, plus.top() + 1, 4, 12), inner);
    painter.fillRect(QRectF(plus.left() + 1, midY - 2, 12, 4), inner);
    drawTitle(painter, Qt::AlignHCenter, QRectF(24 + offset, offset, std::max(width() - 29, 0), height()));
}

void ClassicSurfaceButton::drawStatusContent(QPainter& painter, qreal offset) const
{
    const QRectF iconSquare = statusIconRect(offset);
    const bool legacySkin = ClassicTheme::currentSkin() == MacVisualSkin::oldStyleLegacy;
    // Looked up at each paint, so a change of skin or presence shows with the next update. A null
    // pixmap leads to the drawn indicator below.
    const QPixmap icon = ClassicTheme::image(ClassicTheme::presenceImageName(m_presence, legacySkin));
    if (!icon.isNull()) {
        // A 15-pixel legacy icon keeps its width.
        const QRectF target(iconSquare.topLeft(), QSizeF(std::min(icon.width(), 16), 16));
        painting::drawPixmapUnsmoothed(painter, target, icon, isEnabled() ? 1.0 : disabledGlyphAlpha);
    } else {
        // The drawn fallback stays opaque even when the button is disabled.
        PresenceIndicatorView::paintIndicator(painter, iconSquare, m_presence);
    }

    drawTitle(painter, Qt::AlignLeft, statusTitleRect(offset));

    // The drop-down triangle stays in place while pressed; its apex points down.
    const qreal middle = std::floor(height() / 2.0);
    const qreal right = width();
    // Uses the widget's size without the press offset. At a height of 22 the middle is 11, so the
    // base lies at y 10 and the apex at 13, with the base 6 pixels wide.
    const qreal base = middle - 1;
    const qreal apex = middle + 2;
    QPainterPath triangle;
    triangle.moveTo(right - 11, base);
    triangle.lineTo(right - 5, base);
    triangle.lineTo(right - 8, apex);
    triangle.closeSubpath();
    painter.fillPath(triangle, isEnabled() ? SystemColors::label().resolved() : SystemColors::disabledControlText().resolved());
}

void ClassicSurfaceButton::drawFocusRingIfFocused(QPainter& painter) const
{
    // An inset of 3 keeps the ring clear of the two bevel lines, which take up the outer 2 pixels.
    if (hasFocus())
        drawFocusRing(painter, QRectF(rect()).adjusted(3, 3, -3, -3));
}

} // namespace zav

#include "moc_ClassicSurfaceButton.cpp"
