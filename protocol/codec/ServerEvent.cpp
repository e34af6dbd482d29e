/*
 * Compares the structs whose text members go through text::same, while their numbers, flags, dates
 * and lists use their own operator==. The envelope's comparison starts from its event, whose
 * defaulted operator== goes through std::variant and so comes back to the functions here for the
 * cases they cover.
 */
#include "protocol/codec/ServerEvent.h"

#include "domain/TextEquality.h"

namespace zav {

bool operator==(const ServerEvent::Acknowledgement& a, const ServerEvent::Acknowledgement& b)
{
    return a.kind == b.kind && text::same(a.targetID, b.targetID) && a.timestamp == b.timestamp;
}

bool operator==(const ServerEvent::AuthorizationResult& a, const ServerEvent::AuthorizationResult& b)
{
    return text::same(a.requestID, b.requestID) && a.uin == b.uin && text::same(a.displayName, b.displayName) &&
           a.accepted == b.accepted;
}

bool operator==(const ServerEvent::SessionRevoked& a, const ServerEvent::SessionRevoked& b)
{
    return text::same(a.id, b.id) && a.current == b.current;
}

bool operator==(const ServerEvent::Directory& a, const ServerEvent::Directory& b)
{
    // Results compare as a list, so the same entries in another order make the pages unequal.
    return a.results == b.results && text::same(a.nextCursor, b.nextCursor);
}

bool operator==(const InboundEnvelope& a, const InboundEnvelope& b)
{
    // An event of another case already differs here, before the identifiers are looked at.
    return a.event == b.event && text::same(a.requestID, b.requestID) && text::same(a.eventID, b.eventID) &&
           text::same(a.idempotencyKey, b.idempotencyKey) && a.clientSequence == b.clientSequence;
}

} // namespace zav
