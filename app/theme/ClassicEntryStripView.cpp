/*
 * Paints the strip beside the sign-in forms in three layers: background, presence icon, then logo
 * text. The positions come from constants in the class, so the layout does not follow the widget's
 * size.
 */
#include "app/theme/ClassicEntryStripView.h"

#include "app/theme/ClassicPainting.h"
#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "platform/graphics/Fonts.h"

#include <QPainter>

namespace zav {

namespace {

const QFont& logoFont()
{
    // Looked up once, on first use, and shared by all strips; the system font stands in when the
    // named one is not found.
    static const QFont font = Fonts::named(QStringLiteral("Arial Black"), 17).value_or(Fonts::system(17, true));
    return font;
}

} // namespace

// No repaint on appearance changes is needed, since the strip looks the same in both.
ClassicEntryStripView::ClassicEntryStripView(QWidget* parent)
    : QWidget(parent)
{
}

void ClassicEntryStripView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painting::prepare(painter);
    painter.fillRect(rect(), ClassicTheme::entryStripColor());

    // The ordinary icon whatever the skin; without it, what a presence indicator would show.
    const QPixmap icon = ClassicTheme::image(QStringLiteral("status-online"));
    if (!icon.isNull())
        painting::drawPixmapUnsmoothed(painter, iconRect, icon);
    else
        PresenceIndicatorView::paintIndicator(painter, iconRect, PresenceStatus::online);

    painting::drawTextLine(painter, logoRect, logoText, logoFont(), Qt::black, Qt::AlignHCenter);
}

} // namespace zav

#include "moc_ClassicEntryStripView.cpp"
