#pragma once

#include "domain/TextEquality.h"
#include "platform/core/Date.h"

#include <QString>

namespace zav {

// One signed-in session of the account on some device; identified by id.
struct SessionInfo {
    QString id;
    QString clientName;
    Date createdAt;
    Date expiresAt;
    Date lastSeenAt;
    bool current = false; // the session of this very client

    friend bool operator==(const SessionInfo& a, const SessionInfo& b)
    {
        return text::same(a.id, b.id) && text::same(a.clientName, b.clientName) && a.createdAt == b.createdAt &&
               a.expiresAt == b.expiresAt && a.lastSeenAt == b.lastSeenAt && a.current == b.current;
    }
};

} // namespace zav
