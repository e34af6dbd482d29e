#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>

namespace zav {

// The account client's own failures. No payload and no message text; what() names the
// case only, never anything from the request.
class AuthClientError : public std::exception {
public:
    enum class Case {
        requestTooLarge,
        responseTooLarge,
        nonHTTPResponse,
        missingNoStore,
        malformedResponse,
        invalidAccount,
    };

    explicit AuthClientError(Case kind) noexcept : m_kind(kind) {}

    static AuthClientError requestTooLarge() noexcept { return AuthClientError(Case::requestTooLarge); }
    static AuthClientError responseTooLarge() noexcept { return AuthClientError(Case::responseTooLarge); }
    static AuthClientError nonHTTPResponse() noexcept { return AuthClientError(Case::nonHTTPResponse); }
    static AuthClientError missingNoStore() noexcept { return AuthClientError(Case::missingNoStore); }
    static AuthClientError malformedResponse() noexcept { return AuthClientError(Case::malformedResponse); }
    static AuthClientError invalidAccount() noexcept { return AuthClientError(Case::invalidAccount); }

    Case kind() const noexcept { return m_kind; }
    const char* what() const noexcept override;

    friend bool operator==(const AuthClientError& a, const AuthClientError& b) noexcept
    {
        return a.m_kind == b.m_kind;
    }

private:
    Case m_kind;
};

inline std::size_t qHash(const AuthClientError& error, std::size_t seed = 0) noexcept
{
    return seed ^ static_cast<std::size_t>(error.kind());
}

const char* caseName(AuthClientError::Case kind) noexcept;

// A response whose status the operation does not accept. `message` is what the user sees.
class AuthAPIError : public std::exception {
public:
    AuthAPIError(qint64 statusCode, QString code, QString message, std::optional<qint64> retryAfterSeconds,
                 QList<qint64> supportedVersions);

    qint64 statusCode() const noexcept { return m_statusCode; }
    const QString& code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    std::optional<qint64> retryAfterSeconds() const noexcept { return m_retryAfterSeconds; }
    const QList<qint64>& supportedVersions() const noexcept { return m_supportedVersions; }

    // Names the status only; the service's texts are for the user, not for diagnostics.
    const char* what() const noexcept override { return m_description.constData(); }

    friend bool operator==(const AuthAPIError& a, const AuthAPIError& b);

private:
    qint64 m_statusCode;
    QString m_code;
    QString m_message;
    std::optional<qint64> m_retryAfterSeconds;
    QList<qint64> m_supportedVersions;
    QByteArray m_description;
};

// The exchange itself failed: no connection, a time-out, a TLS failure, a connection cut
// before the whole answer arrived. Carries the network layer's code and nothing of the
// request.
class NetworkExchangeError : public std::exception {
public:
    explicit NetworkExchangeError(QNetworkReply::NetworkError code) noexcept : m_code(code) {}

    static NetworkExchangeError timedOut() noexcept { return NetworkExchangeError(QNetworkReply::TimeoutError); }

    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    bool isTimeout() const noexcept { return m_code == QNetworkReply::TimeoutError; }
    const char* what() const noexcept override;

    friend bool operator==(const NetworkExchangeError& a, const NetworkExchangeError& b) noexcept
    {
        return a.m_code == b.m_code;
    }

private:
    QNetworkReply::NetworkError m_code;
};

// The service's error document, in either shape: {"error": {"code", "message",
// "supported_versions"?}} or the same three keys at the top level. Only ever decoded.
struct AuthErrorResponse {
    struct Details {
        QString code;
        QString message;
        std::optional<QList<qint64>> supportedVersions;

        friend bool operator==(const Details& a, const Details& b);
    };

    QString code;
    QString message;
    std::optional<QList<qint64>> supportedVersions;

    // Nothing when the body is not a usable error document. A non-null "error" member
    // that does not decode makes the whole body unusable; the top level is not tried.
    static std::optional<AuthErrorResponse> decode(const QByteArray& body);

    friend bool operator==(const AuthErrorResponse& a, const AuthErrorResponse& b);
};

// A "Retry-After" value as whole seconds: an optional sign and ASCII digits, nothing
// else, within the signed 64-bit range. HTTP dates and anything else give nothing.
std::optional<qint64> parseRetryAfter(const QByteArray& value);

} // namespace zav
