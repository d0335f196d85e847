// Lists a directory of long host names that share one stem (as a camera or a
// download folder names its files) through the virtual DOS, which gives each
// an 8.3 alias, and opens the last one by its alias; beside it the host's own
// listing of the same directory (readdir and lstat), the floor any listing
// pays. Rounds alternate between the two, timed in thread CPU time.
// Usage: dos_listing_bench [names] (default 8000).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/machine.h"
#include "pc/services/dos.h"

namespace {

namespace fs = std::filesystem;
using kavo::bench::thread_cpu_seconds;

constexpr int kRounds = 7;

// Calls f, adds its thread CPU time to `times` and gives its result.
template <class F>
int timed(std::vector<double>& times, F&& f) {
    const double start = thread_cpu_seconds();
    const int result = f();
    times.push_back(thread_cpu_seconds() - start);
    return result;
}

// A fresh machine with `dir` as drive C: (no names given yet).
bool boot_on(const fs::path& dir, const fs::path& data) {
    pc::MachineConfig config;
    config.start_dir = dir;
    config.data_dir = data;
    std::string error;
    if (!pc::boot_services(config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Lists C:\*.* and opens the last name found; the number of names.
int list_and_open() {
    pc::dos::FindData f;
    std::string last;
    int count = 0;
    for (int16_t err = pc::dos::find_first("C:\\*.*", 0, f); err == pc::dos::kOk; err = pc::dos::find_next(f)) {
        last = f.name;
        ++count;
    }
    uint16_t handle = 0;
    if (pc::dos::open(("C:\\" + last).c_str(), pc::dos::kOpenRead, handle) != pc::dos::kOk) return -1;
    pc::dos::close(handle);
    return count;
}

int host_listing(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    int count = 0;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) ++count;
    }
    ::closedir(d);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int names = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8000;
    std::string pattern = (fs::temp_directory_path() / "kavo-listing-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path dir = root / "c";
    fs::create_directories(dir);
    fs::create_directories(root / "data");
    for (int i = 0; i < names; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Holiday photo %05d.jpeg", i);
        std::ofstream(dir / name) << i;
    }

    std::vector<double> first, again, host;
    int listed = 0, host_count = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!boot_on(dir, root / "data")) return 1;
        listed = timed(first, list_and_open);
        // One name added while the program runs: the listing is read again
        // and only the new name needs an alias.
        char added[64];
        std::snprintf(added, sizeof added, "Holiday photo added %d.jpeg", round);
        std::ofstream(dir / added) << round;
        timed(again, list_and_open);
        host_count = timed(host, [&] { return host_listing(dir); });
    }
    pc::dos::reset(640);
    std::error_code ec;
    fs::remove_all(root, ec);

    const kavo::bench::PairFigures f{kavo::bench::figures_of(first), kavo::bench::figures_of(host)};
    const double again_ms = kavo::bench::figures_of(again).median * 1e3;
    std::printf("%d long names with one stem, thread CPU time, median of %d rounds\n", names, kRounds);
    std::printf("%-44s %10s %8s\n", "", "ms", "entries");
    std::printf("%-44s %10.2f %8d\n", "kavo: first listing with aliases + open", f.ours.median * 1e3, listed);
    std::printf("%-44s %10.2f %8d\n", "kavo: listing again after one name added", again_ms, listed + 1);
    std::printf("%-44s %10.2f %8d\n", "host: readdir + lstat", f.theirs.median * 1e3, host_count);
    std::printf("speed kavo / host listing (> 1: kavo faster): %.2f\n", f.ratio());
    // The host counts the added names too; every name of the first listing is there.
    kavo::bench::table_row("DOS listing of " + std::to_string(names) + " long names + open", "readdir + lstat", f,
                           listed >= names);
    return listed >= names ? 0 : 1;
}
