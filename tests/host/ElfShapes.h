#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ELF files of the shapes at the edges of what the command-line host's check of a module reads
// (tools/host/ElfSegments.h), each with what the check says of it. Also seeds in tests/fuzz/corpus
// (elf-<name>.so).
struct ElfSegment
{
    std::uint32_t type;  // 1 is a loadable segment (PT_LOAD), 4 a note
    std::uint64_t offset, bytes;
};

struct ElfLayout
{
    int elfClass = 2;  // 1 for 32 bits, 2 for 64
    bool bigEndian = false;
    std::uint64_t tableAt = 0;  // where the program headers are: 0 for just after the ELF header
    std::vector<ElfSegment> segments;
    std::uint64_t size = 0;  // the file's bytes: the headers cut there, or padded with zeros
    int entryBytes = 0;      // a program header's size as the ELF header says it: 0 for its class's own
    int count = -1;          // the count of program headers the ELF header says: -1 for the segments'
};

// The bytes of such a file.
inline std::string elfFile (const ElfLayout& layout)
{
    const auto wide = layout.elfClass == 2;
    const std::uint64_t headerBytes = wide ? 64 : 52, entryBytes = wide ? 56 : 32;
    const auto tableAt = layout.tableAt != 0 ? layout.tableAt : headerBytes;
    std::string bytes (headerBytes, '\0');

    const auto put = [&layout, &bytes] (std::uint64_t at, std::uint64_t number, int size)
    {
        if (bytes.size() < at + (std::uint64_t) size)
            bytes.resize (at + (std::uint64_t) size, '\0');

        for (int i = 0; i < size; ++i)
            bytes[at + (std::uint64_t) (layout.bigEndian ? size - 1 - i : i)] = (char) ((number >> (8 * i)) & 0xff);
    };

    bytes.replace (0, 6, std::string ("\x7f" "ELF") + (char) layout.elfClass + (char) (layout.bigEndian ? 2 : 1));
    bytes[6] = 1;
    put (16, 3, 2);  // a shared object
    put (wide ? 32 : 28, tableAt, wide ? 8 : 4);
    put (wide ? 54 : 42, layout.entryBytes != 0 ? (std::uint64_t) layout.entryBytes : entryBytes, 2);
    put (wide ? 56 : 44, layout.count >= 0 ? (std::uint64_t) layout.count : layout.segments.size(), 2);

    // the program headers, where the file has room for them
    for (std::uint64_t index = 0; index < layout.segments.size() && tableAt < layout.size; ++index)
    {
        const auto& segment = layout.segments[index];
        const auto at = tableAt + index * entryBytes;
        put (at, segment.type, 4);
        put (at + (wide ? 8 : 4), segment.offset, wide ? 8 : 4);
        put (at + (wide ? 32 : 16), segment.bytes, wide ? 8 : 4);
    }

    bytes.resize (layout.size, '\0');
    return bytes;
}

struct ElfShape
{
    const char* name;
    std::string bytes;
    const char* cutShort;  // what the check says after "it holds <size> bytes, but ", or nothing
};

inline std::vector<ElfShape> elfShapes()
{
    constexpr std::uint32_t load = 1, note = 4;
    constexpr auto never = ~(std::uint64_t) 0;

    return {
        { "segment-ending-at-the-end", elfFile ({ 2, false, 0, { { load, 0, 512 }, { load, 512, 512 } }, 1024 }), nullptr },
        { "segment-one-byte-past-the-end", elfFile ({ 2, false, 0, { { load, 0, 512 }, { load, 512, 512 } }, 1023 }),
          "its loadable segments reach to byte 1024" },
        { "segment-at-a-wrapped-offset", elfFile ({ 2, false, 0, { { load, 0, 256 }, { load, never - 15, 32 } }, 512 }),
          "its loadable segment 1 lies past the end of any file (32 bytes from byte 18446744073709551600)" },
        { "segment-of-no-bytes-past-the-end", elfFile ({ 2, false, 0, { { load, 0, 256 }, { load, (std::uint64_t) 1 << 40, 0 } }, 256 }),
          nullptr },
        { "note-past-the-end", elfFile ({ 2, false, 0, { { load, 0, 256 }, { note, 4096, 16 } }, 256 }), nullptr },
        { "magic-alone", std::string ("\x7f" "ELF", 4), "an ELF header takes at least 52" },
        { "header-cut-short", elfFile ({ 2, false, 0, {}, 40 }), "its ELF header takes 64" },
        { "program-headers-past-the-end", elfFile ({ 2, false, 0, { { load, 0, 64 }, { load, 64, 64 }, { load, 128, 64 } }, 176 }),
          "its program headers reach to byte 232" },
        { "program-headers-at-a-wrapped-offset", elfFile ({ 2, false, never - 15, { { load, 0, 64 } }, 128 }),
          "its program headers lie past the end of any file (at byte 18446744073709551600)" },
        { "65535-program-headers", elfFile ({ 2, false, 0, { { load, 0, 64 } }, 512, 0, 65535 }),
          "its program headers reach to byte 3670024" },
        { "program-headers-of-another-size", elfFile ({ 2, false, 0, { { load, 0, 4096 } }, 512, 48 }), nullptr },
        { "no-program-headers", elfFile ({ 2, false, 0, {}, 64 }), nullptr },
        { "32-bit-segment-ending-at-the-end", elfFile ({ 1, false, 0, { { load, 0, 200 } }, 200 }), nullptr },
        { "32-bit-segment-past-the-end", elfFile ({ 1, false, 0, { { load, 0, 100 }, { load, 100, 200 } }, 200 }),
          "its loadable segments reach to byte 300" },
        { "32-bit-header-cut-short", elfFile ({ 1, false, 0, {}, 51 }), "its ELF header takes 52" },
        { "big-endian-segment-past-the-end", elfFile ({ 2, true, 0, { { load, 0, 2048 } }, 1024 }),
          "its loadable segments reach to byte 2048" },
        { "big-endian-32-bit-segment-ending-at-the-end", elfFile ({ 1, true, 0, { { load, 0, 300 } }, 300 }), nullptr },
        { "class-3", [] { auto bytes = elfFile ({ 2, false, 0, { { load, 0, 4096 } }, 512 }); bytes[4] = 3; return bytes; }(), nullptr },
        { "byte-order-3", [] { auto bytes = elfFile ({ 2, false, 0, { { load, 0, 4096 } }, 512 }); bytes[5] = 3; return bytes; }(), nullptr },
        { "not-elf", std::string ("MZ\x90\0\3\0\0\0", 8), nullptr },
    };
}
