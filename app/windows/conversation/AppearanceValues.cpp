#include "app/windows/conversation/AppearanceValues.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace zav {

namespace {

// Whether an out-of-range literal is too small rather than too large: a negative
// exponent, or no exponent and only zeros before the point.
bool underflows(const char* first, const char* last, std::chars_format format)
{
    const char marker = format == std::chars_format::hex ? 'p' : 'e';
    for (const char* c = first; c != last; ++c) {
        if (*c == marker || *c == marker - ('a' - 'A'))
            return c + 1 != last && c[1] == '-';
    }
    for (const char* c = first; c != last && *c != '.'; ++c) {
        if (*c != '0')
            return false;
    }
    return true;
}

// A strict reading of a floating-point literal: optional sign, then a decimal or
// hexadecimal ("0x…p…") number, "inf", "infinity" or "nan", and nothing else.
std::optional<double> parseNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first == last)
        return std::nullopt;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // from_chars accepts neither a plus sign nor a second sign after the first.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, format);
    if (error == std::errc::result_out_of_range) {
        // A magnitude too large for a double reads as infinity, one too small as zero.
        value = underflows(first, end, format) ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (end != last)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

quint32 fontSizeTenthsFromText(const QString& text)
{
    const std::optional<double> number = parseNumber(text);
    if (!number)
        return 100;
    if (!(*number < 72))
        return 720;
    return static_cast<quint32>(std::round(std::max(*number, 6.0) * 10));
}

QString fontSizeText(quint32 tenths)
{
    return QString::number(tenths / 10.0, 'f', 1);
}

quint32 rgbValue(const QColor& colour)
{
    if (!colour.isValid())
        return 0;
    const QColor rgb = colour.toRgb();
    const auto byte = [](float component) {
        return static_cast<quint32>(std::round(std::clamp(component, 0.0f, 1.0f) * 255.0f));
    };
    return byte(rgb.redF()) << 16 | byte(rgb.greenF()) << 8 | byte(rgb.blueF());
}

} // namespace zav
