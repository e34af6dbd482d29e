#pragma once

#include "domain/PresenceStatus.h"
#include "domain/TextEquality.h"

#include <QString>

#include <optional>

namespace zav {

// One entry of the contact list, identified by its UIN.
struct Contact {
    quint64 uin = 0;
    QString displayName;
    QString localAlias;             // the user's own name for the contact; empty when none
    std::optional<QString> groupID; // absent when ungrouped
    PresenceStatus presence = PresenceStatus::offline;
    bool birthdayToday = false;
    bool mobileOnline = false;
    qint64 unreadCount = 0; // kept by the reducer

    friend bool operator==(const Contact& a, const Contact& b)
    {
        return a.uin == b.uin && text::same(a.displayName, b.displayName) &&
               text::same(a.localAlias, b.localAlias) && text::same(a.groupID, b.groupID) &&
               a.presence == b.presence && a.birthdayToday == b.birthdayToday &&
               a.mobileOnline == b.mobileOnline && a.unreadCount == b.unreadCount;
    }
};

} // namespace zav
