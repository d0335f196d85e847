// Timing for the benchmarks: the best of several runs, and interleaved
// pairs measured in the thread's own CPU time for side-by-side figures on a
// busy machine.
#pragma once
#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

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

inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double best = 0;    // seconds
    double median = 0;  // seconds
};

struct PairFigures {
    Figures ours, theirs;
    // > 1: ours is faster.
    double ratio() const { return theirs.median / ours.median; }
};

// Runs ours and theirs in turn, `runs` times each, and gives the best and
// median thread CPU time of each side. Only for work done in this thread.
template <class Ours, class Theirs>
PairFigures interleaved_cpu(int runs, Ours&& ours, Theirs&& theirs) {
    std::vector<double> a, b;
    const auto time = [](auto& f) {
        const double t0 = thread_cpu_seconds();
        f();
        return thread_cpu_seconds() - t0;
    };
    for (int i = 0; i < runs; ++i) {
        a.push_back(time(ours));
        b.push_back(time(theirs));
    }
    const auto figures = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return Figures{v.front(), v[v.size() / 2]};
    };
    return {figures(a), figures(b)};
}

}  // namespace kavo::bench
