// The command-line host's allocator: the C library's, which ends the tool where it has no memory to
// give. The framework's containers (its arrays, its heap blocks) take a null from malloc, calloc or
// realloc for memory and write through it, which crashed the tool where memory ran out part of the
// way (a limit on its address space): a failed allocation ends the tool instead, as an error, with
// the new files removed and the old ones kept. Defined in the tool itself, these take the place of
// the C library's for every part of the process, the plug-in's module included; each hands the
// request on to the C library's own allocator, so its free and the rest go with them.
#include "host/OutputFile.h"
#include "host/Sanitizer.h"

#include <cstddef>

// (a build with AddressSanitizer has that sanitizer's allocator, which reports memory that runs out
// itself: these would bypass it)
#if ! VESSANE_ADDRESS_SANITIZER
extern "C"
{
void* __libc_malloc (size_t size);
void* __libc_calloc (size_t count, size_t size);
void* __libc_realloc (void* block, size_t size);

void* malloc (size_t size)
{
    auto* block = __libc_malloc (size);

    if (block == nullptr)
        OutputFile::endWithError ("out of memory: an allocation failed");

    return block;
}

void* calloc (size_t count, size_t size)
{
    auto* block = __libc_calloc (count, size);

    if (block == nullptr && count != 0 && size != 0)
        OutputFile::endWithError ("out of memory: an allocation failed");

    return block;
}

// realloc (block, 0) frees the block and gives null: that is no failure
void* realloc (void* block, size_t size)
{
    auto* moved = __libc_realloc (block, size);

    if (moved == nullptr && size != 0)
        OutputFile::endWithError ("out of memory: an allocation failed");

    return moved;
}
}
#endif
