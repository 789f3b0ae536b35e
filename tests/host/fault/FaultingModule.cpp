// A shared library that faults while the system's loader loads it, for the tests of the
// command-line host: put in a copy of the bundle as its module, it is loaded by JUCE's VST3 hosting
// (inside dlopen, before any plug-in is found), and its constructor meets the fault that
// VESSANE_TEST_FAULT names, as a plug-in's code would:
//
//   segv          a write through a null pointer (SIGSEGV)
//   bus           a read of a mapped page past the end of its file (SIGBUS)
//   ill           an instruction that cannot run (SIGILL)
//   fpe           an integer division by zero (SIGFPE)
//   abort         abort() (SIGABRT)
//   trap          a breakpoint instruction (SIGTRAP; x86 and ARM64)
//   sys           a system call that a seccomp filter of its own forbids (SIGSYS)
//   stack         a recursion that exhausts the loading thread's stack (SIGSEGV)
//   thread-stack  the same on a thread that the library starts (SIGSEGV)
//
// With no fault named, it does nothing (and is no plug-in).
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
volatile bool neverTrue = false;

// Each call takes a page of stack that the optimiser cannot take away.
__attribute__ ((noinline)) int recurseForEver (volatile char* caller)
{
    volatile char page[4096];
    page[0] = caller[0];

    if (neverTrue)
        return page[0];

    return recurseForEver (page) + page[1];
}

void* exhaustTheStack (void*)
{
    volatile char start = 1;
    recurseForEver (&start);
    return nullptr;
}

void readPastTheEndOfAMappedFile()
{
    const auto fd = memfd_create ("vessane-empty", MFD_CLOEXEC);
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    auto* mapped = fd < 0 ? MAP_FAILED : mmap (nullptr, page, PROT_READ, MAP_SHARED, fd, 0);

    if (mapped != MAP_FAILED)
        (void) *static_cast<volatile const char*> (mapped);
}

void callAForbiddenSystemCall()
{
    // getppid traps, every other call is allowed
    sock_filter program[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };

    sock_fprog filter { (unsigned short) (sizeof (program) / sizeof (program[0])), program };

    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0)
        syscall (SYS_getppid);
}

__attribute__ ((constructor)) void faultWhileLoaded()
{
    const char* fault = std::getenv ("VESSANE_TEST_FAULT");
    const auto is = [fault] (const char* name) { return fault != nullptr && std::strcmp (fault, name) == 0; };

    if (is ("segv"))
    {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    else if (is ("bus"))
    {
        readPastTheEndOfAMappedFile();
    }
    else if (is ("ill"))
    {
        __builtin_trap();
    }
    else if (is ("fpe"))
    {
        // (a constant numerator would let the optimiser divide by comparisons)
        volatile int one = 1, zero = 0;
        volatile int quotient = one / zero;
        (void) quotient;
    }
    else if (is ("abort"))
    {
        std::abort();
    }
    else if (is ("trap"))
    {
#if defined (__x86_64__) || defined (__i386__)
        asm volatile ("int3");
#elif defined (__aarch64__)
        asm volatile ("brk #0");
#endif
    }
    else if (is ("sys"))
    {
        callAForbiddenSystemCall();
    }
    else if (is ("stack"))
    {
        exhaustTheStack (nullptr);
    }
    else if (is ("thread-stack"))
    {
        pthread_t thread;

        if (pthread_create (&thread, nullptr, exhaustTheStack, nullptr) == 0)
            pthread_join (thread, nullptr);
    }
}
} // namespace
