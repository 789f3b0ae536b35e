/*
 * Replaces the plain, sized and nothrow forms of global operator delete and operator delete[] so
 * that each release checks a process-wide count of live FreedMemoryQuarantine objects. While the
 * count is above zero, a block is overwritten with the pattern and kept; otherwise it goes to
 * std::free. Constructors raise the count and destructors lower it, so quarantines may nest.
 */
#include "FreedMemoryQuarantine.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
std::atomic<int> openQuarantines { 0 };

void release (void* block) noexcept
{
    if (block == nullptr)
        return;

    if (openQuarantines.load (std::memory_order_acquire) > 0)
    {
        // malloc_usable_size covers the whole block the allocator handed out, which can be larger
        // than what was asked for, so every byte a stale read could reach holds the pattern.
        std::memset (block, FreedMemoryQuarantine::pattern, malloc_usable_size (block));
        return;
    }

    std::free (block);
}
} // namespace

FreedMemoryQuarantine::FreedMemoryQuarantine() { openQuarantines.fetch_add (1, std::memory_order_acq_rel); }
FreedMemoryQuarantine::~FreedMemoryQuarantine() { openQuarantines.fetch_sub (1, std::memory_order_acq_rel); }

// The replaceable forms that release what the default (malloc-based) operator new gave; the
// aligned forms are left to the library.
void operator delete (void* block) noexcept { release (block); }
void operator delete[] (void* block) noexcept { release (block); }
void operator delete (void* block, std::size_t) noexcept { release (block); }
void operator delete[] (void* block, std::size_t) noexcept { release (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept { release (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept { release (block); }
