#pragma once

#include "domain/ApplicationAction.h"
#include "domain/ApplicationState.h"
#include "domain/ChatMessage.h"
#include "domain/ContactGroup.h"
#include "domain/Conversations.h"

#include <QList>
#include <QString>

#include <optional>

// The only way the state changes. Every check runs before anything is changed, so an
// action that is refused with a DomainError leaves the state exactly as it was. The
// reducer reads no clock, no random source and no file.
namespace zav::ApplicationReducer {

// Applies the action to a copy and returns it.
ApplicationState reduce(ApplicationState state, const ApplicationAction& action);

// Applies the action in place, without copying the conversations: the cost of one action
// does not grow with the number of messages held. Throws DomainError with the state
// untouched.
void apply(ApplicationState& state, const ApplicationAction& action);

// Whether a message may enter a conversation of the signed-in account (either
// direction): invalidUIN for no valid signed-in UIN or a peer that is invalid or oneself,
// invalidMessageLength for a text over the byte limit or a message with nothing in it.
void validateMessage(const ChatMessage& message, std::optional<quint64> activeUIN);

// Whether any message of any conversation has this server id (as Unicode text).
bool containsServerID(const Conversations& conversations, const QString& serverID);

// The group order: ascending sortOrder, then name by Unicode scalars after canonical
// normalisation; a stable sort.
QList<ContactGroup> sortedGroups(QList<ContactGroup> groups);

} // namespace zav::ApplicationReducer
