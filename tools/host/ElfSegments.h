#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Whether a shared library (the plug-in's module) holds every byte that the system's loader maps
// from it. The loader checks the ELF header and the program headers it reads, but maps each loadable
// segment (PT_LOAD) whole from the file: where the file ends before a segment does (a module cut
// short by a copy that failed part of the way, a full disk), the first touch of a page past the end
// faults with SIGBUS inside the loader. This reads the headers alone, each number from the file
// checked against the file's size before it is used (overflow of 64 bits included), and reads each
// program header once.
namespace elfSegments
{
// Reads `size` bytes at `offset` of the file into `into`: false where they cannot be read. Asked
// only for bytes that lie within the file's size.
using ReadAt = std::function<bool (std::uint64_t offset, void* into, std::size_t size)>;

// Why the file of `fileSize` bytes is cut short: it ends within its ELF header, within its program
// headers, or before the end of a loadable segment's bytes ("it holds N bytes, but ..."), or a
// header cannot be read. Empty where every loadable segment lies within the file, and where the
// file is no ELF file, or one of a kind the loader refuses by its header alone (another class or
// byte order than ELF's two, program headers of the wrong size): the loader then says what it is.
// Both classes (32 and 64 bits) and both byte orders are read.
std::string whyCutShort (std::uint64_t fileSize, const ReadAt& read);
} // namespace elfSegments
