#pragma once

// The codec's mapping functions between the protocol values and the generated wire
// messages. Only the codec and its tests include this header: the rest of the program
// never touches a generated message.

#include "domain/AttachmentDescriptor.h"
#include "domain/ConversationAppearance.h"
#include "domain/ConversationAppearanceState.h"
#include "protocol/codec/ClientCommand.h"
#include "protocol/codec/ProfileTypes.h"
#include "protocol/codec/ServerEvent.h"
#include "zav/protocol/v1/envelope.pb.h"

#include <google/protobuf/message_lite.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <QByteArray>

#include <cstddef>
#include <map>

namespace zav::ProtocolCodec {

namespace wire = zav::protocol::v1;

// Parses one envelope: nesting limited to maximumNestingDepth, undeclared fields kept, the
// whole input consumed. Throws WireDecodingError.
wire::Envelope parseEnvelope(const QByteArray& frame);
// The same into an envelope the caller holds (one made on an arena, for example), which
// must be empty but for an empty payload message.
void parseEnvelopeInto(const QByteArray& frame, wire::Envelope& envelope);

// An envelope holding only the command's payload case.
wire::Envelope encodeCommand(const ClientCommand& command);
google::protobuf::RepeatedPtrField<wire::DirectoryCriterion> directoryCriteria(const DirectoryQuery& query);
wire::UserProfile encodeProfile(const UserProfileDocument& document);
google::protobuf::RepeatedPtrField<wire::ProfileFieldPrivacy>
encodeProfilePrivacy(const std::map<ProfileField, ProfileVisibility>& privacy);
wire::ConversationAppearance encodeAppearance(const ConversationAppearance& appearance);
wire::ConversationAppearanceState encodeAppearanceState(const ConversationAppearanceState& state);
wire::AttachmentDescriptor encodeAttachmentDescriptor(const AttachmentDescriptor& descriptor);

// The event for a received envelope's payload (the envelope's header is not looked at).
ServerEvent decodePayload(const wire::Envelope& envelope);
AttachmentDescriptor decodeAttachmentDescriptor(const wire::AttachmentDescriptor& descriptor);
// An absent profile reads as an empty one: its presence is never looked at.
UserProfileDocument decodeProfile(const wire::ProfileEvent& event);
ConversationAppearanceState decodeAppearanceState(const wire::ConversationAppearanceState& state);

// Generated lite messages have no equality of their own: two messages of one type are
// equal when their encodings are, undeclared fields included.
QByteArray wireBytes(const google::protobuf::MessageLite& message);
bool wireEqual(const google::protobuf::MessageLite& a, const google::protobuf::MessageLite& b);
std::size_t wireHash(const google::protobuf::MessageLite& message);

} // namespace zav::ProtocolCodec
