#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

// The CPU time the calling thread spends in pieces of work, for tests that compare the costs of
// pieces of work instead of bounding one in seconds. Unlike the time elapsed, it does not grow
// while other processes keep the machine busy; what load still adds (caches and memory shared with
// them) adds to every piece alike when they run in turn. Only work done on the calling thread
// counts: work handed to another thread does not.
namespace cpuTime
{
inline double now()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The least CPU time of each piece of work over `runs` rounds, each round running every piece
// once, in turn: a run slowed by something else is not the work's cost.
inline std::vector<double> leastOfEach (int runs, const std::vector<std::function<void()>>& pieces)
{
    std::vector<double> least (pieces.size(), std::numeric_limits<double>::infinity());

    for (int run = 0; run < runs; ++run)
    {
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto start = now();
            pieces[i]();
            least[i] = std::min (least[i], now() - start);
        }
    }

    return least;
}

// The least CPU time of `work` over that of `reference`, the two run in turn.
inline double ratio (int runs, const std::function<void()>& work, const std::function<void()>& reference)
{
    const auto least = leastOfEach (runs, { work, reference });
    return least[0] / std::max (least[1], 1.0e-9);
}
} // namespace cpuTime
