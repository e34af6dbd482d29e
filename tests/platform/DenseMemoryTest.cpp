#include "platform/core/DenseMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zav::memory {
namespace {

// Blocks of every size class and beyond: each is as large as it says, aligned to a cache
// line, writable, and overlaps no other; a freed block serves the next request of its size.
TEST(DenseMemory, BlocksAreDistinctAlignedAndReused)
{
    struct Block {
        std::byte* start;
        std::size_t size;
        std::size_t requested;
    };
    std::vector<Block> blocks;
    for (const std::size_t requested : {std::size_t(1), std::size_t(64), std::size_t(65), std::size_t(4000),
                                        std::size_t(40960), std::size_t(256) << 10, (std::size_t(256) << 10) + 1,
                                        std::size_t(3) << 20}) {
        for (int copy = 0; copy < 40; ++copy) {
            const std::size_t size = denseBlockSize(requested);
            EXPECT_GE(size, requested);
            auto* start = static_cast<std::byte*>(allocateDense(requested));
            std::memset(start, copy, size);
            blocks.push_back(Block{start, size, requested});
        }
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
    for (std::size_t n = 0; n + 1 < blocks.size(); ++n) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[n].start) % 64, 0u);
        EXPECT_LE(blocks[n].start + blocks[n].size, blocks[n + 1].start);
    }

    const auto dense = std::find_if(blocks.begin(), blocks.end(), [](const Block& block) { return block.requested == 4000; });
    const std::size_t inUse = denseBytesInUse();
    freeDense(dense->start, dense->requested);
    EXPECT_EQ(denseBytesInUse(), inUse - denseBlockSize(4000));
    EXPECT_EQ(allocateDense(4000), dense->start);
    for (const Block& block : blocks)
        freeDense(block.start, block.requested);
}

TEST(DenseMemory, ServesStandardContainers)
{
    std::vector<int, DenseAllocator<int>> numbers;
    for (int n = 0; n < 100000; ++n)
        numbers.push_back(n);
    const std::vector<int, DenseAllocator<int>> copy = numbers;
    EXPECT_EQ(copy.size(), 100000u);
    EXPECT_EQ(copy.back(), 99999);
    EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), copy.begin()));
}

// Whether the page holding the address is mapped at all.
bool isMapped(const void* address)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / page * page);
    return mincore(start, page, &resident) == 0 || errno != ENOMEM;
}

// Regions whose blocks are all free go back to the system; a region with a block still in
// use stays, with that block intact, and its free blocks serve on. Memory is mapped afresh
// when needed again, and a second release with nothing more free gives back nothing.
TEST(DenseMemory, WhollyFreeRegionsGoBackToTheSystem)
{
    releaseFreeDenseRegions(); // what earlier tests left free
    const std::size_t reservedBefore = denseBytesReserved();
    constexpr std::size_t size = std::size_t(48) << 10;
    constexpr std::size_t region = std::size_t(2) << 20;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::byte*> blocks;
        for (int n = 0; n < 300; ++n) { // several regions
            blocks.push_back(static_cast<std::byte*>(allocateDense(size)));
            std::memset(blocks.back(), n, size);
        }
        ASSERT_GE(denseBytesReserved(), reservedBefore + 300 * size);
        std::byte* const kept = blocks[150];
        for (std::byte* block : blocks) {
            if (block != kept)
                freeDense(block, size);
        }

        EXPECT_GE(releaseFreeDenseRegions(), 4 * region);
        EXPECT_LE(denseBytesReserved(), reservedBefore + region);
        EXPECT_EQ(releaseFreeDenseRegions(), 0u);
        const auto released =
            std::count_if(blocks.begin(), blocks.end(), [](std::byte* block) { return !isMapped(block); });
        EXPECT_GE(released, 200);
        EXPECT_EQ(std::count(kept, kept + size, std::byte(150)), std::ptrdiff_t(size));

        // The free lists hold no block of what was given back: each one handed out is mapped.
        std::vector<std::byte*> again;
        for (int n = 0; n < 40; ++n) {
            again.push_back(static_cast<std::byte*>(allocateDense(size)));
            std::memset(again.back(), 0xaa, size);
        }
        for (std::byte* block : again)
            freeDense(block, size);
        freeDense(kept, size);
        releaseFreeDenseRegions();
        EXPECT_LE(denseBytesReserved(), reservedBefore);
    }
}

} // namespace
} // namespace zav::memory
