// Heap taken by a state of 5,000 contacts and 100,000 messages of 60 bytes, next to
// plain C++ structures holding the same data: standard strings, a vector per
// conversation and two hash indexes (message id and server id). The messages are spread
// over 1, 100 or 5,000 conversations. Counted with glibc's allocator statistics, so
// every allocation's own overhead is included on both sides, plus the dense blocks the
// state's message lists and indexes take outside the heap (dense_B_per_msg);
// dense_reserved_B_per_msg is what the dense regions grew by, free blocks included.

#include "bench/support/BenchData.h"
#include "bench/support/PlainState.h"
#include "domain/ApplicationReducer.h"
#include "platform/core/DenseMemory.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace zav {
namespace {

using bench::PlainContact;
using bench::sixtyBytes;
using bench::uuidLike;
using bench::PlainMessage;
using bench::PlainState;

using Action = ApplicationAction;

constexpr qint64 contactCount = 5000;
constexpr qint64 messageCount = 100000;
using bench::firstContactUIN;

std::size_t heapInUse()
{
    return bench::heapBytesInUse() + memory::denseBytesInUse();
}

std::uint64_t peerOf(qint64 n, qint64 conversations)
{
    return firstContactUIN + std::uint64_t(n % conversations);
}

void fill(PlainState& state, qint64 conversations)
{
    for (qint64 n = 0; n < contactCount; ++n)
        state.contacts.push_back(PlainContact{firstContactUIN + std::uint64_t(n), "Contact " + std::to_string(n), {},
                                              std::nullopt, 1, false, false, 0});
    for (qint64 n = 0; n < messageCount; ++n) {
        state.add(PlainMessage{uuidLike('l', n), uuidLike('s', n), peerOf(n, conversations), false, sixtyBytes(n),
                               double(n), 3, {}, nullptr});
    }
}

void fill(ApplicationState& state, qint64 conversations)
{
    ApplicationReducer::apply(state, Action::signedIn(100001, QStringLiteral("Me"), false));
    ApplicationReducer::apply(
        state, Action::replaceContacts({}, bench::numberedContacts(contactCount, firstContactUIN, QStringLiteral("Contact"))));
    for (qint64 n = 0; n < messageCount; ++n) {
        // Texts arrive as UTF-8 from the wire or the history file.
        ChatMessage message{QString::fromStdString(uuidLike('l', n)), QString::fromStdString(uuidLike('s', n)),
                            peerOf(n, conversations), false, QString::fromStdString(sixtyBytes(n)),
                            Date::fromSecondsSinceReferenceDate(double(n)), DeliveryState::recipientDelivered, {},
                            std::nullopt};
        ApplicationReducer::apply(state, Action::receiveMessage(std::move(message)));
    }
    // The contact index is built on first use; a running client has it.
    ApplicationReducer::apply(state, Action::updatePresence(firstContactUIN, PresenceStatus::away, false));
}

struct Held {
    std::size_t bytes = 0; // heap and dense blocks
    std::size_t denseBytes = 0;
};

template<class State>
Held bytesHeld(qint64 conversations)
{
    const std::size_t before = heapInUse();
    const std::size_t denseBefore = memory::denseBytesInUse();
    auto state = std::make_unique<State>();
    fill(*state, conversations);
    const Held held{heapInUse() - before, memory::denseBytesInUse() - denseBefore};
    benchmark::DoNotOptimize(state.get());
    return held;
}

void BM_MemoryPerMessage(benchmark::State& run)
{
    const qint64 conversations = run.range(0);
    for (auto _ : run) {
        const double plain = double(bytesHeld<PlainState>(conversations).bytes);
        const std::size_t denseBefore = memory::denseBytesReserved();
        const Held ours = bytesHeld<ApplicationState>(conversations);
        run.counters["dense_B_per_msg"] = double(ours.denseBytes) / double(messageCount);
        run.counters["dense_reserved_B_per_msg"] = double(memory::denseBytesReserved() - denseBefore) / double(messageCount);
        run.counters["plain_B_per_msg"] = plain / double(messageCount);
        run.counters["state_B_per_msg"] = double(ours.bytes) / double(messageCount);
        run.counters["ratio"] = double(ours.bytes) / plain;
    }
}

BENCHMARK(BM_MemoryPerMessage)->Arg(1)->Arg(100)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zav
