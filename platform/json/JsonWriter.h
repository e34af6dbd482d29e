#pragma once

#include "platform/core/Date.h"

#include <QByteArray>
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
// An unsigned integer, exact up to 2^63 - 1.
QJsonValue unsignedValue(quint64 value);

} // namespace json
} // namespace zav
