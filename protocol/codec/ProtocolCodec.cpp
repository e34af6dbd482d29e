#include "protocol/codec/ProtocolCodec.h"

#include "protocol/codec/ProtocolCodecWire.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>

#include <QHashFunctions>

#include <limits>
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

wire::Envelope parseEnvelope(const QByteArray& frame)
{
    silenceRuntimeLog();
    // The runtime counts sizes in int; callers bound frames far below that.
    if (frame.size() > std::numeric_limits<int>::max())
        throw WireDecodingError::malformedMessage();
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8*>(frame.constData()),
                                                 static_cast<int>(frame.size()));
    input.SetRecursionLimit(maximumNestingDepth);
    wire::Envelope envelope;
    // A stray end-group or zero tag stops the parser early without failing it; only input
    // read to its very end is a whole envelope.
    if (!envelope.ParseFromCodedStream(&input) || !input.ConsumedEntireMessage())
        throw WireDecodingError::malformedMessage();
    return envelope;
}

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
    const wire::Envelope envelope = parseEnvelope(frame);
    if (envelope.protocol_version() != protocolVersion)
        throw ProtocolCodecError::unsupportedProtocol();
    if (envelope.payload_case() == wire::Envelope::PAYLOAD_NOT_SET)
        throw ProtocolCodecError::missingPayload();
    return InboundEnvelope{decodePayload(envelope), QString::fromStdString(envelope.request_id()),
                           QString::fromStdString(envelope.event_id()),
                           QString::fromStdString(envelope.idempotency_key()), envelope.client_sequence()};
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
