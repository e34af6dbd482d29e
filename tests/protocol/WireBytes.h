#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small helpers for writing and reading protobuf wire bytes by hand in tests,
// independent of the generated binding.
namespace zav::test {

// "08 A0 8D 06" -> bytes; whitespace is ignored.
std::string fromHex(std::string_view hex);

// bytes -> "08 A0 8D 06" (upper case, one space between bytes).
std::string toHex(std::string_view bytes);

// The base-128 varint of value.
std::string varint(std::uint64_t value);

// One length-delimited record: tag, length, payload.
std::string lengthDelimited(int fieldNumber, std::string_view payload);

// One varint record: tag, value.
std::string varintRecord(int fieldNumber, std::uint64_t value);

// The top-level record layout of a message: one token per record in order,
// "N:v" (varint), "N:v10" (a ten-byte varint, i.e. a negative two's-complement
// value), "N:l" (length-delimited), "N:f32", "N:f64" or "N:g" (group),
// separated by single spaces. Malformed input ends with "!".
std::string wireLayout(std::string_view bytes);

} // namespace zav::test
