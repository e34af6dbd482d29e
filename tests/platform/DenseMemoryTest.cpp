#include "platform/core/DenseMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
} // namespace zav::memory
