#pragma once

#include "app/windows/contactlist/ContactRow.h"
#include "domain/PresenceStatus.h"

#include <QSet>
#include <QString>

#include <optional>
#include <set>

namespace zav {

// Everything outside a row that changes how it looks.
struct ContactRowsAppearance {
    std::set<quint64> blockedUINs;
    bool filtering = false;        // headers show expanded and cannot be clicked
    QSet<QString> collapsedGroups; // headers show a plus sign
    bool userTooltips = true;
    bool highlightUnread = true;

    friend bool operator==(const ContactRowsAppearance&, const ContactRowsAppearance&) = default;
};

// What one table row shows, worked out once per rebuild so that a rebuild can tell which
// rows look different and repaint only those.
struct ContactRowPresentation {
    bool isGroup = false;

    // Header rows.
    QString groupName;
    QString countText;          // "[2/5]": available members of all members
    QString groupAccessibleText; // "Friends, 2 online of 5"
    bool expanded = true;
    bool headerEnabled = true;

    // Contact rows.
    quint64 uin = 0;
    PresenceStatus presence = PresenceStatus::offline;
    QString nameText;              // the label, then "  [Blocked]" for a blocked contact
    std::optional<QString> toolTip; // none while the user turned row tooltips off
    qint64 unreadCount = 0;
    QString unreadToolTip;         // "1 unread message", "7 unread messages"
    bool boldName = false;
    bool birthdayToday = false;
    bool mobileOnline = false;

    static ContactRowPresentation of(const ContactRow& row, const ContactRowsAppearance& appearance);

    friend bool operator==(const ContactRowPresentation&, const ContactRowPresentation&) = default;
};

// "[" available "/" all "]" over a header's members.
QString groupCountText(const QList<Contact>& members);
QString groupAccessibleText(const QString& name, const QList<Contact>& members);
QString unreadToolTip(qint64 count);
// label — UIN n — presence, with em dashes.
QString contactToolTip(const Contact& contact);

} // namespace zav
