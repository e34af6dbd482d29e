/*
 * Decides which sounds a new state deserves by comparing it with the baseline left by the previous
 * call. The caller keeps the baseline and passes the same one each time. Both comparisons must run
 * before the baseline takes in the new state, or no change would ever be seen.
 */
#include "app/shell/EventSounds.h"

namespace zav {

namespace {

bool isIdle(PresenceStatus presence)
{
    switch (presence) {
    case PresenceStatus::away:
    case PresenceStatus::notAvailable:
    case PresenceStatus::occupied:
    case PresenceStatus::doNotDisturb:
        return true;
    default:
        return false;
    }
}

bool someContactCameOnline(const ApplicationState& state, const EventSoundBaseline& baseline)
{
    for (const Contact& contact : state.contacts) {
        // Only the step from offline straight to online counts: offline to away, or away to
        // online, plays nothing.
        const auto previous = baseline.previousPresence.constFind(contact.uin);
        // A contact new to the list plays nothing, whatever its presence.
        if (previous != baseline.previousPresence.cend() && *previous == PresenceStatus::offline &&
            contact.presence == PresenceStatus::online)
            return true;
    }
    return false;
}

bool someRequestIsNew(const ApplicationState& state, const EventSoundBaseline& baseline)
{
    for (const AuthorizationRequest& request : state.authorizationRequests) {
        // Against an empty baseline every pending request is new, whereas contacts stay silent
        // then.
        if (!baseline.previousAuthorizationIDs.contains(request.id))
            return true;
    }
    return false;
}

} // namespace

void EventSoundBaseline::remember(const ApplicationState& state)
{
    // Emptying first drops contacts and requests that are gone, so a contact removed and later
    // added again counts as new.
    previousPresence.clear();
    for (const Contact& contact : state.contacts)
        previousPresence.insert(contact.uin, contact.presence);
    previousAuthorizationIDs.clear();
    for (const AuthorizationRequest& request : state.authorizationRequests)
        previousAuthorizationIDs.insert(request.id);
}

void EventSoundBaseline::clear()
{
    previousPresence.clear();
    previousAuthorizationIDs.clear();
}

QStringList eventSounds(const ApplicationState& state, const EventSoundOptions& options,
                        EventSoundBaseline& baseline)
{
    QStringList sounds;
    if (options.eventSounds) {
        // This is the user's own presence, not that of the contact who came online.
        const bool idleSuppressed = options.suppressIdleAlerts && isIdle(state.selectedPresence);
        if (!idleSuppressed && options.contactOnlineSound && someContactCameOnline(state, baseline))
            sounds.append(popSoundName);
        // Idle suppression leaves requests audible: they wait for an answer.
        if (options.authorizationSound && someRequestIsNew(state, baseline))
            sounds.append(glassSoundName);
    }
    // Done even when sounds are off or suppressed, so changes passed over in silence are not
    // announced later.
    baseline.remember(state);
    return sounds;
}

} // namespace zav
