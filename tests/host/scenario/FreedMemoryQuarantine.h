#pragma once

// While one of these lives, memory released through the global operator delete (any thread, any
// module of the process that binds to this executable's operator delete) is filled with 0xA5 to
// its last usable byte and never handed back to the allocator. A pointer, a vtable pointer or a
// reference read from freed memory is then 0xA5A5A5A5A5A5A5A5, an address no x86-64 process can
// reach, so the first call through a freed object ends the process with SIGSEGV at once, instead
// of when the allocator happens to have reused the block. The quarantined blocks are never
// released: keep the scope to the few moments a scenario looks at.
class FreedMemoryQuarantine
{
public:
    static constexpr unsigned char pattern = 0xA5;

    FreedMemoryQuarantine();
    ~FreedMemoryQuarantine();

    FreedMemoryQuarantine (const FreedMemoryQuarantine&) = delete;
    FreedMemoryQuarantine& operator= (const FreedMemoryQuarantine&) = delete;
};
