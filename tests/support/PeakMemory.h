#pragma once

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>

// How far this process's peak resident memory rose while a call ran, in bytes: the peak is reset
// to the memory in use before the call (Linux's /proc/self/clear_refs) and read after it. Each test
// runs in a process of its own, so tests running in parallel do not count. Nothing where the
// system does not let the peak be reset.
namespace peakMemory
{
inline std::optional<std::size_t> statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string name;

    while (status >> name)
    {
        if (name == field)
        {
            std::size_t kilobytes = 0;
            return status >> kilobytes ? std::optional<std::size_t> (kilobytes) : std::nullopt;
        }

        status.ignore (4096, '\n');
    }

    return std::nullopt;
}

template <typename Call>
std::optional<std::size_t> growthDuring (Call&& call)
{
    {
        // "5" resets the peak (VmHWM) to the memory now in use
        std::ofstream clear ("/proc/self/clear_refs");

        if (! (clear << "5" << std::flush))
            return std::nullopt;
    }

    const auto before = statusKilobytes ("VmHWM:");
    call();
    const auto after = statusKilobytes ("VmHWM:");

    if (! before || ! after)
        return std::nullopt;

    return (*after > *before ? *after - *before : 0) * 1024;
}
} // namespace peakMemory
