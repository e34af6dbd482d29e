#pragma once

#include "infrastructure/transport/EndpointPolicyError.h"

#include <QString>
#include <QUrl>

// The address rules for every service URL: TLS everywhere except towards a loopback
// host, no credentials, query or fragment in a base URL, and only known paths.
//
// URLs given as text should be parsed with QUrl::StrictMode; an invalid QUrl counts as
// one that cannot be split into components (malformedURL). QUrl presents an IPv6 literal
// host without its brackets, which is the form the loopback test compares against.
//
// Pure functions; safe from any thread. Each throws EndpointPolicyError.
namespace zav::EndpointPolicy {

inline constexpr QStringView sessionPath = u"/v1/session";

// True for "localhost", "127.0.0.1", "::1" and names ending in ".localhost"
// (compared in lower case). No other address of the 127 network counts.
bool isLoopbackHost(const QString& host);

// Lower-case scheme and host, the port as given, an empty path; https, or http towards a
// loopback host only.
QUrl normalizedBaseURL(const QUrl& url);

// The WebSocket URL of the live session for a base URL (normalised or not): wss from
// https, ws from http, same host and port, path "/v1/session".
QUrl sessionURL(const QUrl& baseURL);

// Checks a session URL before a socket is opened to it and returns it unchanged.
QUrl validateSessionURL(const QUrl& url);

} // namespace zav::EndpointPolicy
