#pragma once

#include "zav/protocol/v1/envelope.pb.h"

#include <google/protobuf/arena.h>

#include <QByteArray>

#include <memory>

namespace zav::bench {

namespace wire = zav::protocol::v1;

// Parses frames the way a careful program does: into an arena whose first block is kept
// and reused, so a frame costs pointer bumps rather than a heap allocation per field.
class FrameParser {
public:
    FrameParser() : m_arena(options(m_firstBlock.get())) {}

    // The frame's envelope, valid until the next parse; null when the bytes do not parse.
    const wire::Envelope* parse(const QByteArray& frame)
    {
        m_arena.Reset();
        auto* envelope = google::protobuf::Arena::CreateMessage<wire::Envelope>(&m_arena);
        if (!envelope->ParseFromArray(frame.constData(), int(frame.size())))
            return nullptr;
        return envelope;
    }

private:
    static constexpr std::size_t blockBytes = 256 * 1024;

    static google::protobuf::ArenaOptions options(char* firstBlock)
    {
        google::protobuf::ArenaOptions options;
        options.initial_block = firstBlock;
        options.initial_block_size = blockBytes;
        return options;
    }

    std::unique_ptr<char[]> m_firstBlock{new char[blockBytes]};
    google::protobuf::Arena m_arena;
};

} // namespace zav::bench
