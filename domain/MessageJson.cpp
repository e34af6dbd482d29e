/*
 * Turns messages, contact cards and attachment descriptors into JSON and back. The encoders build
 * on one another: a message's object embeds the array of its cards and the object of its
 * attachment, and the document functions pass the finished value on to be written as text.
 * Decoding runs the other way: the text is parsed first, then wrapped in an ObjectReader from
 * which the fields are pulled key by key. No state is kept between calls. Each encoder and its
 * decoder must agree on the spelling and form of every key.
 */
#include "domain/MessageJson.h"

#include "domain/EnumJson.h"
#include "platform/json/JsonWriter.h"


namespace zav {

QJsonObject toJson(const SharedContactCard& card)
{
    return QJsonObject{
        {QStringLiteral("uin"), json::unsignedValue(card.uin)},
        {QStringLiteral("displayName"), card.displayName},
    };
}

QJsonObject toJson(const AttachmentDescriptor& descriptor)
{
    // These keys are written even when the value is zero, false or empty, because the decoder
    // reads them with its non-optional calls; only the two dates depend on being set.
    QJsonObject object{
        {QStringLiteral("id"), descriptor.id},
        {QStringLiteral("kind"), json::enumValue(descriptor.kind)},
        {QStringLiteral("filename"), descriptor.filename},
        {QStringLiteral("mediaType"), descriptor.mediaType},
        {QStringLiteral("byteLength"), json::unsignedValue(descriptor.byteLength)},
        {QStringLiteral("sha256"), json::base64Value(descriptor.sha256)},
        {QStringLiteral("durationMilliseconds"), json::unsignedValue(descriptor.durationMilliseconds)},
        {QStringLiteral("unavailable"), descriptor.unavailable},
    };
    if (descriptor.acceptedAt)
        object.insert(QStringLiteral("acceptedAt"), json::dateValue(*descriptor.acceptedAt));
    if (descriptor.expiresAt)
        object.insert(QStringLiteral("expiresAt"), json::dateValue(*descriptor.expiresAt));
    return object;
}

QJsonArray toJson(const QList<SharedContactCard>& cards)
{
    QJsonArray array;
    for (const SharedContactCard& card : cards)
        array.append(toJson(card));
    return array;
}

QJsonObject toJson(const ChatMessage& message)
{
    // A message without cards still gets sharedContacts, as an empty array, since the decoder asks
    // for that key without testing for it first.
    QJsonObject object{
        {QStringLiteral("id"), message.id},
        {QStringLiteral("peerUIN"), json::unsignedValue(message.peerUIN)},
        {QStringLiteral("outgoing"), message.outgoing},
        {QStringLiteral("text"), message.text},
        {QStringLiteral("timestamp"), json::dateValue(message.timestamp)},
        {QStringLiteral("delivery"), json::enumValue(message.delivery)},
        {QStringLiteral("sharedContacts"), toJson(message.sharedContacts)},
    };
    if (message.serverID)
        object.insert(QStringLiteral("serverID"), *message.serverID);
    if (message.attachment)
        object.insert(QStringLiteral("attachment"), toJson(*message.attachment));
    return object;
}

SharedContactCard sharedContactCardFromJson(const json::ObjectReader& reader)
{
    return SharedContactCard{
        reader.uint64(QStringLiteral("uin")),
        reader.string(QStringLiteral("displayName")),
    };
}

AttachmentDescriptor attachmentDescriptorFromJson(const json::ObjectReader& reader)
{
    // Values reach the fields by position alone. The id, filename and mediaType all come from the
    // same string call, and both dates from optionalDate, so swapping two of them would still
    // compile but fill the wrong fields.
    return AttachmentDescriptor{
        reader.string(QStringLiteral("id")),
        json::readAttachmentKind(reader, QStringLiteral("kind")),
        reader.string(QStringLiteral("filename")),
        reader.string(QStringLiteral("mediaType")),
        reader.uint64(QStringLiteral("byteLength")),
        reader.base64(QStringLiteral("sha256")),
        reader.uint32(QStringLiteral("durationMilliseconds")),
        reader.optionalDate(QStringLiteral("acceptedAt")),
        reader.optionalDate(QStringLiteral("expiresAt")),
        reader.boolean(QStringLiteral("unavailable")),
    };
}

QList<SharedContactCard> sharedContactCardsFromJson(const QJsonArray& array, const QString& path)
{
    QList<SharedContactCard> cards;
    cards.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        // Names the element in errors: with the path "sharedContacts" the third card is reported
        // as "sharedContacts[2]", with the empty default path as "[2]".
        const QString elementPath = path + u'[' + QString::number(index) + u']';
        const QJsonValue value = array.at(index);
        // Null has to be tested first: it is not an object either, so the next test would report
        // it as a type mismatch instead of a missing value.
        if (value.isNull())
            throw JsonDecodingError(JsonDecodingError::Kind::valueNotFound, elementPath);
        if (!value.isObject())
            throw JsonDecodingError(JsonDecodingError::Kind::typeMismatch, elementPath);
        cards.append(sharedContactCardFromJson(json::ObjectReader(value.toObject(), elementPath)));
    }
    return cards;
}

ChatMessage chatMessageFromJson(const json::ObjectReader& reader)
{
    // Braced initialisation reads the keys in field order, so the first bad key is the one
    // reported.
    ChatMessage message{
        reader.string(QStringLiteral("id")),
        reader.optionalString(QStringLiteral("serverID")),
        reader.uint64(QStringLiteral("peerUIN")),
        reader.boolean(QStringLiteral("outgoing")),
        reader.string(QStringLiteral("text")),
        reader.date(QStringLiteral("timestamp")),
        json::readDeliveryState(reader, QStringLiteral("delivery")),
        reader.objects<SharedContactCard>(QStringLiteral("sharedContacts"), sharedContactCardFromJson),
        std::nullopt,
    };
    // Filled in after the braces because the nested reader is wanted only when the key exists;
    // until then nullopt holds the field's place. A bad attachment is therefore reported only
    // after the other keys have been read.
    if (reader.contains(QStringLiteral("attachment")))
        message.attachment = attachmentDescriptorFromJson(reader.nested(QStringLiteral("attachment")));
    return message;
}

QByteArray toJsonDocument(const AttachmentDescriptor& descriptor)
{
    return json::documentText(toJson(descriptor));
}

QByteArray toJsonDocument(const ChatMessage& message)
{
    return json::documentText(toJson(message));
}

QByteArray toJsonDocument(const QList<SharedContactCard>& cards)
{
    return json::documentText(toJson(cards));
}

AttachmentDescriptor attachmentDescriptorFromJsonDocument(const QByteArray& document)
{
    return attachmentDescriptorFromJson(json::ObjectReader(json::parseObject(document)));
}

ChatMessage chatMessageFromJsonDocument(const QByteArray& document)
{
    return chatMessageFromJson(json::ObjectReader(json::parseObject(document)));
}

QList<SharedContactCard> sharedContactCardsFromJsonDocument(const QByteArray& document)
{
    return sharedContactCardsFromJson(json::parseArray(document));
}

} // namespace zav
