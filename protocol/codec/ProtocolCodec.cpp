#include "protocol/codec/ProtocolCodec.h"

#include "protocol/codec/ProtocolCodecWire.h"
#include "protocol/codec/ReusablePayloads.h"
#include "domain/Utf8Text.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/stubs/stringpiece.h>

#include <QHashFunctions>

#include <limits>
#include <memory>
#include <string>

namespace zav::ProtocolCodec {

void silenceRuntimeLog()
{
    // Once per process; every frame after the first pays a check of the guard only.
    [[maybe_unused]] static const bool silenced = [] {
        google::protobuf::SetLogHandler(nullptr);
        return true;
    }();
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
    // Merging, not parsing: a parse would clear the envelope first, and with it the payload
    // message the caller may have put there to be filled.
    if (google::protobuf::io::CodedInputStream::GetDefaultRecursionLimit() == maximumNestingDepth) {
        // The runtime's quick path, merging straight from the frame's bytes. It refuses input
        // not read to its very end (a stray end-group or zero tag stops the parser early) and
        // nests as deep as the runtime's default limit, which is ours unless someone changed it.
        const google::protobuf::StringPiece bytes(frame.constData(), static_cast<std::size_t>(frame.size()));
        if (!envelope.ParseFrom<google::protobuf::MessageLite::kMerge>(bytes))
            throw WireDecodingError::malformedMessage();
        return;
    }
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8*>(frame.constData()),
                                                 static_cast<int>(frame.size()));
    input.SetRecursionLimit(maximumNestingDepth);
    if (!envelope.MergeFromCodedStream(&input) || !input.ConsumedEntireMessage())
        throw WireDecodingError::malformedMessage();
}

wire::Envelope parseEnvelope(const QByteArray& frame)
{
    wire::Envelope envelope;
    parseEnvelopeInto(frame, envelope);
    return envelope;
}

namespace {

// The parsed form of a frame lives only while its event is built, in a place this thread
// keeps from frame to frame. Frames within the limit a session starts with, holding an event
// the client receives, are parsed into kept messages (see ReusablePayloads): a steady stream
// of them, a 1,000-contact list included, allocates nothing for its parsed form, and what
// the kept messages hold stays bounded by one such frame of each kind. Any other frame (one
// over a limit the server raised, say) is parsed into an arena whose first block is kept:
// thousands of small pieces cost a pointer bump each and are released at once, where
// allocating and freeing them one by one made the heap shrink and grow again with every
// such frame.
constexpr qsizetype reusedFrameBytes = maximumFrameBytes;
constexpr std::size_t parseBlockBytes = 256 * 1024;

google::protobuf::ArenaOptions parseArenaOptions(char* firstBlock)
{
    google::protobuf::ArenaOptions options;
    options.initial_block = firstBlock;
    options.initial_block_size = parseBlockBytes;
    options.start_block_size = parseBlockBytes;
    options.max_block_size = parseBlockBytes;
    return options;
}

struct ParseArena {
    std::unique_ptr<char[]> firstBlock{new char[parseBlockBytes]};
    google::protobuf::Arena arena{parseArenaOptions(firstBlock.get())};
};

// Runs the cleanup when the frame's event is built, or its decoding has failed.
template<class Cleanup>
class OnScopeExit {
public:
    explicit OnScopeExit(Cleanup cleanup) : m_cleanup(std::move(cleanup)) {}
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;
    ~OnScopeExit() { m_cleanup(); }

private:
    Cleanup m_cleanup;
};

InboundEnvelope decodeEnvelope(const wire::Envelope& envelope)
{
    if (envelope.protocol_version() != protocolVersion)
        throw ProtocolCodecError::unsupportedProtocol();
    if (envelope.payload_case() == wire::Envelope::PAYLOAD_NOT_SET)
        throw ProtocolCodecError::missingPayload();
    // Most frames leave the request id and the idempotency key empty: they skip the call.
    const auto text = [](const std::string& utf8) {
        return utf8.empty() ? QStringLiteral("")
                            : zav::text::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    return InboundEnvelope{decodePayload(envelope), text(envelope.request_id()), text(envelope.event_id()),
                           text(envelope.idempotency_key()), envelope.client_sequence()};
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
    if (frame.size() <= reusedFrameBytes) {
        if (const PayloadKind* kind = reusablePayloadKind(frame)) {
            thread_local ReusablePayloads reusable;
            wire::Envelope& envelope = reusable.lend(*kind);
            const OnScopeExit takingBack([&] { reusable.takeBack(*kind); });
            parseEnvelopeInto(frame, envelope);
            return decodeEnvelope(envelope);
        }
    }
    thread_local ParseArena parseArena;
    const OnScopeExit resetting([] { parseArena.arena.Reset(); });
    wire::Envelope& envelope = *google::protobuf::Arena::CreateMessage<wire::Envelope>(&parseArena.arena);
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
