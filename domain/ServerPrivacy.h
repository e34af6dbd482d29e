#pragma once

#include <QtGlobal>

namespace zav {

// The privacy settings the server enforces for the account. A default-constructed value
// is the one a state holds before the server has reported the real settings.
struct ServerPrivacy {
    bool requireContactAuthorization = true;
    bool acceptMessagesOnlyFromContacts = true;
    bool hidePresenceOutsideContacts = true;
    quint64 revision = 1; // the expected revision of the next change

    friend bool operator==(const ServerPrivacy&, const ServerPrivacy&) = default;
};

} // namespace zav
