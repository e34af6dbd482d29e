/*
 * Converts between readable hex and raw bytes and builds or lists protobuf records with its own
 * varint code, so tests can check the generated binding against something separate from it. The
 * builders return plain strings, which lets one record be passed as the payload of another to nest
 * messages. Bad hex throws, as it is a mistake in the test, while bad wire bytes are an expected
 * input and are marked in the layout text.
 */
#include "tests/protocol/WireBytes.h"

#include <stdexcept>

namespace zav::test {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Moves position past the bytes it reads, also when it fails. Fails when the input ends inside the
// number or when the tenth byte still announces another.
bool readVarint(std::string_view bytes, std::size_t& position, std::uint64_t& value, int& length)
{
    value = 0;
    length = 0;
    // Ten groups of seven bits: a 64-bit value needs nine full groups and one more bit.
    for (int shift = 0; shift < 70; shift += 7) {
        if (position >= bytes.size())
            return false;
        const auto byte = static_cast<unsigned char>(bytes[position++]);
        ++length;
        if (shift < 64)
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

} // namespace

std::string fromHex(std::string_view hex)
{
    std::string bytes;
    // The first digit of a pair waits here; -1 means none is waiting. Whitespace is skipped before
    // this is looked at, so it may even split a pair.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        const int digit = hexDigit(c);
        if (digit < 0)
            throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!hex.empty())
            hex.push_back(' ');
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

std::string varint(std::uint64_t value)
{
    std::string bytes;
    // Seven bits at a time, lowest first, with the top bit set on all but the last byte: 300
    // becomes AC 02. Zero skips the loop and still yields one byte.
    while (value >= 0x80) {
        bytes.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string lengthDelimited(int fieldNumber, std::string_view payload)
{
    // Wire type 2 sits in the low three bits. Field 16 gives 16 * 8 + 2 = 130, which is itself a
    // two-byte varint, 82 01.
    return varint((static_cast<std::uint64_t>(fieldNumber) << 3) | 2) + varint(payload.size())
        + std::string(payload);
}

std::string varintRecord(int fieldNumber, std::uint64_t value)
{
    return varint(static_cast<std::uint64_t>(fieldNumber) << 3) + varint(value);
}

std::string wireLayout(std::string_view bytes)
{
    std::string layout;
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::uint64_t tag = 0;
        int length = 0;
        // The tag itself is cut off or too long, so there is no field number to print.
        if (!readVarint(bytes, position, tag, length))
            return layout + (layout.empty() ? "!" : " !");
        std::string token = std::to_string(tag >> 3) + ":";
        std::uint64_t value = 0;
        bool ok = true;
        switch (tag & 7) {
        case 0:
            ok = readVarint(bytes, position, value, length);
            token += length == 10 ? "v10" : "v";
            break;
        case 1:
            ok = position + 8 <= bytes.size();
            position += 8;
            token += "f64";
            break;
        case 2:
            // Compares with what is left instead of adding to position, so a huge announced length
            // cannot wrap around and pass.
            ok = readVarint(bytes, position, value, length) && value <= bytes.size() - position;
            position += static_cast<std::size_t>(value);
            token += "l";
            break;
        case 3:
            token += "g";
            break;
        case 5:
            ok = position + 4 <= bytes.size();
            position += 4;
            token += "f32";
            break;
        default:
            ok = false;
        }
        if (!layout.empty())
            layout += ' ';
        layout += token;
        // The token is added before this exit, so the layout names the record that broke: 0A 05 61
        // gives "1:l !".
        if (!ok)
            return layout + " !";
    }
    return layout;
}

} // namespace zav::test
