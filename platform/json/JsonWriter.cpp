/*
 * Turns values into QJsonValue form and whole trees into text. Integers above the signed 64-bit
 * range go into holder objects, which documentText replaces with bare digits, so a tree containing
 * one must be written through documentText.
 */
#include "platform/json/JsonWriter.h"

#include "platform/json/WideUnsigned.h"

#include <QString>

#include <cmath>
#include <limits>

namespace zav::json {

QJsonValue dateValue(Date date)
{
    const double seconds = date.secondsSinceReferenceDate();
    if (!std::isfinite(seconds))
        throw JsonEncodingError();
    return seconds;
}

QJsonValue base64Value(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QJsonValue unsignedValue(quint64 value)
{
    // 9223372036854775807 is stored directly; one more needs a holder.
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value);
    return wide::holder(value);
}

QByteArray documentText(const QJsonObject& object, QJsonDocument::JsonFormat format)
{
    return wide::unwrap(QJsonDocument(object).toJson(format));
}

QByteArray documentText(const QJsonArray& array, QJsonDocument::JsonFormat format)
{
    return wide::unwrap(QJsonDocument(array).toJson(format));
}

} // namespace zav::json
