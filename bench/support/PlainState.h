#pragma once

// The yardstick of the memory benchmarks: an account's contacts and messages held in plain
// C++ structures (standard strings, a vector per conversation and two hash indexes, message
// id and server id), and the heap they take, counted with glibc's allocator statistics so
// that every allocation's own overhead is included.

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zav::bench {

struct PlainCard {
    std::uint64_t uin = 0;
    std::string displayName;
};
struct PlainAttachment {
    std::string id, filename, mediaType, sha256;
    std::uint64_t byteLength = 0;
};
struct PlainMessage {
    std::string id;
    std::optional<std::string> serverID;
    std::uint64_t peerUIN = 0;
    bool outgoing = false;
    std::string text;
    double timestamp = 0;
    int delivery = 0;
    std::vector<PlainCard> sharedContacts;
    std::unique_ptr<PlainAttachment> attachment;
};
struct PlainContact {
    std::uint64_t uin = 0;
    std::string displayName, localAlias;
    std::optional<std::string> groupID;
    int presence = 0;
    bool birthdayToday = false, mobileOnline = false;
    std::int64_t unreadCount = 0;
};
struct PlainPosition {
    std::uint64_t peerUIN = 0;
    std::size_t index = 0;
};
struct PlainState {
    std::vector<PlainContact> contacts;
    std::unordered_map<std::uint64_t, std::vector<PlainMessage>> conversations;
    std::unordered_map<std::string, PlainPosition> byID, byServerID;

    // Appends a message to its conversation and indexes it.
    void add(PlainMessage message)
    {
        std::vector<PlainMessage>& list = conversations[message.peerUIN];
        const PlainPosition position{message.peerUIN, list.size()};
        byID.emplace(message.id, position);
        if (message.serverID)
            byServerID.emplace(*message.serverID, position);
        list.push_back(std::move(message));
    }
};

// The bytes the heap hands out now, small and large (mapped) blocks alike.
inline std::size_t heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace zav::bench
