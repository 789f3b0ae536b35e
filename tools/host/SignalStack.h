#pragma once

#include <cstddef>

// Alternate stacks for signal handlers, one a thread: the handler of a fault (OutputFile.h) runs on
// the faulting thread's, so that it runs where the thread's own stack is exhausted too (a thread
// with none meets such a fault with no stack to run a handler on, and the system ends the process).
// Each is mapped for the purpose, with a page below it that is never mapped for use, so that a
// handler that outgrows it faults rather than writing over other memory.
namespace signalStack
{
// The bytes of each stack.
constexpr size_t size = 64 * 1024;

// A new stack (its lowest usable byte), or null where memory is short.
void* map();

// Makes the stack the calling thread's alternate stack; nothing for null.
void use (void* stack);

// Unmaps a stack from map(); where it is the calling thread's alternate stack, it stops being that
// first.
void unmap (void* stack);
} // namespace signalStack
