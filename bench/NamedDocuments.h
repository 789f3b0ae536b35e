#pragma once

#include "support/ManyNames.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The documents that the readers of states, preset files and host-state files are timed on: the
// three shapes of names (support/ManyNames.h), and our own document grown to the same size with
// its own names. Cases are named <reader>/<shape>/<kilobytes>.
namespace namedDocuments
{
// The shapes in the order of the benchmarks' first argument; the fourth is our own document.
constexpr int numShapes = 4;
constexpr int ownShape = 3;

inline const char* nameOf (int shape)
{
    return shape == ownShape ? "our own" : manyNames::nameOf (static_cast<manyNames::Shape> (shape));
}

// `start` + what goes inside + `end`, of exactly `bytes` bytes: elements of the shape, or for our
// own document `ownInside` again and again (our own names only), then spaces.
inline std::string document (int shape, const std::string& start, const std::string& ownInside, const std::string& end, size_t bytes)
{
    const auto room = bytes - start.size() - end.size();

    if (shape != ownShape)
        return start + manyNames::elements (static_cast<manyNames::Shape> (shape), room) + end;

    std::string inside;
    inside.reserve (room);

    while (inside.size() + ownInside.size() <= room)
        inside += ownInside;

    return start + inside + std::string (room - inside.size(), ' ') + end;
}

// Every shape at 256 KB and 1 MB (the largest state block and preset file), and further sizes.
inline void shapesAndSizes (benchmark::internal::Benchmark* b, std::initializer_list<int> moreKilobytes = {})
{
    for (int shape = 0; shape < numShapes; ++shape)
    {
        for (const auto kilobytes : { 256, 1024 })
            b->Args ({ shape, kilobytes });

        for (const auto kilobytes : moreKilobytes)
            b->Args ({ shape, kilobytes });
    }

    b->ArgNames ({ "shape", "KB" })->Unit (benchmark::kMillisecond);
}

// What a case reports beside its time: the document's size, whether it was read, and its shape.
inline void report (benchmark::State& state, size_t bytes, bool read)
{
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
    state.counters["read"] = read ? 1.0 : 0.0;
    state.SetLabel (nameOf ((int) state.range (0)));
}

// The process's resident memory, in megabytes; nothing where the system does not tell it.
inline std::optional<double> residentMegabytes()
{
    const auto kilobytes = peakMemory::statusKilobytes ("VmRSS:");
    return kilobytes ? std::optional<double> ((double) *kilobytes / 1024.0) : std::nullopt;
}

// Restores documents of new names one after another, one a repetition, and reports the first, the
// last and the slowest restore's time (`firstMs`, `lastMs`, `slowestMs`) and how far the process's
// resident memory grew from before the first to after the last (`rssGrowthMB`). `make (i)` makes
// the i-th document, untimed; `restore (document)` is what is timed.
template <typename Make, typename Restore>
void timeRestoresOneAfterAnother (benchmark::State& state, Make&& make, Restore&& restore)
{
    std::vector<double> milliseconds;
    milliseconds.reserve ((size_t) state.max_iterations);
    const auto megabytesBefore = residentMegabytes();

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto document = make ((int) milliseconds.size());
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        restore (document);
        milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    if (milliseconds.empty())
        return;

    state.counters["firstMs"] = milliseconds.front();
    state.counters["lastMs"] = milliseconds.back();
    state.counters["slowestMs"] = *std::max_element (milliseconds.begin(), milliseconds.end());

    if (const auto megabytesAfter = residentMegabytes(); megabytesBefore && megabytesAfter)
        state.counters["rssGrowthMB"] = *megabytesAfter - *megabytesBefore;
}
} // namespace namedDocuments
