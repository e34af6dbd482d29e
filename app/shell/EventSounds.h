#pragma once

#include "domain/ApplicationState.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zav {

// The preference options that decide the event sounds.
struct EventSoundOptions {
    bool eventSounds = true;
    bool contactOnlineSound = false;
    bool authorizationSound = false;
    bool suppressIdleAlerts = false;
};

// What the last rendering showed: each contact's presence and the pending request ids.
// A sound plays only for a change against it.
struct EventSoundBaseline {
    QHash<quint64, PresenceStatus> previousPresence;
    QSet<QString> previousAuthorizationIDs;

    void remember(const ApplicationState& state);
    void clear();
};

inline const QString popSoundName = QStringLiteral("Pop");
inline const QString glassSoundName = QStringLiteral("Glass");

// The system sounds one rendering plays: at most one "Pop" for a contact that went from
// offline to online and one "Glass" for a new authorization request. The baseline then
// holds this state.
QStringList eventSounds(const ApplicationState& state, const EventSoundOptions& options,
                        EventSoundBaseline& baseline);

} // namespace zav
