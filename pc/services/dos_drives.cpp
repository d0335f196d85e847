#include "pc/services/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "pc/services/break.h"
#include "pc/services/dos.h"

namespace pc::dos {

DriveTable g_drive_table;

namespace {

constexpr int kMaxRetries = 16;  // a handler that keeps answering "retry" gets "fail"
constexpr size_t kMaxCachedListings = 64;

struct DirStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const DirStamp& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct CachedListing {
    DirStamp stamp;
    bool settled = false;  // read well after the directory's last change
    Listing listing;
};

std::map<std::string, CachedListing> g_listings;

// Directory times come from a coarse clock: a change made soon after a
// listing was read may leave them as they were. A listing is kept only when
// it was read well after the last change (the check "racy git" makes).
constexpr int64_t kSettleNs = 100'000'000;

int64_t ns_of(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool settled_since(const DirStamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return ns_of(now) - std::max(ns_of(stamp.mtime), ns_of(stamp.ctime)) > kSettleNs;
}

// DOS names of each directory, kept for the whole run so that an alias
// keeps naming its file (by drive too: two drives may see one directory
// with different entries).
struct AliasKey {
    uint8_t drive;
    dev_t dev;
    ino_t ino;
    bool operator<(const AliasKey& o) const {
        return std::tie(drive, dev, ino) < std::tie(o.drive, o.dev, o.ino);
    }
};
std::map<AliasKey, AliasTable> g_aliases;

enum class Kind { Skip, File, Directory };

Kind kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::Directory;
    return S_ISREG(mode) ? Kind::File : Kind::Skip;
}

// What DOS sees of one host entry. A link counts as what it leads to when
// that lies inside the drive's tree; devices, pipes and sockets are left
// out, so that nothing can block the program.
Kind classify(const DirRef& dir, int dir_fd, const dirent& e) {
    unsigned char type = e.d_type;
    if (type == DT_DIR) return Kind::Directory;
    if (type == DT_REG) return Kind::File;
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Skip;
        if (!S_ISLNK(st.st_mode)) return kind_of(st.st_mode);
    } else if (type != DT_LNK) {
        return Kind::Skip;
    }
    if (!stat_beneath(host_root(dir), host_child(dir.host, e.d_name), st)) return Kind::Skip;
    return kind_of(st.st_mode);
}

Entry dot_entry(std::string_view name) {
    Entry e;
    to_fcb(name, e.fcb, false);
    e.directory = true;
    return e;
}

bool read_listing(const DirRef& dir, const HostFd& dir_fd, const struct stat& dir_st, Listing& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(nullptr, ::closedir);
    {
        HostFd readable(::openat(dir_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable) return false;
        d.reset(::fdopendir(readable.get()));
        if (!d) return false;
        readable.release();
    }
    std::vector<std::string> names;
    std::vector<bool> dirs;
    while (const dirent* e = ::readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        Kind kind = classify(dir, ::dirfd(d.get()), *e);
        if (kind == Kind::Skip) continue;
        names.emplace_back(name);
        dirs.push_back(kind == Kind::Directory);
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::vector<std::string> dos = g_aliases[AliasKey{dir.drive, dir_st.st_dev, dir_st.st_ino}].assign(names);

    out.entries.clear();
    if (!dir.root()) {
        out.entries.push_back(dot_entry("."));
        out.entries.push_back(dot_entry(".."));
    }
    for (size_t i : order) {
        Entry e;
        e.host = names[i];
        to_fcb(dos[i], e.fcb, false);
        e.directory = dirs[i];
        e.hidden = names[i].front() == '.';
        out.entries.push_back(std::move(e));
    }
    return true;
}

std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Drive letter and the rest of a path.
int16_t take_drive(std::string_view& path, uint8_t& drive) {
    drive = g_drive_table.current;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        if (letter < 'A' || letter > 'Z') return kInvalidDrive;
        drive = static_cast<uint8_t>(letter - 'A');
        path.remove_prefix(2);
    }
    if (!drive_exists(drive)) return kInvalidDrive;
    return check_drive(drive);
}

// Starts a walk at the root or the current directory of the path's drive.
int16_t start_walk(std::string_view& path, DirRef& dir) {
    uint8_t drive = 0;
    if (int16_t err = take_drive(path, drive)) return err;
    dir = DirRef{};
    dir.drive = drive;
    bool absolute = !path.empty() && (path.front() == '\\' || path.front() == '/');
    if (absolute) {
        path.remove_prefix(1);
        return kOk;
    }
    for (const std::string& name : g_drive_table.drives[drive].cwd) {
        Entry e;
        if (!find_entry(dir, name, e) || !e.directory || e.host.empty()) return kPathNotFound;
        dir.dos.push_back(name);
        dir.host = host_child(dir.host, e.host);
    }
    return kOk;
}

// One step down (or up, for ".."; never above the root).
int16_t step(DirRef& dir, std::string_view name) {
    if (name.empty() || name == ".") return kOk;
    if (name == "..") {
        if (!dir.dos.empty()) {
            dir.dos.pop_back();
            dir.host = host_parent(dir.host);
        }
        return kOk;
    }
    Entry e;
    if (!find_entry(dir, name, e) || !e.directory || e.host.empty()) return kPathNotFound;
    dir.dos.push_back(fcb_to_name(e.fcb));
    dir.host = host_child(dir.host, e.host);
    // Links to a directory above make endless paths; DOS paths end at 63.
    if (dos_path(dir).size() > kMaxDirPath) return kPathNotFound;
    return kOk;
}

const Listing* cached_listing(const DirRef& dir, const HostFd& dir_fd, const struct stat& st) {
    DirStamp stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    // A link inside the tree may lead back to the root, which is then a
    // subdirectory with "." and "..": the key tells the two apart.
    std::string key = std::to_string(dir.drive) + (dir.root() ? "R" : "S") + dir.host;
    auto it = g_listings.find(key);
    if (it != g_listings.end() && it->second.settled && it->second.stamp == stamp) return &it->second.listing;
    if (g_listings.size() >= kMaxCachedListings) g_listings.clear();
    CachedListing fresh{stamp, settled_since(stamp), {}};
    if (!read_listing(dir, dir_fd, st, fresh.listing)) return nullptr;
    return &(g_listings[key] = std::move(fresh)).listing;
}

}  // namespace

bool drive_exists(uint8_t drive) {
    return drive < 26 && (drive < 2 || g_drive_table.drives[drive].mapped);
}

int16_t check_drive(uint8_t drive) {
    if (!drive_exists(drive)) return kInvalidDrive;
    for (int tries = 0;; ++tries) {
        const Drive& d = g_drive_table.drives[drive];
        if (d.mapped && d.ready) return kOk;
        if (raise_critical_error(kNotReady) != kCriticalRetry || tries >= kMaxRetries) return kNotReady;
    }
}

const Listing* list_directory(const DirRef& dir, HostFd* opened) {
    HostFd dir_fd = open_directory_beneath(host_root(dir), dir.host);
    struct stat st {};
    if (!dir_fd || ::fstat(dir_fd.get(), &st) != 0) return nullptr;
    const Listing* listing = cached_listing(dir, dir_fd, st);
    if (listing && opened) *opened = std::move(dir_fd);
    return listing;
}

bool entry_status(const DirRef& dir, const HostFd& dir_fd, const Entry& entry, struct stat& st) {
    if (entry.host.empty()) return ::fstat(dir_fd.get(), &st) == 0;
    // A name that is no link (now) is looked at where it is; a link is
    // followed beneath the root.
    if (::fstatat(dir_fd.get(), entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISLNK(st.st_mode) || stat_beneath(host_root(dir), host_path(dir, entry), st);
}

void forget_listings() { g_listings.clear(); }

int16_t resolve_directory(const char* path, DirRef& out) {
    std::string_view rest = path ? path : "";
    if (int16_t err = start_walk(rest, out)) return err;
    for (std::string_view part : split_components(rest)) {
        if (int16_t err = step(out, part)) return err;
    }
    return kOk;
}

int16_t resolve_parent(const char* path, PathRef& out) {
    std::string_view rest = path ? path : "";
    if (int16_t err = start_walk(rest, out.dir)) return err;
    std::vector<std::string_view> parts = split_components(rest);
    out.last = std::string(parts.back());
    parts.pop_back();
    for (std::string_view part : parts) {
        if (int16_t err = step(out.dir, part)) return err;
    }
    return kOk;
}

bool find_entry(const DirRef& dir, std::string_view name, Entry& out) {
    Fcb fcb{};
    if (!to_fcb(name, fcb, false)) return false;
    const Listing* listing = list_directory(dir);
    if (!listing) return false;
    for (const Entry& e : listing->entries) {
        if (e.fcb == fcb) {
            out = e;
            return true;
        }
    }
    return false;
}

std::string dos_path(const DirRef& dir) {
    std::string out;
    for (const std::string& name : dir.dos) out += "\\" + name;
    return out.empty() ? "\\" : out;
}

void dos_time_of(std::time_t t, uint16_t& time, uint16_t& date) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    if (year > 2107) {
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

uint8_t attributes_of(const Entry& entry, const struct stat& st) {
    uint8_t attr = entry.directory ? kDirectory : kArchive;
    if (entry.hidden) attr |= kHidden;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= kReadOnly;
    return attr;
}

const HostRoot& host_root(const DirRef& dir) { return g_drive_table.drives[dir.drive].host; }

std::string host_path(const DirRef& dir, const Entry& entry) {
    return entry.host.empty() ? dir.host : host_child(dir.host, entry.host);
}

void reset_drives() {
    g_drive_table = DriveTable{};
    g_aliases.clear();
    forget_listings();
}

}  // namespace pc::dos
