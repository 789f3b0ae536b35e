/*
 * Maps signal stacks with an inaccessible guard page below each, installs one for the calling
 * thread, and unmaps it. map returns the address just above the guard; unmap steps back by the
 * page size to free the whole mapping.
 */
#include "host/SignalStack.h"

#include <csignal>

#include <sys/mman.h>
#include <unistd.h>

namespace signalStack
{
namespace
{
size_t pageBytes()
{
    const auto page = sysconf (_SC_PAGESIZE);
    // A page size that sysconf cannot give is taken as 4096.
    return page > 0 ? (size_t) page : 4096;
}
} // namespace

void* map()
{
    const auto guard = pageBytes();
    auto* mapped = mmap (nullptr, guard + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);

    if (mapped == MAP_FAILED)
        return nullptr;

    // The lowest page becomes the guard: an overflowing handler faults there.
    if (mprotect (mapped, guard, PROT_NONE) != 0)
    {
        munmap (mapped, guard + size);
        return nullptr;
    }

    return static_cast<char*> (mapped) + guard;
}

void use (void* stack)
{
    if (stack == nullptr)
        return;

    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    sigaltstack (&alternate, nullptr);
}

void unmap (void* stack)
{
    if (stack == nullptr)
        return;

    // A stack still installed is disabled before its memory goes.
    if (stack_t current {}; sigaltstack (nullptr, &current) == 0 && current.ss_sp == stack)
    {
        stack_t none {};
        none.ss_flags = SS_DISABLE;
        sigaltstack (&none, nullptr);
    }

    const auto guard = pageBytes();
    munmap (static_cast<char*> (stack) - guard, guard + size);
}
} // namespace signalStack
