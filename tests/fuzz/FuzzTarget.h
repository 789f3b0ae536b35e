#pragma once

#include <cstddef>
#include <cstdint>

// The entry point of a fuzz target: libFuzzer calls it with each input, the replaying main of the
// ordinary build with each file of the corpus. It returns 0 and aborts on a fault.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
