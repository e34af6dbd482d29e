#pragma once

#include "infrastructure/auth/AuthErrors.h"
#include "infrastructure/auth/AuthRecords.h"
#include "infrastructure/transport/EndpointConfiguration.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace zav {

// Time limits of one exchange with the account service. The idle limit ends an exchange
// that receives nothing for that long; the exchange limit bounds the whole call. Tests
// may shorten them; the product uses the defaults.
struct AuthClientTimeouts {
    std::chrono::milliseconds idle{15'000};
    std::chrono::milliseconds exchange{30'000};
};

// Client of the HTTPS JSON account service. The store makes one per call, awaits one
// operation and drops it; nothing survives a call (no cookies, no cache, no retries).
//
// Operations are coroutines on the main thread. Each fails with EndpointPolicyError,
// AuthClientError, AuthAPIError or NetworkExchangeError. The client object may be
// released once an operation has started: a call keeps what it needs.
class AuthClient {
public:
    static constexpr qsizetype maximumRequestBytes = 16384;
    static constexpr qsizetype maximumResponseBytes = 65536;

    explicit AuthClient(EndpointConfiguration endpoints, AuthClientTimeouts timeouts = {});

    const EndpointConfiguration& endpoints() const { return m_endpoints; }

    QCoro::Task<AuthSession> login(QString email, QString password);
    QCoro::Task<EmailChallenge> startRegistration(QString email);
    QCoro::Task<RegistrationTicket> verifyRegistration(QString verificationToken, QString code);
    QCoro::Task<AuthSession> register_(QString email, QString password, QString uin, QString registrationToken);
    QCoro::Task<EmailChallenge> startPasswordReset(QString email);
    QCoro::Task<PasswordChangeResult> completePasswordReset(QString resetToken, QString code, QString newPassword);
    // The session token goes only into the "Authorization" header, never into the body.
    QCoro::Task<PasswordChangeResult> changePassword(QString sessionToken, QString currentPassword,
                                                     QString newPassword);
    QCoro::Task<AccountDeletionResult> deleteAccount(QString sessionToken, QString currentPassword);
    QCoro::Task<AbuseReportResult> reportAbuse(QString sessionToken, QString clientReportID, quint64 reportedUIN,
                                               std::optional<QString> messageID, AbuseReportReason reason,
                                               QString comment);

private:
    EndpointConfiguration m_endpoints;
    AuthClientTimeouts m_timeouts;
};

} // namespace zav
