#pragma once

#include <QString>

#include <optional>

namespace zav {

// The whole text read as an unsigned 64-bit decimal number: an optional "+" or "-", then
// one or more ASCII digits and nothing else (no spaces). "-" is taken only before a zero
// value. Anything else, or a value past the 64-bit range, gives nothing.
std::optional<quint64> parseUnsignedDecimal(const QString& text);

} // namespace zav
