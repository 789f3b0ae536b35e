#include "host/ElfSegments.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace elfSegments
{
namespace
{
// The layout of the two classes: the ELF header's size and where its fields lie, and a program
// header's size and where its fields lie (System V ABI).
struct Layout
{
    std::size_t headerBytes;
    std::size_t phoffAt, phoffBytes, phentsizeAt, phnumAt;
    std::size_t programHeaderBytes;
    std::size_t offsetAt, fileSizeAt, wordBytes;  // p_offset and p_filesz, each of wordBytes
};

constexpr Layout elf32 { 52, 28, 4, 42, 44, 32, 4, 16, 4 };
constexpr Layout elf64 { 64, 32, 8, 54, 56, 56, 8, 32, 8 };

constexpr std::uint32_t loadableSegment = 1;  // PT_LOAD
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// An unsigned number of `size` bytes in the file's byte order.
std::uint64_t numberAt (const unsigned char* bytes, std::size_t size, bool bigEndian)
{
    std::uint64_t number = 0;

    for (std::size_t i = 0; i < size; ++i)
        number = (number << 8) | bytes[bigEndian ? i : size - 1 - i];

    return number;
}
} // namespace

std::string whyCutShort (std::uint64_t fileSize, const ReadAt& read)
{
    const auto holds = "it holds " + std::to_string (fileSize) + " bytes, but ";
    unsigned char header[64] {};

    // the identification: the magic number, the class and the byte order
    if (fileSize < 4 || ! read (0, header, 4))
        return fileSize < 4 ? std::string() : "its ELF header cannot be read";

    if (std::memcmp (header, "\x7f" "ELF", 4) != 0)
        return {};

    if (fileSize < 6)
        return holds + "an ELF header takes at least " + std::to_string (elf32.headerBytes);

    if (! read (4, header + 4, 2))
        return "its ELF header cannot be read";

    const auto elfClass = header[4], byteOrder = header[5];

    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        return {};

    const auto& layout = elfClass == 1 ? elf32 : elf64;
    const auto bigEndian = byteOrder == 2;

    if (fileSize < layout.headerBytes)
        return holds + "its ELF header takes " + std::to_string (layout.headerBytes);

    if (! read (6, header + 6, layout.headerBytes - 6))
        return "its ELF header cannot be read";

    // the program headers: the loader takes them only at their own size
    const auto tableAt = numberAt (header + layout.phoffAt, layout.phoffBytes, bigEndian);
    const auto entryBytes = numberAt (header + layout.phentsizeAt, 2, bigEndian);
    const auto count = numberAt (header + layout.phnumAt, 2, bigEndian);

    if (count == 0 || entryBytes != layout.programHeaderBytes)
        return {};

    const auto tableBytes = count * entryBytes;  // below 2^32

    if (tableAt > largest - tableBytes)
        return holds + "its program headers lie past the end of any file (at byte " + std::to_string (tableAt) + ")";

    if (tableAt + tableBytes > fileSize)
        return holds + "its program headers reach to byte " + std::to_string (tableAt + tableBytes);

    // the loadable segments: the bytes each maps from the file
    std::uint64_t furthest = 0;

    for (std::uint64_t index = 0; index < count; ++index)
    {
        unsigned char entry[56] {};

        if (! read (tableAt + index * entryBytes, entry, layout.programHeaderBytes))
            return "its program header " + std::to_string (index) + " cannot be read";

        if (numberAt (entry, 4, bigEndian) != loadableSegment)
            continue;

        const auto offset = numberAt (entry + layout.offsetAt, layout.wordBytes, bigEndian);
        const auto bytes = numberAt (entry + layout.fileSizeAt, layout.wordBytes, bigEndian);

        if (bytes == 0)
            continue;

        if (offset > largest - bytes)
            return holds + "its loadable segment " + std::to_string (index) + " lies past the end of any file ("
                   + std::to_string (bytes) + " bytes from byte " + std::to_string (offset) + ")";

        furthest = std::max (furthest, offset + bytes);
    }

    if (furthest > fileSize)
        return holds + "its loadable segments reach to byte " + std::to_string (furthest);

    return {};
}
} // namespace elfSegments
