#pragma once

#include "app/theme/MacVisualSkin.h"
#include "domain/PresenceStatus.h"

#include <QtGlobal>

namespace zav {

// What the status item shows: the own presence, the unread count (0 shows none) and the
// skin that picks the icon set.
struct MacStatusItemPresentation {
    PresenceStatus presence = PresenceStatus::offline;
    qint64 unreadCount = 0;
    MacVisualSkin skin = MacVisualSkin::murvale;

    friend bool operator==(const MacStatusItemPresentation&, const MacStatusItemPresentation&) = default;
};

} // namespace zav
