/*
 * Derives the client's service URLs from one base URL and leaves the address rules to
 * EndpointPolicy. Construction runs the base through those rules, so an existing object holds a
 * normalised base, onto which endpointURL() later puts a permitted path.
 */
#include "infrastructure/transport/EndpointConfiguration.h"

#include "infrastructure/transport/DefaultService.h"
#include "infrastructure/transport/EndpointPolicy.h"
#include "platform/core/UnicodeText.h"

#include <cstdlib>

namespace zav {

namespace {

// The first two are prefixes, the last two must match whole and in this case: "/v2/auth/login"
// passes, "/v2/auth" and "/v2/account/delete/x" do not.
bool isAllowedEndpointPath(const QString& path)
{
    return path.startsWith(u"/v2/auth/") || path.startsWith(u"/v3/auth/") || path == u"/v2/account/delete" ||
           path == u"/v2/safety/reports";
}

bool holdsForbiddenSequence(const QString& path)
{
    return path.contains(u"//") || path.contains(u'?') || path.contains(u'#') || path.contains(u'\\');
}

} // namespace

EndpointConfiguration::EndpointConfiguration(const QUrl& baseURL, QString authorityServerID, QString routeID)
    : m_bootstrapBaseURL(EndpointPolicy::normalizedBaseURL(baseURL))
    , m_sessionURL(EndpointPolicy::sessionURL(baseURL))
    , m_authorityServerID(std::move(authorityServerID))
    , m_routeID(std::move(routeID))
{
}

const QUrl& EndpointConfiguration::defaultBootstrapBaseURL()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const QUrl url = [] {
        const QUrl parsed(DefaultService::bootstrapBaseURLText(), QUrl::StrictMode);
        // A built-in address that does not parse is a build fault; nothing sensible can run.
        if (!parsed.isValid() || parsed.host().isEmpty())
            std::abort();
        return parsed;
    }();
    return url;
}

QUrl EndpointConfiguration::endpointURL(const QString& path) const
{
    QUrl url = EndpointPolicy::normalizedBaseURL(m_bootstrapBaseURL);
    // Both tests are needed: the prefixes look only at the start, so "/v2/auth//x" is caught by
    // the second.
    if (!isAllowedEndpointPath(path) || holdsForbiddenSequence(path))
        throw EndpointPolicyError::invalidEndpointPath();
    url.setPath(path);
    if (!url.isValid())
        throw EndpointPolicyError::malformedURL();
    return url;
}

bool operator==(const EndpointConfiguration& a, const EndpointConfiguration& b)
{
    return a.m_bootstrapBaseURL == b.m_bootstrapBaseURL && a.m_sessionURL == b.m_sessionURL &&
           unicode::canonicallyEqual(a.m_authorityServerID, b.m_authorityServerID) &&
           unicode::canonicallyEqual(a.m_routeID, b.m_routeID);
}

} // namespace zav
