// Every thread of the command-line host gets an alternate stack for signal handlers (SignalStack.h),
// so that a fault on it removes the new files (OutputFile.h) where its own stack is exhausted too.
// Defined in the tool itself, this pthread_create takes the place of the C library's for every part
// of the process: the tool's own threads, the framework's, the C++ library's, and those of the
// plug-in's module, which has its own copy of the framework (the tool exports the name, so that the
// module's calls reach it: tools/CMakeLists.txt). It hands the thread on to the C library's own
// pthread_create, to start on a stack mapped for it, which the thread makes its alternate stack and
// unmaps when it ends, by returning or by pthread_exit (the destructor of a thread-specific key). A
// thread whose stack cannot be mapped (memory is short) starts with none.
#include "host/Sanitizer.h"
#include "host/SignalStack.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <pthread.h>

// (a build with AddressSanitizer starts threads through that sanitizer's pthread_create, which gives
// each thread it starts an alternate stack of its own)
#if ! VESSANE_ADDRESS_SANITIZER
namespace
{
using CreateThread = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);

// What a thread runs, kept at the low end of its alternate stack until the thread has read it (a
// handler reaches that end only after the thread has started).
struct ThreadStart
{
    void* (*routine) (void*);
    void* argument;
};

pthread_key_t stackKey;
bool stackKeyMade = false;

void makeStackKey()
{
    stackKeyMade = pthread_key_create (&stackKey, signalStack::unmap) == 0;
}

void* startOnASignalStack (void* stack)
{
    ThreadStart start;
    std::memcpy (&start, stack, sizeof (start));
    signalStack::use (stack);
    pthread_setspecific (stackKey, stack);
    return start.routine (start.argument);
}
} // namespace

extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*), void* argument)
{
    static const auto createThread = reinterpret_cast<CreateThread> (dlsym (RTLD_NEXT, "pthread_create"));
    static pthread_once_t stackKeyOnce = PTHREAD_ONCE_INIT;

    if (createThread == nullptr)
        return EAGAIN;

    pthread_once (&stackKeyOnce, makeStackKey);
    void* stack = stackKeyMade ? signalStack::map() : nullptr;

    if (stack == nullptr)
        return createThread (thread, attributes, routine, argument);

    const ThreadStart start { routine, argument };
    std::memcpy (stack, &start, sizeof (start));
    const auto created = createThread (thread, attributes, startOnASignalStack, stack);

    if (created != 0)
        signalStack::unmap (stack);

    return created;
}
#endif
