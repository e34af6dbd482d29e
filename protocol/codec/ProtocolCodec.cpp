#include "protocol/codec/ProtocolCodec.h"

#include "protocol/codec/ProtocolCodecWire.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>

#include <QHashFunctions>

#include <limits>
#include <memory>
#include <mutex>

namespace zav::ProtocolCodec {

void silenceRuntimeLog()
{
    static std::once_flag once;
    std::call_once(once, [] { google::protobuf::SetLogHandler(nullptr); });
}

qint64 unixMilliseconds(Date date)
{
    const auto milliseconds = date.unixMilliseconds();
    if (!milliseconds)
        throw ProtocolCodecError::unrepresentableDate();
    return *milliseconds;
}

Date date(qint64 unixMilliseconds)
{
    return Date::fromUnixMilliseconds(unixMilliseconds);
}

PresenceStatus decodePresence(qint64 wireNumber)
{
    const auto status = presenceStatusFromRawValue(wireNumber);
    if (!status)
        throw ProtocolCodecError::invalidPresence(wireNumber);
    return *status;
}

void parseEnvelopeInto(const QByteArray& frame, wire::Envelope& envelope)
{
    silenceRuntimeLog();
    // The runtime counts sizes in int; callers bound frames far below that.
    if (frame.size() > std::numeric_limits<int>::max())
        throw WireDecodingError::malformedMessage();
    const int size = static_cast<int>(frame.size());
    // Parsing straight from the bytes is the runtime's fast path; it refuses input not read
    // to its very end (a stray end-group or zero tag stops the parser early) and nests as
    // deep as the runtime's default limit, which is ours unless someone changed it.
    if (google::protobuf::io::CodedInputStream::GetDefaultRecursionLimit() == maximumNestingDepth) {
        if (!envelope.ParseFromArray(frame.constData(), size))
            throw WireDecodingError::malformedMessage();
        return;
    }
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8*>(frame.constData()), size);
    input.SetRecursionLimit(maximumNestingDepth);
    if (!envelope.ParseFromCodedStream(&input) || !input.ConsumedEntireMessage())
        throw WireDecodingError::malformedMessage();
}

wire::Envelope parseEnvelope(const QByteArray& frame)
{
    wire::Envelope envelope;
    parseEnvelopeInto(frame, envelope);
    return envelope;
}

namespace {

// The parsed form of a long frame (a contact list, say) lives only while its event is
// built. It is parsed into an arena whose first block is this thread's own and kept for the
// next frame: a few blocks instead of thousands of small allocations and frees, which
// would make the heap shrink and grow again with every such frame. A short frame costs
// less without the arena's own set-up.
constexpr qsizetype arenaFrameBytes = 2048;
constexpr std::size_t parseBlockBytes = 256 * 1024;

google::protobuf::ArenaOptions parseArenaOptions()
{
    thread_local const std::unique_ptr<char[]> block(new char[parseBlockBytes]);
    google::protobuf::ArenaOptions options;
    options.initial_block = block.get();
    options.initial_block_size = parseBlockBytes;
    options.start_block_size = parseBlockBytes;
    options.max_block_size = parseBlockBytes;
    return options;
}

InboundEnvelope decodeEnvelope(const wire::Envelope& envelope)
{
    if (envelope.protocol_version() != protocolVersion)
        throw ProtocolCodecError::unsupportedProtocol();
    if (envelope.payload_case() == wire::Envelope::PAYLOAD_NOT_SET)
        throw ProtocolCodecError::missingPayload();
    return InboundEnvelope{decodePayload(envelope), QString::fromStdString(envelope.request_id()),
                           QString::fromStdString(envelope.event_id()),
                           QString::fromStdString(envelope.idempotency_key()), envelope.client_sequence()};
}

} // namespace

QByteArray encode(const OutboundEnvelope& outbound)
{
    silenceRuntimeLog();
    wire::Envelope envelope = encodeCommand(outbound.command);
    envelope.set_protocol_version(protocolVersion);
    envelope.set_request_id(outbound.requestID.toStdString());
    envelope.set_idempotency_key(outbound.idempotencyKey.toStdString());
    envelope.set_client_sequence(outbound.clientSequence);

    // The size is known before any byte is written, so an oversized frame is never built.
    const std::size_t byteCount = envelope.ByteSizeLong();
    if (byteCount > static_cast<std::size_t>(maximumFrameBytes))
        throw ProtocolCodecError::frameTooLarge(static_cast<qint64>(byteCount), maximumFrameBytes);
    QByteArray frame(static_cast<qsizetype>(byteCount), Qt::Uninitialized);
    envelope.SerializeWithCachedSizesToArray(reinterpret_cast<quint8*>(frame.data()));
    return frame;
}

InboundEnvelope decode(const QByteArray& frame, qint64 maximumFrameBytes)
{
    if (frame.size() > maximumFrameBytes)
        throw ProtocolCodecError::frameTooLarge(frame.size(), maximumFrameBytes);
    if (frame.size() < arenaFrameBytes) {
        wire::Envelope envelope;
        parseEnvelopeInto(frame, envelope);
        return decodeEnvelope(envelope);
    }
    google::protobuf::Arena arena(parseArenaOptions());
    wire::Envelope& envelope = *google::protobuf::Arena::CreateMessage<wire::Envelope>(&arena);
    parseEnvelopeInto(frame, envelope);
    return decodeEnvelope(envelope);
}

ClientHelloInspection inspectClientHello(const QByteArray& frame)
{
    if (frame.size() > maximumFrameBytes)
        throw ProtocolCodecError::frameTooLarge(frame.size(), maximumFrameBytes);
    const wire::Envelope envelope = parseEnvelope(frame);
    if (envelope.payload_case() != wire::Envelope::kClientHello)
        throw ProtocolCodecError::missingPayload();
    const wire::ClientHello& hello = envelope.client_hello();
    ClientHelloInspection inspection;
    inspection.platformRawValue = hello.client_platform();
    inspection.clientName = QString::fromStdString(hello.client_name());
    inspection.clientVersion = QString::fromStdString(hello.client_version());
    inspection.authorityServerID = QString::fromStdString(hello.authority_server_id());
    inspection.routeID = QString::fromStdString(hello.route_id());
    inspection.minimumProtocolVersion = hello.minimum_protocol_version();
    inspection.maximumProtocolVersion = hello.maximum_protocol_version();
    for (const int capability : hello.capabilities())
        inspection.capabilities.insert(capability);
    inspection.resumeAfterEventID = QString::fromStdString(hello.resume_after_event_id());
    return inspection;
}

QByteArray wireBytes(const google::protobuf::MessageLite& message)
{
    const std::string bytes = message.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool wireEqual(const google::protobuf::MessageLite& a, const google::protobuf::MessageLite& b)
{
    return a.GetTypeName() == b.GetTypeName() && a.SerializeAsString() == b.SerializeAsString();
}

std::size_t wireHash(const google::protobuf::MessageLite& message)
{
    return qHash(wireBytes(message));
}

} // namespace zav::ProtocolCodec
