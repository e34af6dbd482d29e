#pragma once

#include "domain/Contact.h"
#include "domain/ContactGroup.h"
#include "domain/ConversationAppearance.h"
#include "domain/ConversationAppearanceState.h"
#include "domain/ServerPrivacy.h"
#include "platform/json/JsonReader.h"

#include <QJsonObject>

// JSON forms of the roster and appearance records: keys are the field names, enumerations
// their raw values, an absent groupID leaves its key out. Decoding throws
// JsonDecodingError and never returns half a record.
namespace zav {

QJsonObject toJson(const Contact& contact);
QJsonObject toJson(const ContactGroup& group);
QJsonObject toJson(const ServerPrivacy& privacy);
QJsonObject toJson(const ConversationAppearance& appearance);
QJsonObject toJson(const ConversationAppearanceState& state);

Contact contactFromJson(const json::ObjectReader& reader);
ContactGroup contactGroupFromJson(const json::ObjectReader& reader);
ServerPrivacy serverPrivacyFromJson(const json::ObjectReader& reader);
// Reads the fields only; whether the appearance is valid is the caller's test.
ConversationAppearance conversationAppearanceFromJson(const json::ObjectReader& reader);
ConversationAppearanceState conversationAppearanceStateFromJson(const json::ObjectReader& reader);

} // namespace zav
