#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while a scope is open. The test binaries
// replace the global operator new, so a test proves that the audio path allocates nothing:
//
//     AllocationCounter counter;
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (counter.count(), 0u);
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount = 0;
    bool wasCounting = false;
};
