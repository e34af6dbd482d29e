#pragma once

#include "tests/protocol/WireBytes.h"

#include <QByteArray>

#include <string>
#include <string_view>

namespace zav::test {

inline QByteArray toQByteArray(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string toStdString(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A version-1 envelope holding one payload record and nothing else.
inline std::string frameWithPayload(int payloadField, std::string_view payload)
{
    return varintRecord(1, 1) + lengthDelimited(payloadField, payload);
}

// The two's-complement varint record of a signed 64-bit value.
inline std::string signedRecord(int fieldNumber, qint64 value)
{
    return varintRecord(fieldNumber, static_cast<std::uint64_t>(value));
}

} // namespace zav::test
