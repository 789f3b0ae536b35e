#include "ElfShapes.h"

#include "host/ElfSegments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The check of a module's loadable segments against its size, on ELF files of the shapes at its
// edges: it says that a file is cut short exactly where a header or a loadable segment reaches past
// its end (a wrapped offset too), leaves a file of a kind the loader refuses by its header to the
// loader, and asks for no byte past the end.
TEST (ElfSegments, SaysWhereAFileIsCutShortAndReadsNothingPastItsEnd)
{
    for (const auto& shape : elfShapes())
    {
        SCOPED_TRACE (shape.name);
        const auto& bytes = shape.bytes;

        const auto readAt = [&bytes] (std::uint64_t offset, void* into, std::size_t size)
        {
            EXPECT_TRUE (offset <= bytes.size() && size <= bytes.size() - offset) << size << " bytes at byte " << offset;

            if (offset > bytes.size() || size > bytes.size() - offset)
                return false;

            std::memcpy (into, bytes.data() + offset, size);
            return true;
        };

        const auto expected = shape.cutShort == nullptr ? std::string()
                                                        : "it holds " + std::to_string (bytes.size()) + " bytes, but " + shape.cutShort;
        EXPECT_EQ (elfSegments::whyCutShort (bytes.size(), readAt), expected);
    }
}
