#pragma once

#include "domain/AttachmentDescriptor.h"
#include "domain/ChatMessage.h"
#include "domain/SharedContactCard.h"
#include "platform/json/JsonReader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The JSON forms of messages, cards and attachment descriptors, as the history columns
// and the staging manifests store them. Keys are the field names; an absent optional
// leaves its key out. Encoding throws JsonEncodingError for a date that is not finite;
// decoding throws JsonDecodingError and never returns half a record.
namespace zav {

QJsonObject toJson(const SharedContactCard& card);
QJsonObject toJson(const AttachmentDescriptor& descriptor);
QJsonObject toJson(const ChatMessage& message);
QJsonArray toJson(const QList<SharedContactCard>& cards);

SharedContactCard sharedContactCardFromJson(const json::ObjectReader& reader);
AttachmentDescriptor attachmentDescriptorFromJson(const json::ObjectReader& reader);
ChatMessage chatMessageFromJson(const json::ObjectReader& reader);
// Every element must be a card object.
QList<SharedContactCard> sharedContactCardsFromJson(const QJsonArray& array, const QString& path = {});

// Whole documents: compact UTF-8 JSON text.
QByteArray toJsonDocument(const AttachmentDescriptor& descriptor);
QByteArray toJsonDocument(const ChatMessage& message);
QByteArray toJsonDocument(const QList<SharedContactCard>& cards);

AttachmentDescriptor attachmentDescriptorFromJsonDocument(const QByteArray& document);
ChatMessage chatMessageFromJsonDocument(const QByteArray& document);
QList<SharedContactCard> sharedContactCardsFromJsonDocument(const QByteArray& document);

} // namespace zav
