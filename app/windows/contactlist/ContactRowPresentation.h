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
// rows look different and repaint only those. Texts derived from these fields are made
// when asked for, not for every row of every rebuild.
struct ContactRowPresentation {
    bool isGroup = false;

    // Header rows.
    QString groupName;
    qsizetype availableMembers = 0;
    qsizetype members = 0;
    bool expanded = true;
    bool headerEnabled = true;

    // Contact rows.
    quint64 uin = 0;
    PresenceStatus presence = PresenceStatus::offline;
    QString label;
    bool blocked = false;
    bool showsToolTip = true;
    qint64 unreadCount = 0;
    bool boldName = false;
    bool birthdayToday = false;
    bool mobileOnline = false;

    static ContactRowPresentation of(const ContactRow& row, const ContactRowsAppearance& appearance);

    // "[2/5]": available members of all members.
    QString countText() const;
    // "Friends, 2 online of 5".
    QString groupAccessibleText() const;
    // The label, then "  [Blocked]" for a blocked contact.
    QString nameText() const;
    // label — UIN n — presence, with em dashes; none while row tooltips are off.
    std::optional<QString> toolTip() const;
    // "1 unread message", "7 unread messages".
    QString unreadToolTip() const;

    friend bool operator==(const ContactRowPresentation&, const ContactRowPresentation&) = default;
};

} // namespace zav
