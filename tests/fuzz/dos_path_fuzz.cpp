// Fuzz target for DOS path resolution: each input builds a small tree of
// files, directories and links (relative, absolute, through "..", into and
// out of the drive) in a temporary directory mapped as drive C:, then runs
// DOS calls on paths made of names, dots, drive letters and both kinds of
// separator; some inputs also swap a link to the outside in the middle of a
// call. Every descriptor the drive hands out must lie beneath its root, the
// tree outside must never change, and no read may see its contents.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/services/dos.h"
#include "pc/services/dos_host.h"
#include "tests/fuzz/reader_fuzz.h"

namespace {

namespace fs = std::filesystem;
namespace dos = pc::dos;

constexpr std::string_view kSecret = "OUTSIDE-SECRET";
constexpr size_t kMaxSteps = 48;

// Takes bytes off the front of the input; zeros once it is used up.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    size_t pick(size_t n) { return n == 0 ? 0 : byte() % n; }
    bool more() const { return pos_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Sandbox {
    fs::path base, root, outside;
    std::string root_text;  // canonical root, the prefix every descriptor must have
};

Sandbox& sandbox() {
    static Sandbox box = [] {
        Sandbox b;
        std::string pattern = (fs::temp_directory_path() / "kavo-dos-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        b.base = fs::canonical(pattern);
        b.root = b.base / "root";
        b.outside = b.base / "outside";
        fs::create_directories(b.outside / "dir");
        std::ofstream(b.outside / "secret.txt") << kSecret;
        std::ofstream(b.outside / "dir" / "inner.gif") << kSecret;
        b.root_text = b.root.string();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(sandbox().base, ec);
        });
        return b;
    }();
    return box;
}

// Names of the tree and the pieces paths are made of.
constexpr const char* kHostNames[] = {"a", "B.GIF", "long picture name.gif", "long picture name 2.gif",
                                      "c~1.gif", ".hidden", "dir", "Sub", "x.y.z", "CAT.GIF"};
constexpr const char* kPathPieces[] = {"A",      "B.GIF",  "LONGPI~1.GIF", "LONGPI~2.GIF", "C~1.GIF", "DIR",
                                       "SUB",    ".",      "..",           "...",          "*.*",     "?.GIF",
                                       "OUTSIDE", "SECRET.TXT", "NEW.GIF", "TMP",          "",        "CAT.GIF"};

std::string host_name(Input& in) { return kHostNames[in.pick(std::size(kHostNames))]; }

// A link's text: relative (with ".." steps), absolute into the drive, or
// absolute outside it.
std::string link_text(Input& in, const Sandbox& box) {
    std::string text;
    switch (in.pick(4)) {
    case 0: text = box.root_text + "/"; break;
    case 1: text = box.outside.string() + "/"; break;
    case 2: text = "/"; break;
    default: break;
    }
    const size_t parts = 1 + in.pick(4);
    for (size_t i = 0; i < parts; ++i) {
        if (i) text += '/';
        switch (in.pick(4)) {
        case 0: text += ".."; break;
        case 1: text += "."; break;
        default: text += host_name(in);
        }
    }
    return text;
}

// A directory of the tree, as a host path from the root.
fs::path tree_dir(Input& in) {
    static const char* dirs[] = {"", "dir", "Sub", "dir/Sub"};
    return dirs[in.pick(std::size(dirs))];
}

void build_tree(Input& in, const Sandbox& box) {
    std::error_code ec;
    fs::remove_all(box.root, ec);
    fs::create_directories(box.root / "dir" / "Sub");
    fs::create_directories(box.root / "Sub");
    const size_t entries = in.pick(12);
    for (size_t i = 0; i < entries; ++i) {
        const fs::path at = box.root / tree_dir(in) / host_name(in);
        switch (in.pick(3)) {
        case 0: {
            // Never through a link made before.
            const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] ssize_t n = ::write(fd, "inside", 6);
                ::close(fd);
            }
            break;
        }
        case 1: fs::create_directory(at, ec); break;
        default: fs::create_symlink(link_text(in, box), at, ec);
        }
    }
}

// Replaces the entry `name` of the directory `dir` (a path from the root)
// with a link to the outside, without following any link on the way: the
// calls may have moved links around.
void swap_for_outside_link(const Sandbox& box, const fs::path& dir, const std::string& name) {
    int at = ::open(box.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const fs::path& part : dir) {
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        if (next < 0) return;
        at = next;
    }
    if (::unlinkat(at, name.c_str(), 0) != 0) ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    [[maybe_unused]] int made = ::symlinkat(box.outside.c_str(), at, name.c_str());
    ::close(at);
}

// What is outside, to compare after every call.
std::string outside_state(const Sandbox& box) {
    std::string state;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(box.outside, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        state += it->path().string() + ":" + std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ";";
    }
    return state;
}

void check_beneath(int fd) {
    const Sandbox& box = sandbox();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n < 0) return;  // no /proc: nothing to check against
    const std::string_view path(target, static_cast<size_t>(n));
    const std::string_view root = box.root_text;
    if (path.substr(0, root.size()) != root || (path.size() > root.size() && path[root.size()] != '/')) {
        std::fprintf(stderr, "descriptor outside the drive: %.*s\n", static_cast<int>(n), target);
        std::abort();
    }
}

std::string dos_path(Input& in) {
    std::string path;
    switch (in.pick(4)) {
    case 0: path = "C:"; break;
    case 1: path = "C:\\"; break;
    case 2: path = "\\"; break;
    default: break;
    }
    const size_t parts = in.pick(5);
    for (size_t i = 0; i < parts; ++i) {
        if (i) path += in.pick(3) == 0 ? '/' : '\\';
        path += kPathPieces[in.pick(std::size(kPathPieces))];
    }
    if (in.pick(16) == 0) path = sandbox().outside.string() + "/secret.txt";
    return path;
}

void expect_no_secret(uint16_t handle) {
    uint8_t buf[256];
    uint16_t n = 0;
    while (dos::read(handle, buf, n) == dos::kOk && n > 0) {
        if (std::string_view(reinterpret_cast<const char*>(buf), n).find(kSecret) != std::string_view::npos) {
            std::fprintf(stderr, "read a file outside the drive\n");
            std::abort();
        }
    }
}

void run_call(Input& in) {
    const std::string a = dos_path(in);
    const char* p = a.c_str();
    uint16_t h = 0;
    uint8_t attr = 0;
    switch (in.pick(13)) {
    case 0:
        if (dos::open(p, static_cast<uint8_t>(in.pick(3)), h) == dos::kOk) {
            expect_no_secret(h);
            dos::close(h);
        }
        break;
    case 1:
        if (dos::create(p, 0, h) == dos::kOk) dos::close(h);
        break;
    case 2:
        if (dos::replace_begin(p, h) == dos::kOk) {
            const uint8_t data[] = {'n', 'e', 'w'};
            uint16_t n = 0;
            dos::write(h, data, n);
            if (in.pick(2)) {
                dos::replace_commit(h);
            } else {
                dos::replace_abandon(h);
            }
        }
        break;
    case 3: {
        dos::FindData f;
        const auto attrs = static_cast<uint8_t>(in.byte());
        for (int16_t err = dos::find_first(p, attrs, f); err == dos::kOk; err = dos::find_next(f)) {
        }
        break;
    }
    case 4: dos::get_attributes(p, attr); break;
    case 5: dos::set_attributes(p, static_cast<uint8_t>(in.pick(2))); break;
    case 6: dos::make_directory(p); break;
    case 7: dos::remove_directory(p); break;
    case 8: dos::change_directory(p); break;
    case 9: dos::rename(p, dos_path(in).c_str()); break;
    case 10: dos::remove(p); break;
    case 11: {
        std::string full;
        dos::full_path(p, full);
        break;
    }
    default: dos::same_file(p, dos_path(in).c_str()); break;
    }
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, size_t size) {
    const Sandbox& box = sandbox();
    const std::string before = outside_state(box);
    Input in(data, size);
    build_tree(in, box);

    dos::reset(640);
    if (!dos::mount('C', box.root)) std::abort();
    dos::set_current_drive(2);
    dos::set_use_openat2(in.pick(2) == 0);
    // Some inputs swap a link in the tree for one to the outside at a chosen
    // resolution, between a call's check and its use.
    const size_t swap_at = in.pick(4) == 0 ? in.pick(24) : SIZE_MAX;
    const fs::path swap_dir = tree_dir(in);
    const std::string swap_name = host_name(in);
    size_t resolutions = 0;
    dos::set_host_hooks({[&](std::string_view) {
                             if (resolutions++ == swap_at) swap_for_outside_link(box, swap_dir, swap_name);
                         },
                         check_beneath});

    for (size_t step = 0; step < kMaxSteps && in.more(); ++step) {
        run_call(in);
        if (outside_state(box) != before) {
            std::fprintf(stderr, "the tree outside the drive changed\n");
            std::abort();
        }
    }
    dos::set_host_hooks({});
    dos::set_use_openat2(true);
    dos::reset(640);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
