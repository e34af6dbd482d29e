/*
 * Paints the rows of the contact table and answers their tool tip requests, taking the look of
 * each row from the model's presentation. paint() lays down the background and the selection
 * through a ContactListRowView, then draws a group header or hands over to paintContact. Painting
 * and tool tips both get the icon's place from ContactCellLayout, so the unread tip appears where
 * the mark is drawn.
 */
#include "app/windows/contactlist/ContactListRowDelegate.h"

#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "app/theme/UnreadMessageIndicatorView.h"
#include "app/windows/contactlist/ContactCellLayout.h"
#include "app/windows/contactlist/ContactListColors.h"
#include "app/windows/contactlist/ContactListModel.h"
#include "app/windows/contactlist/ContactListRowView.h"
#include "app/windows/contactlist/GroupDisclosureButton.h"
#include "app/windows/contactlist/PlainText.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

// A label draws its text two pixels in from either side.
constexpr qreal labelPadding = 2;

// Measuring and drawing both take the font from here, so the measured width fits the text that is
// painted.
const QFont& nameFont(bool bold)
{
    return bold ? ClassicTheme::boldFont() : ClassicTheme::font();
}

} // namespace

ContactListRowDelegate::ContactListRowDelegate(const ContactListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_unreadMark(std::make_unique<UnreadMessageIndicatorView>())
{
}

// Defined here because deleting through the unique_ptr needs the complete
// UnreadMessageIndicatorView, which the header only declares.
ContactListRowDelegate::~ContactListRowDelegate() = default;

qreal ContactListRowDelegate::nameTextWidth(const ContactRowPresentation& shown)
{
    // Rounded up so that a fraction of a pixel does not cut the name short: an advance of 40.3
    // gives 41, plus 4 for the padding makes 45.
    return std::ceil(QFontMetricsF(nameFont(shown.boldName)).horizontalAdvance(shown.nameText())) + 2 * labelPadding;
}

void ContactListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    const ContactRowPresentation shown = m_model.presentation(index.row());
    const QRectF rect(option.rect);
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    ContactListRowView rowView;
    rowView.isGroup = shown.isGroup;
    if (!shown.isGroup)
        rowView.contactPresence = shown.presence;

    // paintContact moves the origin and changes the font and pen; restoring the painter keeps that
    // from reaching the next row.
    painter->save();
    // The order matters: the selection covers the background, and the content must come after
    // both.
    rowView.drawBackground(*painter, rect);
    if (selected)
        rowView.drawSelection(*painter, rect, rect);
    if (shown.isGroup) {
        QRectF bounds = rect;
        bounds.setWidth(std::max<qreal>(rect.width(), 1));
        GroupDisclosureButton(shown.groupName, shown.countText(), shown.expanded).draw(*painter, bounds);
    } else {
        paintContact(*painter, rect, shown, selected);
    }
    painter->restore();
}

void ContactListRowDelegate::paintContact(QPainter& painter, const QRectF& rect, const ContactRowPresentation& shown,
                                          bool selected) const
{
    const qreal cellWidth = std::max<qreal>(rect.width(), 1);
    const ContactCellLayout layout =
        ContactCellLayout::make(cellWidth, nameTextWidth(shown), shown.birthdayToday, shown.mobileOnline);
    // The layout starts at the cell's own corner, so the origin is moved to the row and the frames
    // can be used as they are.
    painter.translate(rect.topLeft());

    PresenceIndicatorView::paintIndicator(painter, layout.presenceIcon, shown.presence);
    if (shown.unreadCount > 0) {
        // The shared mark takes the size of this row's icon before it is rendered.
        m_unreadMark->resize(layout.presenceIcon.size().toSize());
        // DrawChildren without DrawWindowBackground leaves out the widget's window background,
        // which would otherwise cover the presence icon just painted.
        m_unreadMark->render(&painter, layout.presenceIcon.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
    }

    const QFont& font = nameFont(shown.boldName);
    painter.setFont(font);
    painter.setPen(QColor(ContactListColors::name(shown.presence, selected)));
    // Takes off the padding that nameTextWidth added: a frame of 45 leaves 41 for the text.
    const QRectF textRect = layout.name.adjusted(labelPadding, 0, -labelPadding, 0);
    // A narrow cell can leave no room between the paddings, and then no name is drawn.
    if (textRect.width() > 0) {
        const QString text = QFontMetricsF(font).elidedText(shown.nameText(), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    const auto drawBadge = [&](const QRectF& frame, const QString& name) {
        // An empty frame means there is no badge to draw; a badge whose image cannot be found is
        // left out as well.
        if (frame.isEmpty())
            return;
        const QPixmap image = ClassicTheme::image(name);
        if (!image.isNull())
            painter.drawPixmap(frame, image, QRectF(image.rect()));
    };
    drawBadge(layout.birthdayBadge, QStringLiteral("badge-birthday"));
    drawBadge(layout.mobileBadge, QStringLiteral("badge-mobile"));
}

QSize ContactListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for headers and contacts, and the width is at least 1 even before the
    // view has a size.
    return QSize(std::max(option.rect.width(), 1), int(ContactCellLayout::rowHeight));
}

bool ContactListRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // Other help events, and positions outside the rows, get the standard handling.
    if (event->type() != QEvent::ToolTip || !index.isValid() || index.row() >= m_model.rowCount())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const ContactRowPresentation shown = m_model.presentation(index.row());
    QString text;
    if (!shown.isGroup) {
        // Only the icon's frame is read from this layout, so the name width and the badges are
        // given as absent.
        const ContactCellLayout layout = ContactCellLayout::make(option.rect.width(), 0, false, false);
        // Turns the pointer's position into one within the row: with the row's top at 40, a y of
        // 52 becomes 12.
        const QPointF inRow = QPointF(event->pos()) - QPointF(option.rect.topLeft());
        // Over the icon of a contact with unread messages the unread tip takes precedence;
        // anywhere else the contact's own tip is used, if it shows one.
        if (shown.unreadCount > 0 && layout.presenceIcon.contains(inRow))
            text = shown.unreadToolTip();
        else if (shown.showsToolTip)
            text = *shown.toolTip();
    }
    // Hides a tip left over from another row, and returns true because the event has been dealt
    // with.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Passing the row's rectangle makes Qt hide the tip once the pointer leaves the row.
    QToolTip::showText(event->globalPos(), plainToolTip(text), view->viewport(), option.rect);
    return true;
}

} // namespace zav

#include "moc_ContactListRowDelegate.cpp"
