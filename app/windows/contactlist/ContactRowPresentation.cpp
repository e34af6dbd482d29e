#include "app/windows/contactlist/ContactRowPresentation.h"

#include "app/windows/contactlist/ContactOrdering.h"

#include <algorithm>

namespace zav {

namespace {

qsizetype availableCount(const QList<Contact>& members)
{
    return std::count_if(members.begin(), members.end(),
                         [](const Contact& contact) { return isAvailable(contact.presence); });
}

} // namespace

QString groupCountText(const QList<Contact>& members)
{
    return QStringLiteral("[%1/%2]").arg(availableCount(members)).arg(members.size());
}

QString groupAccessibleText(const QString& name, const QList<Contact>& members)
{
    return name + QStringLiteral(", %1 online of %2").arg(availableCount(members)).arg(members.size());
}

QString unreadToolTip(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" unread message") : QStringLiteral(" unread messages"));
}

QString contactToolTip(const Contact& contact)
{
    return contactLabel(contact) + QStringLiteral(" \u2014 UIN ") + QString::number(contact.uin) +
           QStringLiteral(" \u2014 ") + displayName(contact.presence);
}

ContactRowPresentation ContactRowPresentation::of(const ContactRow& row, const ContactRowsAppearance& appearance)
{
    ContactRowPresentation shown;
    if (row.isGroup()) {
        const ContactRow::Group& group = row.asGroup();
        shown.isGroup = true;
        shown.groupName = group.name;
        shown.countText = groupCountText(group.contacts);
        shown.groupAccessibleText = zav::groupAccessibleText(group.name, group.contacts);
        shown.expanded = appearance.filtering || !appearance.collapsedGroups.contains(group.name);
        shown.headerEnabled = !appearance.filtering;
        return shown;
    }
    const Contact& contact = row.asContact();
    shown.uin = contact.uin;
    shown.presence = contact.presence;
    shown.nameText = contactLabel(contact);
    if (appearance.blockedUINs.contains(contact.uin))
        shown.nameText += QStringLiteral("  [Blocked]");
    if (appearance.userTooltips)
        shown.toolTip = contactToolTip(contact);
    shown.unreadCount = contact.unreadCount;
    if (contact.unreadCount > 0)
        shown.unreadToolTip = zav::unreadToolTip(contact.unreadCount);
    shown.boldName = contact.unreadCount >= 1 && appearance.highlightUnread;
    shown.birthdayToday = contact.birthdayToday;
    shown.mobileOnline = contact.mobileOnline;
    return shown;
}

} // namespace zav
