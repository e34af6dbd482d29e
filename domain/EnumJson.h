#pragma once

#include "domain/AttachmentKind.h"
#include "domain/ConversationFontFallback.h"
#include "domain/DeliveryState.h"
#include "domain/PresenceStatus.h"
#include "platform/json/JsonReader.h"

#include <QJsonValue>

#include <optional>

// Enumerations inside JSON documents: integer enumerations as their raw number, text
// enumerations as their raw text. A value that names no case fails the whole document
// with a data-corruption error.
namespace zav::json {

inline QJsonValue enumValue(PresenceStatus status) { return rawValue(status); }
inline QJsonValue enumValue(AttachmentKind kind) { return rawValue(kind); }
inline QJsonValue enumValue(DeliveryState state) { return rawValue(state); }
inline QJsonValue enumValue(ConversationFontFallback fallback) { return rawValue(fallback); }

PresenceStatus readPresenceStatus(const ObjectReader& reader, const QString& key);
std::optional<PresenceStatus> readOptionalPresenceStatus(const ObjectReader& reader, const QString& key);
AttachmentKind readAttachmentKind(const ObjectReader& reader, const QString& key);
DeliveryState readDeliveryState(const ObjectReader& reader, const QString& key);
ConversationFontFallback readConversationFontFallback(const ObjectReader& reader, const QString& key);

} // namespace zav::json
