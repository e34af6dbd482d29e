/*
 * Carries unsigned integers above 2^63 - 1 through Qt's JSON classes without rounding them to
 * doubles. On reading, wrap rewrites such numbers in the text as one-key objects with the digits
 * as a string, and heldValue recovers the integer. On writing, holder builds the same object and
 * unwrap turns its text back into bare digits. Both directions depend on the same key and on its
 * escaped spelling.
 */
#include "platform/json/WideUnsigned.h"

#include "platform/core/DecimalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace zav::json::wide {

namespace {

constexpr quint64 widestSigned = quint64(std::numeric_limits<qint64>::max());

// Starts with U+0000, so no record's key can be mistaken for it.
const QString& holderKey()
{
    // The length is given explicitly because the text begins with a null character, where a search
    // for the terminator would stop at once.
    static const QString key = QStringView(u"\0uint64", 7).toString();
    return key;
}

// The key as Qt writes it, quotes included: "\u0000uint64".
const QByteArray& holderKeyText()
{
    static const QByteArray text = [] {
        const QByteArray array = QJsonDocument(QJsonArray{holderKey()}).toJson(QJsonDocument::Compact);
        // The compact array is the quoted key between two brackets, so dropping the first and last
        // byte leaves the key exactly as toJson spells it.
        return array.mid(1, array.size() - 2);
    }();
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNumberCharacter(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Gives a value only for plain digits above widestSigned: 9223372036854775808 qualifies,
// 9223372036854775807 does not. Signs, fractions, exponents and leading zeros yield nothing.
std::optional<quint64> wideValue(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.front() == '0')
        return std::nullopt;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
    }
    const auto value = parseUnsignedDecimal(QString::fromLatin1(digits));
    if (!value || *value <= widestSigned)
        return std::nullopt;
    return value;
}

// The end of the string token that starts with the quote at `start`.
qsizetype endOfString(const QByteArray& text, qsizetype start)
{
    qsizetype index = start + 1;
    while (index < text.size()) {
        // A backslash takes the next byte with it, so an escaped quote does not end the string.
        // The jump can pass the end of the text, which is why an unclosed string returns
        // text.size().
        if (text.at(index) == '\\')
            index += 2;
        else if (text.at(index++) == '"')
            return index;
    }
    return text.size();
}

qsizetype skipSpaceForward(const QByteArray& text, qsizetype index)
{
    while (index < text.size() && isSpace(text.at(index)))
        ++index;
    return index;
}

// The span of a holder whose key text starts at `keyStart`, and the digits it carries.
// Outside strings an unescaped quote only delimits them, so the key text right after an
// opening brace is the start of a holder and never part of a text value.
struct HolderSpan {
    // The span runs from the opening brace to just past the closing one.
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray digits;
};

std::optional<HolderSpan> holderAt(const QByteArray& text, qsizetype keyStart)
{
    qsizetype begin = keyStart - 1;
    // Whitespace is allowed between all the parts because indented output puts the key on its own
    // line.
    while (begin >= 0 && isSpace(text.at(begin)))
        --begin;
    if (begin < 0 || text.at(begin) != '{')
        return std::nullopt;
    qsizetype index = skipSpaceForward(text, keyStart + holderKeyText().size());
    if (index >= text.size() || text.at(index) != ':')
        return std::nullopt;
    index = skipSpaceForward(text, index + 1);
    if (index >= text.size() || text.at(index) != '"')
        return std::nullopt;
    const qsizetype digitsStart = index + 1;
    qsizetype digitsEnd = digitsStart;
    while (digitsEnd < text.size() && isDigit(text.at(digitsEnd)))
        ++digitsEnd;
    if (digitsEnd >= text.size() || text.at(digitsEnd) != '"')
        return std::nullopt;
    index = skipSpaceForward(text, digitsEnd + 1);
    if (index >= text.size() || text.at(index) != '}')
        return std::nullopt;
    return HolderSpan{begin, index + 1, text.mid(digitsStart, digitsEnd - digitsStart)};
}

} // namespace

// Meant for values above widestSigned, since heldValue does not recognise a holder with a smaller
// one.
QJsonValue holder(quint64 value)
{
    return QJsonObject{{holderKey(), QString::number(value)}};
}

std::optional<quint64> heldValue(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // An object with further keys is ordinary data, even if one of them is the holder key.
    if (object.size() != 1)
        return std::nullopt;
    const QJsonValue digits = object.value(holderKey());
    if (!digits.isString())
        return std::nullopt;
    return wideValue(digits.toString().toLatin1());
}

QByteArray unwrap(const QByteArray& text)
{
    qsizetype keyStart = text.indexOf(holderKeyText());
    if (keyStart < 0)
        return text;
    QByteArray result;
    result.reserve(text.size());
    qsizetype copied = 0;
    while (keyStart >= 0) {
        const auto span = holderAt(text, keyStart);
        // A match that is no holder stays in the uncopied stretch and is carried over unchanged
        // with the next append.
        if (span && span->begin >= copied) {
            result.append(text.mid(copied, span->begin - copied));
            result.append(span->digits);
            copied = span->end;
        }
        keyStart = text.indexOf(holderKeyText(), keyStart + 1);
    }
    result.append(text.mid(copied));
    return result;
}

QByteArray wrap(const QByteArray& text)
{
    QByteArray result;
    qsizetype copied = 0;
    qsizetype index = 0;
    while (index < text.size()) {
        const char c = text.at(index);
        if (c == '"') {
            // Strings are skipped whole, so digits inside keys and text values are left alone.
            index = endOfString(text, index);
            continue;
        }
        if (!isNumberCharacter(c)) {
            ++index;
            continue;
        }
        qsizetype end = index;
        // The token is taken in full so that -9223372036854775809 or 12345678901234567890.5 is
        // judged as one number and not wrapped in part.
        while (end < text.size() && isNumberCharacter(text.at(end)))
            ++end;
        const QByteArrayView token(text.constData() + index, end - index);
        if (wideValue(token)) {
            result.append(text.mid(copied, index - copied));
            result.append('{').append(holderKeyText()).append(":\"").append(token).append("\"}");
            copied = end;
        }
        index = end;
    }
    // Wrapping a token moves copied past 0, so 0 means nothing changed and the input can be
    // returned as it is.
    if (copied == 0)
        return text;
    result.append(text.mid(copied));
    return result;
}

} // namespace zav::json::wide
