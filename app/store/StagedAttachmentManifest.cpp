/*
 * Converts the staging manifest to compact JSON and back; the two functions share no key
 * constants, so a key renamed in one must be renamed in the other.
 */
#include "app/store/StagedAttachmentManifest.h"

#include "domain/MessageJson.h"
#include "platform/json/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zav {

QByteArray encodeStagedAttachmentManifest(const StagedAttachmentManifest& manifest)
{
    QJsonObject object;
    object.insert(QStringLiteral("clientMessageID"), manifest.clientMessageID);
    // JSON values in Qt take signed 64-bit integers, hence the cast; numbers up to
    // 9223372036854775807 keep their value.
    object.insert(QStringLiteral("peerUIN"), static_cast<qint64>(manifest.peerUIN));
    object.insert(QStringLiteral("descriptor"), toJson(manifest.descriptor));
    object.insert(QStringLiteral("timestamp"), manifest.timestamp.secondsSinceReferenceDate());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

StagedAttachmentManifest decodeStagedAttachmentManifest(const QByteArray& document)
{
    const json::ObjectReader reader(json::parseObject(document));
    // The values are matched to the fields by position, so they must follow the struct's
    // declaration order.
    return StagedAttachmentManifest{
        reader.string(QStringLiteral("clientMessageID")),
        reader.uint64(QStringLiteral("peerUIN")),
        attachmentDescriptorFromJson(reader.nested(QStringLiteral("descriptor"))),
        reader.date(QStringLiteral("timestamp")),
    };
}

} // namespace zav
