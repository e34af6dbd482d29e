#include "infrastructure/auth/AuthClient.h"

#include "domain/Limits.h"
#include "infrastructure/auth/ContentDecoding.h"
#include "platform/json/JsonReader.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zav {

namespace {

// Everything one call needs, copied out of the client so the call does not depend on
// the client object staying alive.
struct Exchange {
    EndpointConfiguration endpoints;
    AuthClientTimeouts timeouts;
};

struct HttpResponse {
    std::optional<int> status; // none when the answer was not HTTP
    std::optional<QByteArray> cacheControl;
    std::optional<QByteArray> retryAfter;
    bool tooLarge = false;
    QByteArray body;
};

// Whether Qt's error merely restates an HTTP error status, so that the answer itself
// arrived whole and is judged like any other. Everything else is a failed exchange.
bool restatesStatus(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError: // 400, 418
    case QNetworkReply::AuthenticationRequiredError:   // 401
    case QNetworkReply::ContentAccessDenied:           // 403
    case QNetworkReply::ContentNotFoundError:          // 404
    case QNetworkReply::ContentOperationNotPermittedError: // 405
    case QNetworkReply::ProxyAuthenticationRequiredError:  // 407
    case QNetworkReply::ContentConflictError:          // 409
    case QNetworkReply::ContentGoneError:              // 410
    case QNetworkReply::UnknownContentError:           // other 4xx
    case QNetworkReply::InternalServerError:           // 500
    case QNetworkReply::OperationNotImplementedError:  // 501
    case QNetworkReply::ServiceUnavailableError:       // 503
    case QNetworkReply::UnknownServerError:            // other 5xx
        return true;
    default:
        return false;
    }
}

// The request body as a device that can be read only once. Qt's HTTP stack silently
// sends a request again when a connection closes before any answer; a body it cannot
// rewind makes that a failed exchange instead, so a registration or a report is never
// submitted twice behind the caller's back.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Refuses quietly; QIODevice's own refusal would print a warning.
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_position + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_position);
        std::memcpy(data, m_bytes.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

// A header value cannot hold these; sending one would end the header early and forge others.
bool unfitForHeader(const QByteArray& value)
{
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

QNetworkRequest buildRequest(const QUrl& url, const std::optional<QString>& bearerToken,
                             const AuthClientTimeouts& timeouts)
{
    QNetworkRequest request(url);
    // Nothing is ever answered from or written to a cache, and no cookie is sent or kept.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeouts.idle.count()));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    // Named here, so Qt leaves the body packed and the client unpacks it (ContentDecoding).
    request.setRawHeader("Accept-Encoding", acceptedContentEncodings);
    request.setRawHeader("Cache-Control", "no-store");
    if (bearerToken)
        request.setRawHeader("Authorization", "Bearer " + bearerToken->toUtf8());
    return request;
}

// Whether the body ended before the length its answer declared. Qt does not always say so
// itself: when the connection closes right behind a cut answer it may report only that it
// could not send the request again, and the part that came would pass for the answer.
bool cutShort(const QNetworkReply& reply, int status, const QByteArray& body)
{
    if (status == 204 || status == 304) // never followed by a body, whatever they declare
        return false;
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    return declared.isValid() && body.size() < declared.toLongLong();
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Aborting emits finished at once, which resumes the waiting coroutine; from inside a
// signal of the reply or of a timer that coroutine would free them mid-emission.
void abortLater(QNetworkReply* reply)
{
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

// Sends one POST and collects the answer. The body is read as it arrives and the
// exchange is cut off as soon as it passes the response limit, so an endless answer
// never piles up in memory.
QCoro::Task<HttpResponse> send(QUrl url, QByteArray body, std::optional<QString> bearerToken,
                               AuthClientTimeouts timeouts)
{
    struct State {
        HttpResponse response;
        bool timedOut = false;
    };
    // Shared with the signal handlers, which live until the reply is deleted.
    auto state = std::make_shared<State>();

    // QCoro resumes this coroutine from inside the reply's finished signal, so the reply
    // and its manager must outlive this frame until Qt has returned from emitting it.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setCache(nullptr);

    QNetworkRequest request = buildRequest(url, bearerToken, timeouts);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Streamed from the device as it is, never copied into a buffer Qt could rewind.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* upload = new OneShotBody(std::move(body), manager.get());
    QNetworkReply* reply = manager->post(request, upload);
    // Qt's own buffer stays bounded too: it stops reading the socket until we drain it.
    reply->setReadBufferSize(AuthClient::maximumResponseBytes + 1);

    const auto drain = [reply, state] {
        HttpResponse& response = state->response;
        if (response.tooLarge || !reply->isReadable())
            return;
        const qint64 room = AuthClient::maximumResponseBytes + 1 - response.body.size();
        response.body += reply->read(room);
        if (response.body.size() > AuthClient::maximumResponseBytes) {
            response.tooLarge = true;
            response.body.clear();
            abortLater(reply);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);

    QTimer exchangeTimer;
    exchangeTimer.setSingleShot(true);
    QObject::connect(&exchangeTimer, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        abortLater(reply);
    });
    exchangeTimer.start(timeouts.exchange);

    co_await reply;
    exchangeTimer.stop();
    drain();

    HttpResponse& response = state->response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (response.tooLarge && status.isValid()) {
        response.status = status.toInt();
        co_return std::move(response);
    }
    if (state->timedOut)
        throw NetworkExchangeError::timedOut();
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        // Nothing else cancels this reply: Qt gives up this way when the idle limit passes.
        throw NetworkExchangeError::timedOut();
    }
    // Qt reports the one-shot body's refusal as this error whenever it sets out to send the
    // request again: it rewinds the body on a 307 or 308 answer even when it will not follow
    // it, and it also tries when the connection closes right behind an answer, whole or cut
    // short. The answer's head is there to judge; its body only if it came whole.
    const bool answeredBeforeResend = error == QNetworkReply::ContentReSendError && status.isValid();
    if (!restatesStatus(error) && !answeredBeforeResend)
        throw NetworkExchangeError(error);
    if (!status.isValid())
        co_return std::move(response);
    if (cutShort(*reply, status.toInt(), response.body))
        throw NetworkExchangeError(QNetworkReply::RemoteHostClosedError);

    response.status = status.toInt();
    DecodedContent content =
        decodeContent(reply->rawHeader("Content-Encoding"), response.body, AuthClient::maximumResponseBytes);
    switch (content.outcome) {
    case DecodedContent::Outcome::complete:
        response.body = std::move(content.bytes);
        break;
    case DecodedContent::Outcome::tooLarge:
        response.tooLarge = true;
        response.body.clear();
        co_return std::move(response);
    case DecodedContent::Outcome::undecodable:
        throw NetworkExchangeError(QNetworkReply::ProtocolFailure);
    }
    if (reply->hasRawHeader("Cache-Control"))
        response.cacheControl = reply->rawHeader("Cache-Control");
    if (reply->hasRawHeader("Retry-After"))
        response.retryAfter = reply->rawHeader("Retry-After");
    co_return std::move(response);
}

AuthAPIError apiError(const HttpResponse& response)
{
    const std::optional<AuthErrorResponse> document = AuthErrorResponse::decode(response.body);
    const std::optional<qint64> retryAfter =
        response.retryAfter ? parseRetryAfter(*response.retryAfter) : std::nullopt;
    const qint64 status = *response.status;
    if (document) {
        return AuthAPIError(status, document->code, document->message, retryAfter,
                            document->supportedVersions.value_or(QList<qint64>{}));
    }
    return AuthAPIError(status, QStringLiteral("http_") + QString::number(status),
                        QStringLiteral("Authentication request failed."), retryAfter, {});
}

// The one exchange every operation performs: size check, URL, request, judgement.
// Returns the body of an accepted answer, still to be decoded.
QCoro::Task<QByteArray> performRequest(Exchange exchange, QString path, QJsonObject record,
                                       std::optional<QString> bearerToken, QSet<int> acceptedStatuses)
{
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (body.size() > AuthClient::maximumRequestBytes)
        throw AuthClientError::requestTooLarge();
    const QUrl url = exchange.endpoints.endpointURL(path);
    if (bearerToken && unfitForHeader(bearerToken->toUtf8()))
        throw AuthClientError::invalidAccount();

    const HttpResponse response = co_await send(url, body, std::move(bearerToken), exchange.timeouts);

    if (!response.status)
        throw AuthClientError::nonHTTPResponse();
    if (response.tooLarge)
        throw AuthClientError::responseTooLarge();
    if (!response.cacheControl || !response.cacheControl->toLower().contains("no-store"))
        throw AuthClientError::missingNoStore();
    if (!acceptedStatuses.contains(*response.status))
        throw apiError(response);
    co_return response.body;
}

template <typename Record>
Record decode(const QByteArray& body)
{
    try {
        return Record::fromJson(json::ObjectReader(json::parseObject(body)));
    } catch (const JsonDecodingError&) {
        throw AuthClientError::malformedResponse();
    }
}

AuthSession validateSession(AuthSession session)
{
    const std::optional<quint64> uin = session.numericUIN();
    if (!uin || !ZAV2Limits::isValidUIN(*uin))
        throw AuthClientError::invalidAccount();
    if (session.sessionToken.isEmpty())
        throw AuthClientError::invalidAccount();
    if (session.expiresAt.isEmpty())
        throw AuthClientError::invalidAccount();
    return session;
}

template <typename Record>
QCoro::Task<Record> perform(Exchange exchange, QString path, QJsonObject record, std::optional<QString> bearerToken,
                            QSet<int> acceptedStatuses)
{
    const QByteArray body = co_await performRequest(std::move(exchange), std::move(path), std::move(record),
                                                    std::move(bearerToken), std::move(acceptedStatuses));
    co_return decode<Record>(body);
}

QCoro::Task<AuthSession> performSession(Exchange exchange, QString path, QJsonObject record, QSet<int> accepted)
{
    AuthSession session =
        co_await perform<AuthSession>(std::move(exchange), std::move(path), std::move(record), std::nullopt,
                                      std::move(accepted));
    co_return validateSession(std::move(session));
}

} // namespace

AuthClient::AuthClient(EndpointConfiguration endpoints, AuthClientTimeouts timeouts)
    : m_endpoints(std::move(endpoints))
    , m_timeouts(timeouts)
{
}

QCoro::Task<AuthSession> AuthClient::login(QString email, QString password)
{
    const LoginRequest request{2, std::move(email), std::move(password)};
    return performSession(Exchange{m_endpoints, m_timeouts}, QStringLiteral("/v2/auth/login"), request.toJson(),
                          {200});
}

QCoro::Task<EmailChallenge> AuthClient::startRegistration(QString email)
{
    const EmailRequest request{3, std::move(email)};
    return perform<EmailChallenge>(Exchange{m_endpoints, m_timeouts}, QStringLiteral("/v3/auth/registration/start"),
                                   request.toJson(), std::nullopt, {202});
}

QCoro::Task<RegistrationTicket> AuthClient::verifyRegistration(QString verificationToken, QString code)
{
    const VerificationRequest request{3, std::move(verificationToken), std::move(code)};
    return perform<RegistrationTicket>(Exchange{m_endpoints, m_timeouts},
                                       QStringLiteral("/v3/auth/registration/verify"), request.toJson(), std::nullopt,
                                       {200});
}

QCoro::Task<AuthSession> AuthClient::register_(QString email, QString password, QString uin,
                                               QString registrationToken)
{
    const RegistrationRequest request{3, std::move(email), std::move(password), std::move(uin),
                                      std::move(registrationToken)};
    return performSession(Exchange{m_endpoints, m_timeouts}, QStringLiteral("/v3/auth/register"), request.toJson(),
                          {201});
}

QCoro::Task<EmailChallenge> AuthClient::startPasswordReset(QString email)
{
    const EmailRequest request{3, std::move(email)};
    return perform<EmailChallenge>(Exchange{m_endpoints, m_timeouts},
                                   QStringLiteral("/v3/auth/password-reset/start"), request.toJson(), std::nullopt,
                                   {202});
}

QCoro::Task<PasswordChangeResult> AuthClient::completePasswordReset(QString resetToken, QString code,
                                                                    QString newPassword)
{
    const PasswordResetRequest request{3, std::move(resetToken), std::move(code), std::move(newPassword)};
    return perform<PasswordChangeResult>(Exchange{m_endpoints, m_timeouts},
                                         QStringLiteral("/v3/auth/password-reset/complete"), request.toJson(),
                                         std::nullopt, {200});
}

QCoro::Task<PasswordChangeResult> AuthClient::changePassword(QString sessionToken, QString currentPassword,
                                                             QString newPassword)
{
    const PasswordChangeRequest request{2, std::move(currentPassword), std::move(newPassword)};
    return perform<PasswordChangeResult>(Exchange{m_endpoints, m_timeouts},
                                         QStringLiteral("/v2/auth/change-password"), request.toJson(),
                                         std::move(sessionToken), {200});
}

QCoro::Task<AccountDeletionResult> AuthClient::deleteAccount(QString sessionToken, QString currentPassword)
{
    const AccountDeletionRequest request{2, std::move(currentPassword), QStringLiteral("DELETE")};
    return perform<AccountDeletionResult>(Exchange{m_endpoints, m_timeouts}, QStringLiteral("/v2/account/delete"),
                                          request.toJson(), std::move(sessionToken), {200});
}

QCoro::Task<AbuseReportResult> AuthClient::reportAbuse(QString sessionToken, QString clientReportID,
                                                       quint64 reportedUIN, std::optional<QString> messageID,
                                                       AbuseReportReason reason, QString comment)
{
    const AbuseReportRequest request{2,
                                     std::move(clientReportID),
                                     QString::number(reportedUIN),
                                     messageID.value_or(QString()),
                                     rawValue(reason),
                                     std::move(comment)};
    return perform<AbuseReportResult>(Exchange{m_endpoints, m_timeouts}, QStringLiteral("/v2/safety/reports"),
                                      request.toJson(), std::move(sessionToken), {200, 201});
}

} // namespace zav
