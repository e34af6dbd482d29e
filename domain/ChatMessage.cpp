/*
 * Field-by-field equality for a message and its attachment description, with strings compared
 * through text::same and the other fields by their own ==.
 */
#include "domain/ChatMessage.h"

#include "domain/TextEquality.h"

namespace zav {

bool operator==(const AttachmentDescriptor& a, const AttachmentDescriptor& b)
{
    return text::same(a.id, b.id) && a.kind == b.kind && text::same(a.filename, b.filename) &&
           text::same(a.mediaType, b.mediaType) && a.byteLength == b.byteLength && a.sha256 == b.sha256 &&
           a.durationMilliseconds == b.durationMilliseconds && a.acceptedAt == b.acceptedAt &&
           a.expiresAt == b.expiresAt && a.unavailable == b.unavailable;
}

bool operator==(const ChatMessage& a, const ChatMessage& b)
{
    // Delivery and server id count too, so a queued message and its accepted copy are unequal even
    // though they share the same client id.
    return text::same(a.id, b.id) && text::same(a.serverID, b.serverID) && a.peerUIN == b.peerUIN &&
           a.outgoing == b.outgoing && text::same(a.text, b.text) && a.timestamp == b.timestamp &&
           a.delivery == b.delivery && a.sharedContacts == b.sharedContacts && a.attachment == b.attachment;
}

} // namespace zav
