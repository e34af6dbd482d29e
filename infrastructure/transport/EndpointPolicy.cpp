/*
 * Decides which service URLs are acceptable and builds the session URL from a base URL. Base and
 * session URLs go through the same helpers for scheme, host, credentials, query and fragment, and
 * each then applies its own path and scheme rule. The order of the checks decides which error a
 * URL with several faults reports.
 */
#include "infrastructure/transport/EndpointPolicy.h"

namespace zav::EndpointPolicy {

namespace {

// Components present in the text as written. QUrl drops an empty user name ("https://@h")
// from userName(), so the authority is checked for the separator as well.
bool hasCredentials(const QUrl& url)
{
    return !url.userName().isNull() || !url.password().isNull() ||
           url.authority(QUrl::FullyEncoded).contains(u'@');
}

void requireNoQueryOrFragment(const QUrl& url)
{
    if (url.hasQuery())
        throw EndpointPolicyError::queryOrFragmentNotAllowed();
    if (url.hasFragment())
        throw EndpointPolicyError::queryOrFragmentNotAllowed();
}

// The lower-case scheme and host of a valid URL that has both.
struct SchemeAndHost {
    QString scheme;
    QString host;
};

// Validity alone is not enough, since QUrl accepts relative text such as "example.com/x", which
// has neither scheme nor host.
SchemeAndHost requireSchemeAndHost(const QUrl& url)
{
    if (!url.isValid())
        throw EndpointPolicyError::malformedURL();
    SchemeAndHost parts{url.scheme().toLower(), url.host().toLower()};
    if (parts.scheme.isEmpty() || parts.host.isEmpty())
        throw EndpointPolicyError::malformedURL();
    return parts;
}

} // namespace

bool isLoopbackHost(const QString& host)
{
    const QString lower = host.toLower();
    // The leading dot matters: "api.localhost" passes, "mylocalhost" does not.
    return lower == u"localhost" || lower == u"127.0.0.1" || lower == u"::1" || lower.endsWith(u".localhost");
}

QUrl normalizedBaseURL(const QUrl& url)
{
    const auto [scheme, host] = requireSchemeAndHost(url);
    if (hasCredentials(url))
        throw EndpointPolicyError::credentialsNotAllowed();
    requireNoQueryOrFragment(url);
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != u"/")
        throw EndpointPolicyError::invalidBasePath();
    if (scheme == u"http") {
        if (!isLoopbackHost(host))
            throw EndpointPolicyError::insecureNonLoopback();
    } else if (scheme != u"https") {
        throw EndpointPolicyError::unsupportedScheme();
    }

    // Building from empty lets nothing but scheme, host and port carry over, which also drops a
    // lone "/" path. port() is -1 when none was given, and setPort(-1) leaves it unset.
    QUrl rebuilt;
    rebuilt.setScheme(scheme);
    rebuilt.setHost(host);
    rebuilt.setPort(url.port());
    if (!rebuilt.isValid() || rebuilt.host().isEmpty())
        throw EndpointPolicyError::malformedURL();
    return rebuilt;
}

QUrl sessionURL(const QUrl& baseURL)
{
    QUrl session = normalizedBaseURL(baseURL);
    session.setScheme(session.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    session.setPath(sessionPath.toString());
    if (!session.isValid())
        throw EndpointPolicyError::malformedURL();
    return session;
}

QUrl validateSessionURL(const QUrl& url)
{
    const auto [scheme, host] = requireSchemeAndHost(url);
    // The match is exact, so a trailing slash is refused, and a wrong path is reported before
    // credentials are looked at.
    if (url.path(QUrl::FullyEncoded) != sessionPath)
        throw EndpointPolicyError::malformedURL();
    if (hasCredentials(url))
        throw EndpointPolicyError::credentialsNotAllowed();
    requireNoQueryOrFragment(url);
    if (scheme == u"ws") {
        if (!isLoopbackHost(host))
            throw EndpointPolicyError::insecureNonLoopback();
    } else if (scheme != u"wss") {
        throw EndpointPolicyError::unsupportedScheme();
    }
    return url;
}

} // namespace zav::EndpointPolicy
