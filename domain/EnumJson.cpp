/*
 * Reads enumerations through an ObjectReader: the raw number or text is fetched by key, converted,
 * and reported as corrupted under that key if it names no case.
 */
#include "domain/EnumJson.h"

namespace zav::json {

PresenceStatus readPresenceStatus(const ObjectReader& reader, const QString& key)
{
    const auto status = presenceStatusFromRawValue(reader.int64(key));
    if (!status)
        reader.failCorrupted(key);
    // Relies on failCorrupted not returning, as the optional would be empty here; the other
    // readers below depend on this too.
    return *status;
}

std::optional<PresenceStatus> readOptionalPresenceStatus(const ObjectReader& reader, const QString& key)
{
    // Only an absent key gives no value; a present key with an unknown number still fails.
    if (!reader.contains(key))
        return std::nullopt;
    return readPresenceStatus(reader, key);
}

AttachmentKind readAttachmentKind(const ObjectReader& reader, const QString& key)
{
    const auto kind = attachmentKindFromRawValue(reader.int64(key));
    if (!kind)
        reader.failCorrupted(key);
    return *kind;
}

DeliveryState readDeliveryState(const ObjectReader& reader, const QString& key)
{
    const auto state = deliveryStateFromRawValue(reader.string(key));
    if (!state)
        reader.failCorrupted(key);
    return *state;
}

ConversationFontFallback readConversationFontFallback(const ObjectReader& reader, const QString& key)
{
    const auto fallback = conversationFontFallbackFromRawValue(reader.string(key));
    if (!fallback)
        reader.failCorrupted(key);
    return *fallback;
}

} // namespace zav::json
