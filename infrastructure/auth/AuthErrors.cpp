/*
 * Turns failed account-service calls into comparable, describable values. An error body goes
 * through decode, which parses the JSON, picks the nested or flat shape and hands either one to
 * the same readDetails helper; a JsonDecodingError thrown on the way ends there as an empty
 * result. Retry-After text takes its own path through parseRetryAfter, which reports bad input the
 * same way. The what() texts are fixed literals or built from the status alone, and service texts
 * are compared by canonical Unicode equivalence.
 */
#include "infrastructure/auth/AuthErrors.h"

#include "platform/core/UnicodeText.h"
#include "platform/json/JsonReader.h"

#include <limits>

namespace zav {

namespace {

// An array of integers read as strictly as any integer field: each element a JSON number
// with an integral value inside the signed 64-bit range.
QList<qint64> readIntegers(const json::ObjectReader& reader, const QString& key)
{
    // Each element is wrapped in a one-key object so that the reader's own int64 check applies to
    // it. One bad element throws and discards the whole list; an empty array gives an empty list.
    const QJsonArray elements = reader.array(key);
    QList<qint64> values;
    values.reserve(elements.size());
    const QString element = QStringLiteral("element");
    for (const QJsonValue& value : elements)
        values.append(json::ObjectReader(QJsonObject{{element, value}}, reader.path()).int64(element));
    return values;
}

std::optional<QList<qint64>> readOptionalIntegers(const json::ObjectReader& reader, const QString& key)
{
    // An absent key and an empty array stay distinguishable: the first gives nothing, the second a
    // list without elements.
    if (!reader.contains(key))
        return std::nullopt;
    return readIntegers(reader, key);
}

AuthErrorResponse::Details readDetails(const json::ObjectReader& reader)
{
    // The initialisers fill Details by position, so their order must follow the declaration; code
    // and message are both QString, and a swap would still compile.
    return AuthErrorResponse::Details{
        reader.string(QStringLiteral("code")),
        reader.string(QStringLiteral("message")),
        readOptionalIntegers(reader, QStringLiteral("supported_versions")),
    };
}

} // namespace

const char* caseName(AuthClientError::Case kind) noexcept
{
    using Case = AuthClientError::Case;
    // With no default label, a compiler can warn when a new enumerator is not handled here. The
    // return after the switch covers values outside the enumeration.
    switch (kind) {
    case Case::requestTooLarge:
        return "requestTooLarge";
    case Case::responseTooLarge:
        return "responseTooLarge";
    case Case::nonHTTPResponse:
        return "nonHTTPResponse";
    case Case::missingNoStore:
        return "missingNoStore";
    case Case::malformedResponse:
        return "malformedResponse";
    case Case::invalidAccount:
        return "invalidAccount";
    }
    return "unknown";
}

const char* AuthClientError::what() const noexcept
{
    // Returns literals because the pointer must stay valid without allocating in a noexcept
    // function.
    switch (m_kind) {
    case Case::requestTooLarge:
        return "AuthClientError.requestTooLarge";
    case Case::responseTooLarge:
        return "AuthClientError.responseTooLarge";
    case Case::nonHTTPResponse:
        return "AuthClientError.nonHTTPResponse";
    case Case::missingNoStore:
        return "AuthClientError.missingNoStore";
    case Case::malformedResponse:
        return "AuthClientError.malformedResponse";
    case Case::invalidAccount:
        return "AuthClientError.invalidAccount";
    }
    return "AuthClientError";
}

// The description is built once and kept as a member, so the pointer what() returns lives as long
// as the exception. It is made from the status only, which is also why equality need not compare
// it.
AuthAPIError::AuthAPIError(qint64 statusCode, QString code, QString message, std::optional<qint64> retryAfterSeconds,
                           QList<qint64> supportedVersions)
    : m_statusCode(statusCode)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_retryAfterSeconds(retryAfterSeconds)
    , m_supportedVersions(std::move(supportedVersions))
    , m_description("AuthAPIError: HTTP status " + QByteArray::number(statusCode))
{
}

bool operator==(const AuthAPIError& a, const AuthAPIError& b)
{
    return a.m_statusCode == b.m_statusCode && unicode::canonicallyEqual(a.m_code, b.m_code) &&
           unicode::canonicallyEqual(a.m_message, b.m_message) && a.m_retryAfterSeconds == b.m_retryAfterSeconds &&
           a.m_supportedVersions == b.m_supportedVersions;
}

const char* NetworkExchangeError::what() const noexcept
{
    // Only a time-out gets its own text; other network errors share one, and code() tells them
    // apart.
    return isTimeout() ? "NetworkExchangeError: timed out" : "NetworkExchangeError: exchange failed";
}

bool operator==(const AuthErrorResponse::Details& a, const AuthErrorResponse::Details& b)
{
    // Version lists must match in order as well as content, and an absent list differs from an
    // empty one.
    return unicode::canonicallyEqual(a.code, b.code) && unicode::canonicallyEqual(a.message, b.message) &&
           a.supportedVersions == b.supportedVersions;
}

bool operator==(const AuthErrorResponse& a, const AuthErrorResponse& b)
{
    return unicode::canonicallyEqual(a.code, b.code) && unicode::canonicallyEqual(a.message, b.message) &&
           a.supportedVersions == b.supportedVersions;
}

std::optional<AuthErrorResponse> AuthErrorResponse::decode(const QByteArray& body)
{
    try {
        const json::ObjectReader reader(json::parseObject(body));
        const QString errorKey = QStringLiteral("error");
        // The shape is chosen once, before any field is read. For example, {"error": {"code":
        // "x"}} has no message and gives nothing, even if a message stands at the top level.
        const Details details =
            reader.contains(errorKey) ? readDetails(reader.nested(errorKey)) : readDetails(reader);
        return AuthErrorResponse{details.code, details.message, details.supportedVersions};
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

std::optional<qint64> parseRetryAfter(const QByteArray& value)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < value.size() && (value.at(index) == '+' || value.at(index) == '-')) {
        negative = value.at(index) == '-';
        ++index;
    }
    // Catches both an empty value and a lone sign, which would otherwise come out as 0.
    if (index == value.size())
        return std::nullopt;
    // Accumulate towards the sign so the most negative value fits.
    qint64 result = 0;
    for (; index < value.size(); ++index) {
        const char c = value.at(index);
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            // The bound is tested before multiplying, because signed overflow is undefined. With
            // result -922337203685477580, digit 8 passes and gives exactly the minimum, while
            // digit 9 moves the bound to -922337203685477579 and is refused.
            if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            result = result * 10 - digit;
        } else {
            // The mirror of the negative check: after 922337203685477580, digit 7 reaches the
            // maximum and digit 8 is refused.
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            result = result * 10 + digit;
        }
    }
    return result;
}

} // namespace zav
