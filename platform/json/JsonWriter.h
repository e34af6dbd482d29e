#pragma once

#include "platform/core/Date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <exception>

namespace zav {

// A value that JSON cannot express, such as a date that is not a finite number.
class JsonEncodingError : public std::exception {
public:
    const char* what() const noexcept override { return "JSON encoding failed: invalid value"; }
};

namespace json {

// Seconds since 2001-01-01 as a JSON number; throws JsonEncodingError when not finite.
QJsonValue dateValue(Date date);
// Standard base64 with "=" padding.
QJsonValue base64Value(const QByteArray& bytes);
// An unsigned integer, exact over the whole 64-bit range when the tree is written with
// documentText and read back with parseObject or parseArray.
QJsonValue unsignedValue(quint64 value);

// The document's UTF-8 text, with every unsigned value written as exact integer text.
QByteArray documentText(const QJsonObject& object, QJsonDocument::JsonFormat format = QJsonDocument::Compact);
QByteArray documentText(const QJsonArray& array, QJsonDocument::JsonFormat format = QJsonDocument::Compact);

} // namespace json
} // namespace zav
