// Fuzz target: the command-line host's check of a module's loadable segments against its size
// (tools/host/ElfSegments.h), given any bytes as a file. Besides the sanitizers' checks it requires
// that the check asks for no byte past the file's end and reads each header once (the ELF header in
// three reads at most, then each program header); that a refusal says how many bytes the file holds;
// and that the boundary is exact: a file said to need M bytes for its loadable segments is taken
// once zeros fill it to M bytes and refused at M - 1, and a file that is taken is taken still with
// more bytes after it.
#include "FuzzTarget.h"
#include "host/ElfSegments.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// The input as a file of `fileSize` bytes: its bytes, then zeros. The reads are counted.
std::string checked (const uint8_t* data, size_t size, std::uint64_t fileSize, size_t& reads)
{
    reads = 0;

    const auto readAt = [data, size, fileSize, &reads] (std::uint64_t offset, void* into, std::size_t length)
    {
        require (offset <= fileSize && length <= fileSize - offset);
        ++reads;
        auto* bytes = static_cast<unsigned char*> (into);

        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = offset + i < size ? data[offset + i] : 0;

        return true;
    };

    return elfSegments::whyCutShort (fileSize, readAt);
}

std::string holds (std::uint64_t fileSize)
{
    return "it holds " + std::to_string (fileSize) + " bytes, but ";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    size_t reads = 0;
    const auto why = checked (data, size, size, reads);
    require (reads <= 3 + 65535);
    require (why.empty() || why.compare (0, holds (size).size(), holds (size)) == 0);

    // a file whose ELF header is whole (its 64 bytes at most) is read from its headers alone: bytes
    // after it change nothing for one that is taken
    if (why.empty() && size >= 64)
        require (checked (data, size, (std::uint64_t) size + 4096, reads).empty());

    // where the segments alone reach past the end, the end they reach to is exact
    const std::string reach = "its loadable segments reach to byte ";

    if (const auto at = why.find (reach); at != std::string::npos)
    {
        const auto needed = std::strtoull (why.c_str() + at + reach.size(), nullptr, 10);
        require (needed > size);

        if (needed <= (1u << 20))
        {
            require (checked (data, size, needed, reads).empty());
            require (checked (data, size, needed - 1, reads) == holds (needed - 1) + reach + std::to_string (needed));
        }
    }

    return 0;
}
