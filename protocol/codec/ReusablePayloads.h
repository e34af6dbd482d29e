#pragma once

// Where received frames within the starting frame limit are parsed: one envelope a thread
// keeps, and for each kind of event the client receives one payload message, cleared after
// every frame and filled again by the next frame of its kind. Parsing into kept messages
// reuses their texts and lists, so a steady stream of such frames allocates nothing for the
// parsed form. Only the decoder includes this header.

#include "protocol/codec/ProtocolCodecWire.h"

#include <google/protobuf/message_lite.h>

#include <QByteArray>

#include <array>
#include <memory>

namespace zav::ProtocolCodec {

// How the kept envelope hands one payload kind's message out and takes it in, and how that
// message is emptied for the next frame.
struct PayloadKind {
    int fieldNumber = 0;
    google::protobuf::MessageLite* (*release)(wire::Envelope&) = nullptr;
    void (*adopt)(wire::Envelope&, google::protobuf::MessageLite*) = nullptr;
    void (*clear)(google::protobuf::MessageLite&) = nullptr;
};

// The kind whose message the frame's payload is parsed into, found without parsing: the
// last length-delimited record numbered in the payload range at the top level of the frame,
// as the parser keeps the last of them. Nothing when that record is no event the client
// receives, when there is no such record, or when the frame holds a group or ends inside a
// record: the fresh parse then has its say.
const PayloadKind* reusablePayloadKind(const QByteArray& frame);

class ReusablePayloads {
public:
    // The kept envelope, empty but for the kind's payload message (kept from an earlier
    // frame, cleared; none before the first frame of the kind).
    wire::Envelope& lend(const PayloadKind& kind);
    // Empties the envelope again, keeping its payload message when it is still of the kind;
    // after a failed parse too.
    void takeBack(const PayloadKind& kind) noexcept;

private:
    static constexpr std::size_t kindCount = wire::Envelope::kAttachmentResult + 1;

    wire::Envelope m_envelope;
    std::array<std::unique_ptr<google::protobuf::MessageLite>, kindCount> m_payloads;
};

} // namespace zav::ProtocolCodec
