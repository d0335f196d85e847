// Timing for the benchmarks: the best of several runs, and interleaved
// pairs measured in the thread's own CPU time for side-by-side figures on a
// busy machine.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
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

// The best and the median of some timings (at least one).
inline Figures figures_of(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return Figures{seconds.front(), seconds[seconds.size() / 2]};
}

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
    return {figures_of(std::move(a)), figures_of(std::move(b))};
}

// One row of the table that scripts/bench.sh gathers from every benchmark:
// what was timed, the peer, the median and best of each side in ms, and the
// speed ratio (> 1: kavo faster). `checked` says the two results agreed.
inline void table_row(const std::string& what, const std::string& peer, const PairFigures& f, bool checked) {
    std::printf("TABLE|%s|%s|%.3f|%.3f|%.3f|%.3f|%.2f|%s\n", what.c_str(), peer.c_str(), f.ours.median * 1e3,
                f.ours.best * 1e3, f.theirs.median * 1e3, f.theirs.best * 1e3, f.ratio(), checked ? "yes" : "NO");
}

}  // namespace kavo::bench
