#include "app/shell/StatusPresentation.h"

namespace zav {

MacStatusItemPresentation statusPresentation(const ApplicationState& state, bool showUnreadInMenuBar,
                                             MacVisualSkin skin)
{
    MacStatusItemPresentation presentation;
    if (const auto* online = state.connection.as<ConnectionState::Online>())
        presentation.presence = online->presence;
    if (showUnreadInMenuBar) {
        for (const Contact& contact : state.contacts)
            presentation.unreadCount += contact.unreadCount;
    }
    presentation.skin = skin;
    return presentation;
}

} // namespace zav
