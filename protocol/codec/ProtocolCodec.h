#pragma once

#include "domain/PresenceStatus.h"
#include "platform/core/Date.h"
#include "protocol/codec/ClientCommand.h"
#include "protocol/codec/ProtocolCodecError.h"
#include "protocol/codec/ProtocolRecords.h"
#include "protocol/codec/ServerEvent.h"

#include <QByteArray>

namespace zav::ProtocolCodec {

// The protocol version every frame carries, and the frame limit for encoding and hello
// inspection.
inline constexpr quint32 protocolVersion = 1;
inline constexpr qint64 maximumFrameBytes = 65536;
// Messages may nest this deep below the envelope; deeper input is refused.
inline constexpr int maximumNestingDepth = 100;

// The bytes of one frame for the envelope. Throws ProtocolCodecError: frameTooLarge above
// 65536 bytes, unrepresentableDate for a date without a millisecond form.
QByteArray encode(const OutboundEnvelope& envelope);

// One received frame. Throws ProtocolCodecError::frameTooLarge before parsing anything when
// the frame is longer than maximumFrameBytes; WireDecodingError when the runtime refuses the
// bytes; then unsupportedProtocol, missingPayload and the event decoding's errors.
InboundEnvelope decode(const QByteArray& frame, qint64 maximumFrameBytes);

// What a client hello frame announces (never its session token), for the side that receives
// client hellos. The envelope's version and header are not looked at.
ClientHelloInspection inspectClientHello(const QByteArray& frame);

// Wire time: milliseconds since the Unix epoch, an exact half rounding away from zero.
// Throws ProtocolCodecError::unrepresentableDate when the date is not finite or leaves the
// signed 64-bit range.
qint64 unixMilliseconds(Date date);
// Never fails; 0 is the Unix epoch itself.
Date date(qint64 unixMilliseconds);

// A received presence number: 1 to 8, else invalidPresence(number).
PresenceStatus decodePresence(qint64 wireNumber);

// Protocol Buffers prints its own parse complaints (invalid UTF-8, for example) unless told
// not to; the program writes no log. Idempotent and thread-safe; every entry point above
// calls it, and the program calls it at start-up.
void silenceRuntimeLog();

} // namespace zav::ProtocolCodec
