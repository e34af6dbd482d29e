#pragma once

#include "infrastructure/transport/EndpointPolicyError.h"

#include <QString>
#include <QUrl>

namespace zav {

// Every network address the client uses, derived from one base URL, with the two
// identifiers the server hello must echo. Immutable; copies freely; any thread.
class EndpointConfiguration {
public:
    // Normalises the base URL and derives the session URL; throws EndpointPolicyError.
    // The identifiers are kept as given (they may be empty).
    EndpointConfiguration(const QUrl& baseURL, QString authorityServerID, QString routeID);

    // The built-in base URL of the default service, built once on first use.
    static const QUrl& defaultBootstrapBaseURL();

    const QUrl& bootstrapBaseURL() const { return m_bootstrapBaseURL; }
    const QUrl& sessionURL() const { return m_sessionURL; }
    const QString& authorityServerID() const { return m_authorityServerID; }
    const QString& routeID() const { return m_routeID; }

    // The absolute URL of an account-API path on this base. Only "/v2/auth/...",
    // "/v3/auth/...", "/v2/account/delete" and "/v2/safety/reports" are allowed, and
    // none holding "//", "?", "#" or "\"; throws EndpointPolicyError.
    QUrl endpointURL(const QString& path) const;

    friend bool operator==(const EndpointConfiguration& a, const EndpointConfiguration& b);

private:
    QUrl m_bootstrapBaseURL;
    QUrl m_sessionURL;
    QString m_authorityServerID;
    QString m_routeID;
};

} // namespace zav
