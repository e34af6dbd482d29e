#include "platform/core/DenseMemory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_DENSE_MEMORY_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZAV_DENSE_MEMORY_SANITIZED 1
#endif

#if defined(ZAV_DENSE_MEMORY_SANITIZED)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace zav::memory {

namespace {

// Under the address sanitizer a free block is poisoned, so a use after free shows, and the
// regions are scanned for pointers like the heap, so what only they point to is no leak.
void poison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(ZAV_DENSE_MEMORY_SANITIZED)
    ASAN_POISON_MEMORY_REGION(start, bytes);
#endif
}

void unpoison([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(ZAV_DENSE_MEMORY_SANITIZED)
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
#endif
}

void registerRegion([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(ZAV_DENSE_MEMORY_SANITIZED)
    __lsan_register_root_region(start, bytes);
#endif
}

void unregisterRegion([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#if defined(ZAV_DENSE_MEMORY_SANITIZED)
    __lsan_unregister_root_region(start, bytes);
#endif
}

constexpr std::size_t regionBytes = std::size_t(2) << 20; // one huge page
constexpr std::size_t smallestBlock = 64;                  // one cache line
constexpr std::size_t pageBytes = 4096;
constexpr std::size_t largestBlock = std::size_t(256) << 10;
constexpr std::align_val_t blockAlignment{smallestBlock};
// Powers of two up to a page, then whole pages: a block of many pages wastes at most
// part of one.
constexpr std::size_t powerOfTwoClasses = std::bit_width(pageBytes / smallestBlock);
constexpr std::size_t sizeClasses = powerOfTwoClasses + largestBlock / pageBytes - 1;

std::size_t sizeClassOf(std::size_t bytes)
{
    if (bytes <= smallestBlock)
        return 0;
    if (bytes <= pageBytes)
        return std::size_t(std::bit_width((bytes - 1) / smallestBlock));
    return powerOfTwoClasses + (bytes - 1) / pageBytes - 1;
}

std::size_t blockBytes(std::size_t sizeClass)
{
    if (sizeClass < powerOfTwoClasses)
        return smallestBlock << sizeClass;
    return (sizeClass - powerOfTwoClasses + 2) * pageBytes;
}

class DenseArena {
public:
    void* take(std::size_t bytes)
    {
        const std::size_t sizeClass = sizeClassOf(bytes);
        const std::size_t size = blockBytes(sizeClass);
        const std::lock_guard lock(m_mutex);
        std::byte* block = nullptr;
        if (FreeBlock* first = m_free[sizeClass]) {
            m_free[sizeClass] = first->next;
            block = reinterpret_cast<std::byte*>(first);
            unpoison(block, size);
        } else {
            if (std::size_t(m_end - m_next) < size)
                startRegion();
            block = m_next;
            m_next += size;
        }
        m_inUse += size;
        regionOf(block).inUse += size;
        return block;
    }

    std::size_t inUse()
    {
        const std::lock_guard lock(m_mutex);
        return m_inUse;
    }

    std::size_t reserved()
    {
        const std::lock_guard lock(m_mutex);
        return m_regions.size() * regionBytes;
    }

    void give(void* block, std::size_t bytes) noexcept
    {
        const std::size_t sizeClass = sizeClassOf(bytes);
        const std::size_t size = blockBytes(sizeClass);
        const std::lock_guard lock(m_mutex);
        m_inUse -= size;
        regionOf(block).inUse -= size;
        keep(static_cast<std::byte*>(block), sizeClass);
    }

    // Unmaps every region none of whose blocks is handed out, after taking its blocks off
    // the free lists: a pass over every free block.
    std::size_t releaseFreeRegions() noexcept
    {
        const std::lock_guard lock(m_mutex);
        const auto isFree = [](std::byte* region) { return header(region).inUse == 0; };
        if (std::none_of(m_regions.begin(), m_regions.end(), isFree))
            return 0;
        for (FreeBlock*& list : m_free) {
            FreeBlock** link = &list;
            while (*link) {
                if (regionOf(*link).inUse == 0)
                    *link = (*link)->next;
                else
                    link = &(*link)->next;
            }
        }
        if (m_end && isFree(m_end - regionBytes))
            m_next = m_end = nullptr;
        const auto released = std::partition(m_regions.begin(), m_regions.end(),
                                             [&](std::byte* region) { return !isFree(region); });
        const std::size_t bytes = std::size_t(m_regions.end() - released) * regionBytes;
        for (auto region = released; region != m_regions.end(); ++region) {
            unregisterRegion(*region, regionBytes);
            // The sanitizer's view of the addresses outlives the mapping: a region mapped
            // there later must not start out poisoned.
            unpoison(*region, regionBytes);
            munmap(*region, regionBytes);
        }
        m_regions.erase(released, m_regions.end());
        return bytes;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // The first block of every region: what of the region is handed out.
    struct RegionHeader {
        std::size_t inUse = 0;
    };
    static_assert(sizeof(RegionHeader) <= smallestBlock);

    static RegionHeader& header(std::byte* region) { return *reinterpret_cast<RegionHeader*>(region); }
    // Regions are aligned to their size and no block crosses one's end.
    static RegionHeader& regionOf(const void* block)
    {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
        return *reinterpret_cast<RegionHeader*>(address - address % regionBytes);
    }

    void keep(std::byte* block, std::size_t sizeClass) noexcept
    {
        unpoison(block, sizeof(FreeBlock));
        auto* freed = new (block) FreeBlock{m_free[sizeClass]};
        m_free[sizeClass] = freed;
        poison(block + sizeof(FreeBlock), blockBytes(sizeClass) - sizeof(FreeBlock));
    }

    // Takes a new region aligned to its size, so it can be one huge page. What is left of
    // the current region goes to the free lists rather than being lost.
    void startRegion()
    {
        // Room first: once mapped, a region must be listed.
        m_regions.reserve(m_regions.size() + 1);
        void* mapped = mmap(nullptr, 2 * regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        auto* start = static_cast<std::byte*>(mapped);
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
        auto* aligned = start + ((regionBytes - address % regionBytes) % regionBytes);
        if (aligned != start)
            munmap(start, std::size_t(aligned - start));
        const std::size_t tail = std::size_t(start + 2 * regionBytes - (aligned + regionBytes));
        if (tail != 0)
            munmap(aligned + regionBytes, tail);
        // Advice only: where huge pages are off, the region works as ordinary memory.
        madvise(aligned, regionBytes, MADV_HUGEPAGE);
        registerRegion(aligned, regionBytes);
        m_regions.push_back(aligned);

        for (std::size_t sizeClass = sizeClasses; sizeClass-- > 0;) {
            while (std::size_t(m_end - m_next) >= blockBytes(sizeClass)) {
                keep(m_next, sizeClass);
                m_next += blockBytes(sizeClass);
            }
        }
        new (aligned) RegionHeader;
        m_next = aligned + smallestBlock;
        m_end = aligned + regionBytes;
    }

    std::mutex m_mutex;
    std::array<FreeBlock*, sizeClasses> m_free{};
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
    std::size_t m_inUse = 0;
    std::vector<std::byte*> m_regions;
};

DenseArena& arena()
{
    // Never destroyed: blocks may be freed by objects that outlive every other static.
    static auto* const instance = new DenseArena;
    return *instance;
}

} // namespace

void* allocateDense(std::size_t bytes)
{
    if (bytes > largestBlock)
        return ::operator new(bytes, blockAlignment);
    return arena().take(bytes);
}

void freeDense(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes > largestBlock) {
        ::operator delete(block, blockAlignment);
        return;
    }
    arena().give(block, bytes);
}

std::size_t denseBytesInUse()
{
    return arena().inUse();
}

std::size_t denseBytesReserved()
{
    return arena().reserved();
}

std::size_t releaseFreeDenseRegions() noexcept
{
    return arena().releaseFreeRegions();
}

std::size_t denseBlockSize(std::size_t bytes)
{
    return bytes > largestBlock ? bytes : blockBytes(sizeClassOf(bytes));
}

} // namespace zav::memory
