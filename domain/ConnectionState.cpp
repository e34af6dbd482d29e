/*
 * Equality of two connection states: the cases must match first, then the overload of samePayload
 * for that case compares what it carries.
 */
#include "domain/ConnectionState.h"

#include "domain/TextEquality.h"

namespace zav {

namespace {

bool samePayload(const ConnectionState::Offline& a, const ConnectionState::Offline& b)
{
    return text::same(a.reason, b.reason);
}
bool samePayload(const ConnectionState::Connecting& a, const ConnectionState::Connecting& b)
{
    return a.attempt == b.attempt;
}
bool samePayload(const ConnectionState::Online& a, const ConnectionState::Online& b)
{
    return a.presence == b.presence;
}
bool samePayload(const ConnectionState::Waiting& a, const ConnectionState::Waiting& b)
{
    return a.attempt == b.attempt && a.retryAt == b.retryAt;
}
bool samePayload(const ConnectionState::UpdateRequired& a, const ConnectionState::UpdateRequired& b)
{
    return text::same(a.message, b.message);
}
// Nothing to compare, but std::visit needs an overload for every alternative.
bool samePayload(const ConnectionState::SignedOut&, const ConnectionState::SignedOut&)
{
    return true;
}

} // namespace

bool operator==(const ConnectionState& a, const ConnectionState& b)
{
    // Must come before the visit, since std::get throws on another alternative. connecting(2) and
    // waiting(2, t) stop here: index 1 against 3, despite equal attempts.
    if (a.m_value.index() != b.m_value.index())
        return false;
    return std::visit(
        [&b](const auto& left) {
            using Payload = std::decay_t<decltype(left)>;
            return samePayload(left, std::get<Payload>(b.m_value));
        },
        a.m_value);
}

} // namespace zav
