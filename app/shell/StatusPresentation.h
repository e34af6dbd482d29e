#pragma once

#include "app/shell/MacStatusItemPresentation.h"
#include "domain/ApplicationState.h"

namespace zav {

// The status item's presentation of a state: the presence in force only while online
// (offline otherwise, whatever is selected) and, when the menu bar is to show it, the
// sum of the contacts' unread counts.
MacStatusItemPresentation statusPresentation(const ApplicationState& state, bool showUnreadInMenuBar,
                                             MacVisualSkin skin);

} // namespace zav
