/*
 * Compares the codec's records field by field and constructs the failure record. Texts go through
 * text::same, which keeps the meaning of equal text in one place; the other fields use their own
 * equality. The lists are written by hand: a field added to a record but not here would let two
 * records that differ only in it compare equal.
 */
#include "protocol/codec/ProtocolRecords.h"

#include "domain/TextEquality.h"

namespace zav {

bool operator==(const ClientHelloPayload& a, const ClientHelloPayload& b)
{
    return text::same(a.sessionToken, b.sessionToken) && text::same(a.clientName, b.clientName) &&
           text::same(a.clientVersion, b.clientVersion) && a.platform == b.platform &&
           text::same(a.authorityServerID, b.authorityServerID) && text::same(a.routeID, b.routeID);
}

// The interval is compared exactly, without a tolerance, and a NaN there makes a record unequal
// even to itself. Capabilities are sets, so the order and repetition of the numbers put in do not
// matter: 3, 1, 3 equals 1, 3.
bool operator==(const ServerHelloPayload& a, const ServerHelloPayload& b)
{
    return a.uin == b.uin && a.heartbeatInterval == b.heartbeatInterval &&
           a.maximumFrameBytes == b.maximumFrameBytes && a.maximumMessageBytes == b.maximumMessageBytes &&
           text::same(a.authorityServerID, b.authorityServerID) && text::same(a.accessNodeID, b.accessNodeID) &&
           text::same(a.selectedRouteID, b.selectedRouteID) &&
           a.minimumProtocolVersion == b.minimumProtocolVersion &&
           a.maximumProtocolVersion == b.maximumProtocolVersion && a.capabilities == b.capabilities;
}

// The shared contacts are a list, so the same cards in another order make the messages unequal.
bool operator==(const WireMessage& a, const WireMessage& b)
{
    return text::same(a.messageID, b.messageID) && text::same(a.clientMessageID, b.clientMessageID) &&
           a.senderUIN == b.senderUIN && a.recipientUIN == b.recipientUIN && text::same(a.text, b.text) &&
           a.timestamp == b.timestamp && a.sharedContacts == b.sharedContacts && a.attachment == b.attachment;
}

// The data is compared byte for byte when the sizes match; a null and an empty byte array count as
// equal.
bool operator==(const AttachmentTransferResult& a, const AttachmentTransferResult& b)
{
    return a.descriptor == b.descriptor && a.nextOffset == b.nextOffset && a.data == b.data &&
           text::same(a.messageID, b.messageID) && text::same(a.clientMessageID, b.clientMessageID) &&
           a.cancelled == b.cancelled;
}

bool operator==(const ConversationAppearanceResult& a, const ConversationAppearanceResult& b)
{
    return a.state == b.state && a.conflict == b.conflict &&
           text::same(a.acknowledgedMutationID, b.acknowledgedMutationID);
}

// Inside the parentheses a name means the parameter, outside them the member. A body added here
// would see the moved-from parameters under these names, and would need this-> to reach the
// members.
ProtocolFailure::ProtocolFailure(QString code, QString message, bool retryable, QList<quint32> supportedVersions)
    : code(std::move(code))
    , message(std::move(message))
    , retryable(retryable)
    , supportedVersions(std::move(supportedVersions))
{
}

// Versions keep their wire order, so 1, 2 and 2, 1 are different failures.
bool operator==(const ProtocolFailure& a, const ProtocolFailure& b)
{
    return text::same(a.code, b.code) && text::same(a.message, b.message) && a.retryable == b.retryable &&
           a.supportedVersions == b.supportedVersions;
}

// The platform is compared as the received number, so two platforms without a named case, say 7
// and 9, still differ.
bool operator==(const ClientHelloInspection& a, const ClientHelloInspection& b)
{
    return a.platformRawValue == b.platformRawValue && text::same(a.clientName, b.clientName) &&
           text::same(a.clientVersion, b.clientVersion) && text::same(a.authorityServerID, b.authorityServerID) &&
           text::same(a.routeID, b.routeID) && a.minimumProtocolVersion == b.minimumProtocolVersion &&
           a.maximumProtocolVersion == b.maximumProtocolVersion && a.capabilities == b.capabilities &&
           text::same(a.resumeAfterEventID, b.resumeAfterEventID);
}

} // namespace zav
