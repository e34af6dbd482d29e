/*
 * Turns the roster and appearance records into QJsonObject values and back, with one writer and
 * one reader for each record. A key is spelled out once in the writer and again in the matching
 * reader, so a rename has to be made in both or decoding no longer finds what encoding wrote. The
 * readers fill their records by position: the order of the calls must follow the order of the
 * struct's fields, and the key has no say in which field receives the value. The appearance state
 * nests the plain appearance by calling that record's own pair.
 */
#include "domain/RosterJson.h"

#include "domain/EnumJson.h"
#include "platform/json/JsonWriter.h"

namespace zav {

QJsonObject toJson(const Contact& contact)
{
    // Unsigned fields pass through json::unsignedValue because QJsonValue has no unsigned 64-bit
    // form of its own; the signed unreadCount goes in directly.
    QJsonObject object{
        {QStringLiteral("uin"), json::unsignedValue(contact.uin)},
        {QStringLiteral("displayName"), contact.displayName},
        {QStringLiteral("localAlias"), contact.localAlias},
        {QStringLiteral("presence"), json::enumValue(contact.presence)},
        {QStringLiteral("birthdayToday"), contact.birthdayToday},
        {QStringLiteral("mobileOnline"), contact.mobileOnline},
        {QStringLiteral("unreadCount"), contact.unreadCount},
    };
    // Tests for presence, not for content: a group id that is present but empty is still written,
    // and the reader's optionalString is the counterpart of the missing key.
    if (contact.groupID)
        object.insert(QStringLiteral("groupID"), *contact.groupID);
    return object;
}

QJsonObject toJson(const ContactGroup& group)
{
    return QJsonObject{
        {QStringLiteral("id"), group.id},
        {QStringLiteral("name"), group.name},
        {QStringLiteral("sortOrder"), group.sortOrder},
    };
}

QJsonObject toJson(const ServerPrivacy& privacy)
{
    return QJsonObject{
        {QStringLiteral("requireContactAuthorization"), privacy.requireContactAuthorization},
        {QStringLiteral("acceptMessagesOnlyFromContacts"), privacy.acceptMessagesOnlyFromContacts},
        {QStringLiteral("hidePresenceOutsideContacts"), privacy.hidePresenceOutsideContacts},
        {QStringLiteral("revision"), json::unsignedValue(privacy.revision)},
    };
}

QJsonObject toJson(const ConversationAppearance& appearance)
{
    // All nine fields are written each time, with no defaults left out, because the reader asks
    // for every one of them.
    return QJsonObject{
        {QStringLiteral("preferredFont"), appearance.preferredFont},
        {QStringLiteral("fallbackFamily"), json::enumValue(appearance.fallbackFamily)},
        {QStringLiteral("fontSizeTenths"), json::unsignedValue(appearance.fontSizeTenths)},
        {QStringLiteral("incomingTextRGB"), json::unsignedValue(appearance.incomingTextRGB)},
        {QStringLiteral("outgoingTextRGB"), json::unsignedValue(appearance.outgoingTextRGB)},
        {QStringLiteral("incomingBackgroundRGB"), json::unsignedValue(appearance.incomingBackgroundRGB)},
        {QStringLiteral("outgoingBackgroundRGB"), json::unsignedValue(appearance.outgoingBackgroundRGB)},
        {QStringLiteral("historyBackgroundRGB"), json::unsignedValue(appearance.historyBackgroundRGB)},
        {QStringLiteral("composerBackgroundRGB"), json::unsignedValue(appearance.composerBackgroundRGB)},
    };
}

QJsonObject toJson(const ConversationAppearanceState& state)
{
    // The appearance is written whatever the reset flag says, and the reader asks for it just the
    // same, so a reset state still needs a complete nested object.
    return QJsonObject{
        {QStringLiteral("peerUIN"), json::unsignedValue(state.peerUIN)},
        {QStringLiteral("revision"), json::unsignedValue(state.revision)},
        {QStringLiteral("reset"), state.reset},
        {QStringLiteral("appearance"), toJson(state.appearance)},
        {QStringLiteral("mutationID"), state.mutationID},
    };
}

Contact contactFromJson(const json::ObjectReader& reader)
{
    // Braced initialisers are evaluated from left to right, so the fields are read in this order
    // and the first one that throws decides which error the caller sees.
    return Contact{
        reader.uint64(QStringLiteral("uin")),
        reader.string(QStringLiteral("displayName")),
        reader.string(QStringLiteral("localAlias")),
        reader.optionalString(QStringLiteral("groupID")),
        json::readPresenceStatus(reader, QStringLiteral("presence")),
        reader.boolean(QStringLiteral("birthdayToday")),
        reader.boolean(QStringLiteral("mobileOnline")),
        reader.int64(QStringLiteral("unreadCount")),
    };
}

ContactGroup contactGroupFromJson(const json::ObjectReader& reader)
{
    return ContactGroup{
        reader.string(QStringLiteral("id")),
        reader.string(QStringLiteral("name")),
        reader.int64(QStringLiteral("sortOrder")),
    };
}

ServerPrivacy serverPrivacyFromJson(const json::ObjectReader& reader)
{
    // The three flags share one type, so two swapped lines would still compile and silently
    // exchange the settings.
    return ServerPrivacy{
        reader.boolean(QStringLiteral("requireContactAuthorization")),
        reader.boolean(QStringLiteral("acceptMessagesOnlyFromContacts")),
        reader.boolean(QStringLiteral("hidePresenceOutsideContacts")),
        reader.uint64(QStringLiteral("revision")),
    };
}

ConversationAppearance conversationAppearanceFromJson(const json::ObjectReader& reader)
{
    // The six colours are neighbouring values of one type; their order here is the only thing that
    // keeps text and background apart.
    return ConversationAppearance{
        reader.string(QStringLiteral("preferredFont")),
        json::readConversationFontFallback(reader, QStringLiteral("fallbackFamily")),
        reader.uint32(QStringLiteral("fontSizeTenths")),
        reader.uint32(QStringLiteral("incomingTextRGB")),
        reader.uint32(QStringLiteral("outgoingTextRGB")),
        reader.uint32(QStringLiteral("incomingBackgroundRGB")),
        reader.uint32(QStringLiteral("outgoingBackgroundRGB")),
        reader.uint32(QStringLiteral("historyBackgroundRGB")),
        reader.uint32(QStringLiteral("composerBackgroundRGB")),
    };
}

ConversationAppearanceState conversationAppearanceStateFromJson(const json::ObjectReader& reader)
{
    // The inner object gets a reader of its own, and an error thrown there passes straight
    // through, so no outer state is built around a bad appearance.
    return ConversationAppearanceState{
        reader.uint64(QStringLiteral("peerUIN")),
        reader.uint64(QStringLiteral("revision")),
        reader.boolean(QStringLiteral("reset")),
        conversationAppearanceFromJson(reader.nested(QStringLiteral("appearance"))),
        reader.string(QStringLiteral("mutationID")),
    };
}

} // namespace zav
