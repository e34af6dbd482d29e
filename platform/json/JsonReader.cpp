/*
 * Parses JSON text and reads typed fields from it, throwing JsonDecodingError at the first
 * mismatch. The text passes through wide::wrap before Qt's parser, so integers too large for
 * qint64 arrive as small holder objects, which the number accessors unpack and the object
 * accessors refuse. Accessors get their value through required, directly or by way of another
 * accessor, then check its type and convert it. Errors carry a path that grows with each nested
 * reader.
 */
#include "platform/json/JsonReader.h"

#include "platform/json/WideUnsigned.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace zav::json {

using Kind = JsonDecodingError::Kind;

namespace {

QJsonDocument parseDocument(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(wide::wrap(document), &error);
    // The empty path stands for the whole document.
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(Kind::dataCorrupted, {});
    return parsed;
}

bool isBase64Character(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// A JSON number as an exact integer when it is one: integers as written, or doubles
// with no fraction below 2^64 in magnitude. Nothing for a fraction or anything larger.
struct WholeNumber {
    // Sign and magnitude are kept apart because no single 64-bit type covers both the negative
    // qint64 values and the upper half of quint64.
    bool negative = false;
    quint64 magnitude = 0;
};

// A held integer is an object to Qt, so isDouble alone would miss it.
bool isNumber(const QJsonValue& value)
{
    return value.isDouble() || wide::heldValue(value);
}

std::optional<WholeNumber> wholeNumber(const QJsonValue& value)
{
    if (const auto held = wide::heldValue(value))
        return WholeNumber{false, *held};
    if (!value.isDouble())
        return std::nullopt;
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger()) {
        const qint64 integer = cbor.toInteger();
        // The negation is unsigned because -2^63 has no positive qint64 counterpart; here it
        // yields the magnitude 2^63.
        if (integer < 0)
            return WholeNumber{true, quint64(0) - quint64(integer)};
        return WholeNumber{false, quint64(integer)};
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    constexpr double twoToThe64 = 18446744073709551616.0;
    // This must precede the cast below, because converting a double of 2^64 or more to quint64 is
    // undefined. A value such as 1e19 still fits.
    if (std::fabs(number) >= twoToThe64)
        return std::nullopt;
    return WholeNumber{number < 0, quint64(std::fabs(number))};
}

} // namespace

QJsonObject parseObject(const QByteArray& document)
{
    const QJsonDocument parsed = parseDocument(document);
    if (!parsed.isObject())
        throw JsonDecodingError(Kind::typeMismatch, {});
    return parsed.object();
}

QJsonArray parseArray(const QByteArray& document)
{
    const QJsonDocument parsed = parseDocument(document);
    if (!parsed.isArray())
        throw JsonDecodingError(Kind::typeMismatch, {});
    return parsed.array();
}

std::optional<QByteArray> decodeStrictBase64(const QString& text)
{
    // Empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // At most two signs count as padding. In "AB==" the loop below tests A and B; in "A===" it
    // meets the first "=" and refuses the text.
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == u'=')
        ++padding;
    for (qsizetype index = 0; index < text.size() - padding; ++index) {
        if (!isBase64Character(text.at(index).unicode()))
            return std::nullopt;
    }
    // Every character is known to be ASCII by now, so toLatin1 loses nothing.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

ObjectReader::ObjectReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

// Null counts as absent here, while required reports it as an error of its own kind.
bool ObjectReader::contains(const QString& key) const
{
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull();
}

// The key "id" in a reader at "user" gives "user.id"; with an empty path the key stands alone.
QString ObjectReader::pathOf(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

void ObjectReader::failCorrupted(const QString& key) const
{
    throw JsonDecodingError(Kind::dataCorrupted, pathOf(key));
}

// Once this returns, the key is present and not null, so callers have only the type and range left
// to check.
QJsonValue ObjectReader::required(const QString& key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        throw JsonDecodingError(Kind::keyNotFound, pathOf(key));
    if (it->isNull())
        throw JsonDecodingError(Kind::valueNotFound, pathOf(key));
    return *it;
}

// The index goes into the path, so a bad "id" in the third element of "items" is reported at
// "items[2].id".
ObjectReader ObjectReader::element(const QJsonArray& elements, qsizetype index, const QString& key) const
{
    const QString elementPath = pathOf(key) + u'[' + QString::number(index) + u']';
    const QJsonValue value = elements.at(index);
    if (value.isNull())
        throw JsonDecodingError(Kind::valueNotFound, elementPath);
    // A held integer passes isObject but was a number in the document, hence the second test.
    if (!value.isObject() || isNumber(value))
        throw JsonDecodingError(Kind::typeMismatch, elementPath);
    return ObjectReader(value.toObject(), elementPath);
}

QString ObjectReader::string(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    return value.toString();
}

bool ObjectReader::boolean(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    return value.toBool();
}

double ObjectReader::number(const QString& key) const
{
    const QJsonValue value = required(key);
    // The result may be rounded, as a double has only 53 significant bits; use uint64 where the
    // exact value matters.
    if (const auto held = wide::heldValue(value))
        return double(*held);
    if (!value.isDouble())
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    return value.toDouble();
}

qint64 ObjectReader::int64(const QString& key) const
{
    const QJsonValue value = required(key);
    // Type comes before value: a string is a typeMismatch, while 1.5 is a number of the right type
    // and ends as dataCorrupted.
    if (!isNumber(value))
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    const auto whole = wholeNumber(value);
    // failCorrupted never returns, so whole can be dereferenced below.
    if (!whole)
        failCorrupted(key);
    constexpr quint64 maximumPositive = quint64(std::numeric_limits<qint64>::max());
    if (whole->negative) {
        // The negative side reaches one further: -9223372036854775808 is accepted although its
        // magnitude exceeds the positive maximum.
        if (whole->magnitude > maximumPositive + 1)
            failCorrupted(key);
        // Unsigned subtraction wraps to the two's complement pattern, so a magnitude of 2^63 gives
        // the lowest qint64 without signed overflow.
        return qint64(quint64(0) - whole->magnitude);
    }
    if (whole->magnitude > maximumPositive)
        failCorrupted(key);
    return qint64(whole->magnitude);
}

quint64 ObjectReader::uint64(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!isNumber(value))
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    const auto whole = wholeNumber(value);
    // Fractions, negative numbers and anything from 2^64 up are corrupted data, not a wrong type.
    if (!whole || (whole->negative && whole->magnitude != 0))
        failCorrupted(key);
    return whole->magnitude;
}

quint32 ObjectReader::uint32(const QString& key) const
{
    const quint64 value = uint64(key);
    // Reading at full width first means 4294967296 is refused instead of wrapping to 0.
    if (value > std::numeric_limits<quint32>::max())
        failCorrupted(key);
    return quint32(value);
}

Date ObjectReader::date(const QString& key) const
{
    return Date::fromSecondsSinceReferenceDate(number(key));
}

// A value that is not a string fails as typeMismatch inside string(); a string that is not strict
// base64 fails as dataCorrupted.
QByteArray ObjectReader::base64(const QString& key) const
{
    const auto decoded = decodeStrictBase64(string(key));
    if (!decoded)
        failCorrupted(key);
    return *decoded;
}

QJsonObject ObjectReader::object(const QString& key) const
{
    const QJsonValue value = required(key);
    // Held integers are refused here for the same reason as in element.
    if (!value.isObject() || isNumber(value))
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    return value.toObject();
}

QJsonArray ObjectReader::array(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw JsonDecodingError(Kind::typeMismatch, pathOf(key));
    return value.toArray();
}

// The child starts with this reader's path extended by the key, so its errors keep the full
// location.
ObjectReader ObjectReader::nested(const QString& key) const
{
    return ObjectReader(object(key), pathOf(key));
}

// Only an absent or null key gives nothing. A value that is present but wrong still throws, here
// and in the optional accessors below.
std::optional<QString> ObjectReader::optionalString(const QString& key) const
{
    return contains(key) ? std::optional(string(key)) : std::nullopt;
}

std::optional<bool> ObjectReader::optionalBoolean(const QString& key) const
{
    return contains(key) ? std::optional(boolean(key)) : std::nullopt;
}

std::optional<qint64> ObjectReader::optionalInt64(const QString& key) const
{
    return contains(key) ? std::optional(int64(key)) : std::nullopt;
}

std::optional<quint64> ObjectReader::optionalUInt64(const QString& key) const
{
    return contains(key) ? std::optional(uint64(key)) : std::nullopt;
}

std::optional<Date> ObjectReader::optionalDate(const QString& key) const
{
    return contains(key) ? std::optional(date(key)) : std::nullopt;
}

std::optional<QJsonObject> ObjectReader::optionalObject(const QString& key) const
{
    return contains(key) ? std::optional(object(key)) : std::nullopt;
}

} // namespace zav::json
