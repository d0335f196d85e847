// Start-up: kavo run headless to its waiting file menu on a directory of 50
// pictures and left with Escape, beside /bin/true (what starting any process
// costs here). Runs alternate; wall-clock time and the child's CPU time.
// Usage: startup_bench [path/to/kavo] (default: the build's programs/kavo).
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace {

namespace fs = std::filesystem;

// An odd count, so the middle element that figures_of takes as the median, index 10 of the sorted
// 21, has ten timings on each side.
constexpr int kRuns = 21;
constexpr int kPictures = 50;

// The smallest GIF: one pixel of two colours.
constexpr unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                  0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

struct Run {
    double wall = 0;  // seconds
    double cpu = 0;   // the child's user + system seconds
    bool ok = false;  // exit status 0
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// Runs argv in `dir` with its output thrown away.
Run run(const std::vector<std::string>& args, const fs::path& dir) {
    // The pointers borrow the strings in args, which live until the call returns. execv needs the
    // null at the end.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Redirected after the fork, so the parent keeps its own stdout and stderr. _exit leaves
        // without flushing the stdio buffers copied from the parent, which would otherwise print
        // their text twice. Status 127 makes the run count as failed.
        if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up the earlier
    // ones. A failed fork or wait returns zero times with ok false.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A child ended by a signal has no exit status, so WIFEXITED is asked first.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // By default two levels up from the program: build/bench/startup_bench looks for
    // build/programs/kavo.
    const fs::path kavo = argc > 1 ? fs::path(argv[1])
                                   : fs::absolute(argv[0]).parent_path().parent_path() / "programs" / "kavo";
    if (!fs::exists(kavo)) {
        std::fprintf(stderr, "%s: not found (give the path of kavo)\n", kavo.c_str());
        return 1;
    }
    // mkdtemp overwrites the X's in place, so the string must be writable and dir is taken from it
    // only afterwards.
    std::string pattern = (fs::temp_directory_path() / "kavo-start-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    for (int i = 0; i < kPictures; ++i) {
        // The temporary stream closes at the end of the statement, so each picture is complete
        // before the first run.
        std::ofstream(dir / ("PIC" + std::to_string(i) + ".GIF"), std::ios::binary)
            .write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    }
    std::vector<double> kavo_wall, true_wall, kavo_cpu, true_cpu;
    bool ok = true;
    for (int i = 0; i < kRuns; ++i) {
        // Taking turns spreads a slow change in machine load over both sides.
        const Run k = run({kavo.string(), "--headless", "--keys", "{Esc}"}, dir);
        const Run t = run({"/bin/true"}, dir);
        ok = ok && k.ok && t.ok;
        kavo_wall.push_back(k.wall);
        true_wall.push_back(t.wall);
        kavo_cpu.push_back(k.cpu);
        true_cpu.push_back(t.cpu);
    }
    // With an error code a failed clean-up does not throw, and the figures are still printed.
    std::error_code ec;
    fs::remove_all(dir, ec);

    using kavo::bench::figures_of;
    const kavo::bench::PairFigures wall{figures_of(kavo_wall), figures_of(true_wall)};
    const kavo::bench::PairFigures cpu{figures_of(kavo_cpu), figures_of(true_cpu)};
    std::printf("Start to the waiting file menu, %d pictures, %d alternating runs\n", kPictures, kRuns);
    std::printf("%-34s %12s %12s %12s\n", "", "wall median", "wall best", "CPU median");
    std::printf("%-34s %9.2f ms %9.2f ms %9.2f ms\n", "kavo --headless, Escape", wall.ours.median * 1e3,
                wall.ours.best * 1e3, cpu.ours.median * 1e3);
    std::printf("%-34s %9.2f ms %9.2f ms %9.2f ms\n", "/bin/true", wall.theirs.median * 1e3, wall.theirs.best * 1e3,
                cpu.theirs.median * 1e3);
    if (!ok) std::printf("WARNING: a run did not end with status 0\n");
    kavo::bench::table_row("start to the file menu, 50 pictures (wall)", "/bin/true", wall, ok);
    return ok ? 0 : 1;
}
