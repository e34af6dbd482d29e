/*
 * Turns a row and the settings around it into plain values, then makes the row's texts from those
 * values on demand. of() fills either the header fields or the contact fields and leaves the other
 * kind at its defaults, so unused fields cannot make two results compare unequal. The text methods
 * read the stored fields alone and no longer need the row or its contact list.
 */
#include "app/windows/contactlist/ContactRowPresentation.h"

#include "app/windows/contactlist/ContactOrdering.h"

#include <algorithm>

namespace zav {

ContactRowPresentation ContactRowPresentation::of(const ContactRow& row, const ContactRowsAppearance& appearance)
{
    ContactRowPresentation shown;
    if (row.isGroup()) {
        const ContactRow::Group& group = row.asGroup();
        shown.isGroup = true;
        shown.groupName = group.name;
        shown.availableMembers = group.availableMembers;
        shown.members = group.members.size();
        // A filter overrides collapsing, because ContactRowsBuilder then lists the matches even
        // under a collapsed group.
        shown.expanded = appearance.filtering || !appearance.collapsedGroups.contains(group.name);
        shown.headerEnabled = !appearance.filtering;
        return shown;
    }
    const Contact& contact = row.asContact();
    shown.uin = contact.uin;
    shown.presence = contact.presence;
    shown.label = contactLabel(contact);
    shown.blocked = appearance.blockedUINs.contains(contact.uin);
    shown.showsToolTip = appearance.userTooltips;
    shown.unreadCount = contact.unreadCount;
    shown.boldName = contact.unreadCount >= 1 && appearance.highlightUnread;
    shown.birthdayToday = contact.birthdayToday;
    shown.mobileOnline = contact.mobileOnline;
    return shown;
}

QString ContactRowPresentation::countText() const
{
    return QStringLiteral("[%1/%2]").arg(availableMembers).arg(members);
}

QString ContactRowPresentation::groupAccessibleText() const
{
    // The name is joined on outside the pattern: inside it, a group name holding "%1" would have
    // that part replaced by a count.
    return groupName + QStringLiteral(", %1 online of %2").arg(availableMembers).arg(members);
}

QString ContactRowPresentation::nameText() const
{
    return blocked ? label + QStringLiteral("  [Blocked]") : label;
}

std::optional<QString> ContactRowPresentation::toolTip() const
{
    if (!showsToolTip)
        return std::nullopt;
    return label + QStringLiteral(" \u2014 UIN ") + QString::number(uin) + QStringLiteral(" \u2014 ") +
           displayName(presence);
}

QString ContactRowPresentation::unreadToolTip() const
{
    return QString::number(unreadCount) +
           (unreadCount == 1 ? QStringLiteral(" unread message") : QStringLiteral(" unread messages"));
}

} // namespace zav
