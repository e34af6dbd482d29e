#pragma once

#include <cstddef>
#include <new>

namespace zav::memory {

// Memory for structures read at random places, such as the hash tables of a long history.
//
// With ordinary 4 KB pages, each probe into a table of several megabytes also misses the
// address-translation cache, and on a virtual machine that walk costs more than the probe.
// Blocks here are carved from 2 MB regions the kernel is asked to back with huge pages, so
// all such tables together need only a few translations. Blocks come in power-of-two sizes
// from 64 bytes to 256 KB; a freed block is kept for the next request of its size, and goes
// back to the system only with a whole region, when releaseFreeDenseRegions() finds none of
// the region's blocks in use. Larger requests go to the ordinary heap. Safe from any thread.
void* allocateDense(std::size_t bytes);
void freeDense(void* block, std::size_t bytes) noexcept;
// The bytes a request of this size really gets, so a growing array can use them all.
std::size_t denseBlockSize(std::size_t bytes);

// Bytes of dense blocks handed out and not freed yet, and bytes taken from the system
// for them (free blocks included), for accounting next to the heap's own statistics.
std::size_t denseBytesInUse();
std::size_t denseBytesReserved();

// Gives back to the system every region whose blocks are all free, as they are once the
// large structures that filled them are gone; returns the bytes given back. A pass over
// every free block: for the end of a large piece of work, not for every change.
std::size_t releaseFreeDenseRegions() noexcept;

// A standard allocator over the dense blocks, for containers such as std::vector.
template <class T>
class DenseAllocator {
public:
    static_assert(alignof(T) <= 64, "dense blocks are aligned to 64 bytes");
    using value_type = T;

    DenseAllocator() noexcept = default;
    template <class U>
    DenseAllocator(const DenseAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return static_cast<T*>(allocateDense(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { freeDense(block, count * sizeof(T)); }

    template <class U>
    friend bool operator==(const DenseAllocator&, const DenseAllocator<U>&) noexcept
    {
        return true;
    }
};

} // namespace zav::memory
