// Timing for the benchmarks: the best of several runs.
#pragma once
#include <algorithm>
#include <chrono>

namespace kavo::bench {

// The shortest wall-clock time of `runs` calls of f, in seconds.
template <class F>
double best_seconds(int runs, F&& f) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace kavo::bench
