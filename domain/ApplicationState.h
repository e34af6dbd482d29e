#pragma once

#include "domain/AuthorizationRequest.h"
#include "domain/ConnectionState.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"
#include "domain/ContactIndex.h"
#include "domain/ContactList.h"
#include "domain/Conversations.h"
#include "domain/DirectoryResult.h"
#include "domain/PresenceStatus.h"
#include "domain/ServerPrivacy.h"
#include "domain/SessionInfo.h"
#include "domain/TextEquality.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>

namespace zav {

// Everything the windows show. It changes only through ApplicationReducer. A
// default-constructed value is the signed-out state with mockMode false.
struct ApplicationState {
    std::optional<quint64> activeUIN; // absent when nobody is signed in
    QString displayName;              // empty when signed out
    ConnectionState connection;       // signedOut by default
    PresenceStatus selectedPresence = PresenceStatus::offline;
    QList<ContactGroup> groups; // by ascending sortOrder, then name
    ContactList contacts;       // in the server's order, accepted requesters at the end
    Conversations conversations;
    std::optional<quint64> selectedPeerUIN; // incoming messages for it raise no unread count
    ServerPrivacy privacy;
    QList<AuthorizationRequest> authorizationRequests;
    QList<SessionInfo> sessions;
    QList<DirectoryResult> directoryResults;
    std::set<quint64> blockedUINs; // every member a valid UIN
    bool mockMode = false;
    // The reducer's look-up cache for contacts; not part of the value.
    ContactIndex contactIndex;

    static ApplicationState signedOut(bool mockMode)
    {
        ApplicationState state;
        state.mockMode = mockMode;
        return state;
    }

    // A copy without the messages, for a holder that shows none of them. A copy that shares
    // the conversations would make the store copy every part of them it changes next, and
    // even one let go of at once costs a pass over every conversation: each message received
    // would then cost more the more messages are held. So they are never copied. The binding
    // names every field in order, so a field added to the state stops this from compiling
    // until the copy takes it too.
    ApplicationState withoutConversations() const
    {
        const auto& [activeUIN_, displayName_, connection_, selectedPresence_, groups_, contacts_,
                     conversations_, selectedPeerUIN_, privacy_, authorizationRequests_, sessions_,
                     directoryResults_, blockedUINs_, mockMode_, contactIndex_] = *this;
        (void)conversations_;
        (void)contactIndex_;
        return {activeUIN_,
                displayName_,
                connection_,
                selectedPresence_,
                groups_,
                contacts_,
                Conversations(),
                selectedPeerUIN_,
                privacy_,
                authorizationRequests_,
                sessions_,
                directoryResults_,
                blockedUINs_,
                mockMode_,
                ContactIndex()}; // a cache of the reducer's, which the holder does not run
    }

    friend bool operator==(const ApplicationState& a, const ApplicationState& b)
    {
        return a.activeUIN == b.activeUIN && text::same(a.displayName, b.displayName) &&
               a.connection == b.connection && a.selectedPresence == b.selectedPresence && a.groups == b.groups &&
               a.contacts == b.contacts && a.conversations == b.conversations &&
               a.selectedPeerUIN == b.selectedPeerUIN && a.privacy == b.privacy &&
               a.authorizationRequests == b.authorizationRequests && a.sessions == b.sessions &&
               a.directoryResults == b.directoryResults && a.blockedUINs == b.blockedUINs &&
               a.mockMode == b.mockMode;
    }
};

} // namespace zav
