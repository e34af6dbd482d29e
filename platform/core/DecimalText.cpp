/*
 * Builds a 64-bit value digit by digit, testing for overflow before each step because unsigned
 * arithmetic would wrap silently.
 */
#include "platform/core/DecimalText.h"

#include <limits>

namespace zav {

std::optional<quint64> parseUnsignedDecimal(const QString& text)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < text.size() && (text.at(index) == u'+' || text.at(index) == u'-')) {
        negative = text.at(index) == u'-';
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    quint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c - u'0');
        // Keeps value * 10 + digit within 18446744073709551615: at value 1844674407370955161 a
        // digit 5 passes, while 6 lowers the limit to 1844674407370955160 and is rejected.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace zav
