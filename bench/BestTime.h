#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace sigilo::bench {

// The shortest of several runs of f, in seconds.
template <typename F>
double BestSeconds(int runs, F&& f)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

inline double MBps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

} // namespace sigilo::bench
