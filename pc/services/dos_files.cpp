// Files by handle, names, attributes, directories and drives. Every host
// path is opened beneath its drive's root (dos_host.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>

#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/dos_drives.h"
#include "pc/services/dos_replace.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

// Carries out the handle, name, directory and drive calls by turning a DOS path into a directory
// reference plus entry, and that into a host path opened beneath the drive's root. Handle calls
// share one table of open files, in which a slot with a negative descriptor is free. A replacement
// is an ordinary slot that also carries its pending target, so reads, writes and seeks treat it
// like any file until commit, abandon or close ends it. Calls that change a directory also drop
// the cached listings, since later lookups go through them.
constexpr uint16_t kMaxHandles = 20;
constexpr uint16_t kFirstFileHandle = 5;
constexpr uint16_t kStdOut = 1, kStdErr = 2;
// The count handed back is 16 bits wide, so longer buffers are cut here: 70000 bytes move 65535,
// where a plain cast would report 4464.
constexpr uint16_t kMaxTransfer = 0xFFFF;

struct OpenFile {
    // -1 marks the slot as free; nothing else records whether a handle is in use.
    int fd = -1;
    uint8_t mode = kOpenRead;
    std::unique_ptr<Replacement> replacement;  // set while the file replaces another
};

// Indexed by the handle number itself, so slots 0 to 4 stay unused and at most 15 files can be
// open.
std::array<OpenFile, kMaxHandles> g_files;

// When the process ends with a replacement still open (the program ended
// in the middle of a save), its temporary goes, as DOS closes a program's
// files when it ends.
struct DropReplacementsAtExit {
    // Declared after g_files, so it is destroyed first and the table is still alive here. Ordinary
    // files are merely cleared: their descriptors close with the process, while a temporary would
    // stay behind on the disk.
    ~DropReplacementsAtExit() {
        for (OpenFile& f : g_files) {
            if (f.fd >= 0 && f.replacement) drop_replacement(*f.replacement, f.fd);
            f = OpenFile{};
        }
    }
} g_drop_at_exit;

// Device handles 0 to 4 give null just like closed ones, so callers answer 6 for them; write
// therefore handles 1 and 2 before it asks. The pointer refers to the table slot, and resetting
// that slot frees the handle.
OpenFile* file_of(uint16_t handle) {
    if (handle < kFirstFileHandle || handle >= kMaxHandles || g_files[handle].fd < 0) return nullptr;
    return &g_files[handle];
}

// A free handle, or 0 when all are taken.
uint16_t free_handle() {
    for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
        if (g_files[h].fd < 0) return h;
    }
    // 0 can stand for "none" because the search starts at 5.
    return 0;
}

// The descriptor leaves its HostFd only once a slot is found; when the table is full, it still
// belongs to `fd`.
int16_t store_handle(HostFd fd, uint8_t mode, uint16_t& handle) {
    const uint16_t h = free_handle();
    if (h == 0) return kTooManyOpenFiles;
    g_files[h] = OpenFile{fd.release(), mode, nullptr};
    handle = h;
    return kOk;
}

// One write bit for anybody is enough to count as writable: 0444 is read-only, 0464 is not.
bool host_read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// The entry a path names; 2 when the directory has no such name.
int16_t lookup(const char* path, PathRef& ref, Entry& entry) {
    if (int16_t err = resolve_parent(path, ref)) return err;
    // An empty last component (a path ending in '\', or a lone drive) names no entry, so "C:\"
    // gives 2. "." and ".." are found outside the root, as directory entries with an empty host
    // name; callers test for that.
    if (ref.last.empty() || !find_entry(ref.dir, ref.last, entry)) return kFileNotFound;
    return kOk;
}

// A new name for `ref.last`: a valid 8.3 name without wildcards that is
// not taken in its directory.
int16_t new_name(const PathRef& ref, Fcb& fcb) {
    Entry existing;
    if (ref.last.empty() || ref.last == "." || ref.last == ".." || !to_fcb(ref.last, fcb, false)) return kAccessDenied;
    // The comparison is by DOS name, so a name differing just in case, or only beyond the 8.3 cut,
    // counts as taken.
    if (find_entry(ref.dir, ref.last, existing)) return kAccessDenied;
    return kOk;
}

// The file a path names for writing: an existing entry that is no
// directory, or a new name.
struct WriteTarget {
    DirRef dir;
    bool exists = false;
    // Relative to the drive's root. For a new file this is where it would go, under its 8.3 name.
    std::string rel;  // host path
};

int16_t write_target(const char* path, WriteTarget& out) {
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Entry entry;
    out.dir = ref.dir;
    if (!ref.last.empty() && find_entry(ref.dir, ref.last, entry)) {
        // This also catches "." and "..", whose entries are marked as directories.
        if (entry.directory) return kAccessDenied;
        out.exists = true;
        out.rel = host_path(ref.dir, entry);
        return kOk;
    }
    Fcb fcb{};
    if (int16_t err = new_name(ref, fcb)) return err;
    out.exists = false;
    // The new host file is named from the FCB form, not from the text given: "picturebook.jpeg"
    // becomes PICTUREB.JPE.
    out.rel = host_child(ref.dir.host, fcb_to_name(fcb));
    return kOk;
}

// Is `dir` the current directory of its drive, or above it?
bool holds_current_directory(const DirRef& dir) {
    const std::vector<std::string>& cwd = g_drive_table.drives[dir.drive].cwd;
    // A prefix test on DOS names: with current directory \A\B, both \A and \A\B hold it, while
    // \A\B\C is longer and does not.
    return dir.dos.size() <= cwd.size() && std::equal(dir.dos.begin(), dir.dos.end(), cwd.begin());
}

// Errors without a case of their own, such as EACCES or ELOOP, become 5.
int16_t error_of(int err) {
    switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;
    }
}

// Opens a regular file beneath its drive's root. The descriptor is
// opened without blocking (a fifo swapped in meanwhile must not hang the
// program) and checked to be a regular file; writing is refused for a
// read-only file also where the host would allow it.
int16_t open_regular(const HostRoot& root, const std::string& rel, int flags, HostFd& out) {
    HostFd fd = open_beneath(root, rel, flags | O_NONBLOCK | O_NOCTTY);
    if (!fd) return error_of(errno);
    struct stat st {};
    // The check looks at the open descriptor, not at the name, so it concerns the very file that
    // will be used even if the name changes meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return kAccessDenied;
    if ((flags & O_ACCMODE) != O_RDONLY && host_read_only(st)) return kAccessDenied;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    out = std::move(fd);
    return kOk;
}

}  // namespace

int16_t open(const char* path, uint8_t mode, uint16_t& handle) {
    // Keeps the access value and drops the sharing bits: 0x42 opens for reading and writing (2),
    // whereas 3 is refused with 12.
    uint8_t access = mode & 7;
    if (access > kOpenReadWrite) return kInvalidAccess;
    PathRef ref;
    Entry entry;
    if (int16_t err = lookup(path, ref, entry)) return err;
    if (entry.directory) return kAccessDenied;
    int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
    HostFd fd;
    if (int16_t err = open_regular(host_root(ref.dir), host_path(ref.dir, entry), flags, fd)) return err;
    return store_handle(std::move(fd), access, handle);
}

int16_t create(const char* path, uint8_t attr, uint16_t& handle) {
    if (attr & (kDirectory | kVolume)) return kAccessDenied;
    WriteTarget target;
    if (int16_t err = write_target(path, target)) return err;
    const HostRoot& root = host_root(target.dir);
    HostFd fd;
    if (target.exists) {
        // An existing file keeps its permissions; `attr` matters for a new file. A read-only file
        // is refused inside open_regular, before anything is cut.
        if (open_regular(root, target.rel, O_RDWR, fd) != kOk) return kAccessDenied;
        if (::ftruncate(fd.get(), 0) != 0) return kAccessDenied;
    } else {
        // The permissions apply to later opens, so a file created as read-only can still be
        // written through this handle. The process's umask may clear further bits.
        mode_t perms = (attr & kReadOnly) ? 0444 : 0666;
        // Never through a link or over a hidden host entry.
        fd = open_beneath(root, target.rel, O_RDWR | O_CREAT | O_EXCL, perms);
        // With O_CREAT, a "not found" means that a directory on the way has gone, hence 3 instead
        // of 2.
        if (!fd) return error_of(errno) == kFileNotFound ? kPathNotFound : kAccessDenied;
    }
    forget_listings();
    return store_handle(std::move(fd), kOpenReadWrite, handle);
}

int16_t read(uint16_t handle, std::span<uint8_t> buf, uint16_t& count) {
    count = 0;
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    if (f->mode == kOpenWrite) return kAccessDenied;
    size_t want = std::min<size_t>(buf.size(), kMaxTransfer);
    size_t done = 0;
    // The host may return less than asked before the end of the file, so the loop goes on until
    // the buffer is full or a read gives 0. A short count with result 0 thus means the end of the
    // file. An error midway fails the call with `count` still 0.
    while (done < want) {
        ssize_t n = ::read(f->fd, buf.data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kAccessDenied;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    count = static_cast<uint16_t>(done);
    return kOk;
}

int16_t write(uint16_t handle, std::span<const uint8_t> buf, uint16_t& count) {
    count = 0;
    size_t want = std::min<size_t>(buf.size(), kMaxTransfer);
    if (handle == kStdOut || handle == kStdErr) {
        for (size_t i = 0; i < want; ++i) console_out(static_cast<char>(buf[i]));
        count = static_cast<uint16_t>(want);
        return kOk;
    }
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    if (f->mode == kOpenRead) return kAccessDenied;
    if (want == 0) {
        // A write of nothing sets the file's end at the current position.
        off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
        // Works in both directions: at position 100 a 300-byte file is cut to 100, at position 500
        // it grows to 500 with zero bytes in the gap.
        return pos >= 0 && ::ftruncate(f->fd, pos) == 0 ? kOk : kAccessDenied;
    }
    size_t done = 0;
    while (done < want) {
        ssize_t n = host_write(f->fd, buf.data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk, a quota or the file-size limit: DOS reports
            // success with fewer bytes written. Other errors (EIO) fail
            // the call when nothing was written.
            if (n == 0 || write_error_of(errno) == kDiskFull || done > 0) break;
            // Reached only when no byte was written. After a partial write the call succeeds with
            // the short count, so the caller knows how far the file position moved.
            return write_error_of(errno);
        }
        done += static_cast<size_t>(n);
    }
    count = static_cast<uint16_t>(done);
    return kOk;
}

int16_t seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    if (whence > kSeekEnd) return kInvalidFunction;
    int how = whence == kSeekSet ? SEEK_SET : whence == kSeekCurrent ? SEEK_CUR : SEEK_END;
    // From the start, the offset's bits are taken as unsigned so that the upper half of a 4 GB
    // file can be reached: -1 means 4294967295. From the other origins it stays signed and may go
    // backwards.
    off_t pos = ::lseek(f->fd, whence == kSeekSet ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset, how);
    if (pos < 0 || pos > static_cast<off_t>(UINT32_MAX)) return kSeekError;
    position = static_cast<uint32_t>(pos);
    return kOk;
}

// Closing a replacement gives it up: its temporary is dropped and the target keeps its old
// contents. Only replace_commit puts the new data in place.
int16_t close(uint16_t handle) {
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    if (f->replacement) {
        drop_replacement(*f->replacement, f->fd);
    } else {
        ::close(f->fd);
    }
    *f = OpenFile{};
    forget_listings();  // a written file has a new size and time
    return kOk;
}

int16_t get_file_time(uint16_t handle, uint16_t& time, uint16_t& date) {
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return kAccessDenied;
    dos_time_of(st.st_mtime, time, date);
    return kOk;
}

int16_t remove(const char* path) {
    PathRef ref;
    Entry entry;
    if (int16_t err = lookup(path, ref, entry)) return err;
    if (entry.directory) return kAccessDenied;
    const HostRoot& root = host_root(ref.dir);
    const std::string rel = host_path(ref.dir, entry);
    struct stat st {};
    HostNode node;
    // The status follows a link, so a link to a read-only file cannot be removed. The node is
    // resolved without following it, so what goes is the link and not the file it leads to.
    if (!stat_beneath(root, rel, st) || host_read_only(st) || !resolve_beneath(root, rel, false, node))
        return kAccessDenied;
    forget_listings();
    return ::unlinkat(node.dir.get(), node.name.c_str(), 0) == 0 ? kOk : kAccessDenied;
}

int16_t rename(const char* from, const char* to) {
    PathRef src, dst;
    Entry entry;
    if (int16_t err = lookup(from, src, entry)) return err;
    // Both have an empty host name, and host_path would give the directory itself.
    if (entry.host.empty()) return kAccessDenied;  // "." or ".."
    if (int16_t err = resolve_parent(to, dst)) return err;
    if (src.dir.drive != dst.dir.drive) return kNotSameDevice;
    if (entry.directory) {
        // Builds the DOS path of the directory being renamed. The current directory is stored as
        // names, so renaming it or a directory above it would leave those names leading nowhere.
        DirRef moved = src.dir;
        moved.dos.push_back(fcb_to_name(entry.fcb));
        if (holds_current_directory(moved)) return kAccessDenied;
    }
    Fcb fcb{};
    // The target must be free, even when it is the source itself: renaming CAT.GIF to cat.gif
    // gives 5.
    if (int16_t err = new_name(dst, fcb)) return err;
    const HostRoot& root = host_root(src.dir);
    HostNode from_node, to_node;
    if (!resolve_beneath(root, host_path(src.dir, entry), false, from_node) ||
        !resolve_beneath(root, host_child(dst.dir.host, fcb_to_name(fcb)), false, to_node)) {
        return kAccessDenied;
    }
    forget_listings();
    // Never replace a host entry that DOS does not see.
    if (::renameat2(from_node.dir.get(), from_node.name.c_str(), to_node.dir.get(), to_node.name.c_str(),
                    RENAME_NOREPLACE) != 0)
        return kAccessDenied;
    return kOk;
}

int16_t get_attributes(const char* path, uint8_t& attr) {
    PathRef ref;
    Entry entry;
    int16_t err = lookup(path, ref, entry);
    if (err) return err;
    // For "." and ".." the answer is the plain directory bit, without the hidden or read-only bits
    // that attributes_of may add.
    if (entry.host.empty()) {
        attr = kDirectory;
        return kOk;
    }
    struct stat st {};
    if (!stat_beneath(host_root(ref.dir), host_path(ref.dir, entry), st)) return kFileNotFound;
    attr = attributes_of(entry, st);
    return kOk;
}

int16_t set_attributes(const char* path, uint8_t attr) {
    PathRef ref;
    Entry entry;
    if (int16_t err = lookup(path, ref, entry)) return err;
    // The directory bit cannot be changed, so it has to match the entry: a directory needs it set,
    // a file needs it clear.
    if ((attr & kVolume) || static_cast<bool>(attr & kDirectory) != entry.directory || entry.host.empty())
        return kAccessDenied;
    // The entry a link leads to, and never a link put there meanwhile
    // (AT_SYMLINK_NOFOLLOW refuses one).
    HostNode node;
    struct stat st {};
    if (!resolve_beneath(host_root(ref.dir), host_path(ref.dir, entry), true, node) ||
        ::fstatat(node.dir.get(), node.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return kAccessDenied;
    }
    mode_t perms = st.st_mode & 07777;
    // Setting read-only removes every write bit (0644 becomes 0444), because host_read_only wants
    // all three clear. Clearing it gives write permission back to the owner alone (0444 becomes
    // 0644). The hidden, system and archive bits have no effect.
    perms = (attr & kReadOnly) ? (perms & ~static_cast<mode_t>(0222)) : (perms | S_IWUSR);
    forget_listings();
    return ::fchmodat(node.dir.get(), node.name.c_str(), perms, AT_SYMLINK_NOFOLLOW) == 0 ? kOk : kAccessDenied;
}

int16_t make_directory(const char* path) {
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Fcb fcb{};
    if (int16_t err = new_name(ref, fcb)) return err;
    DirRef made = ref.dir;
    made.dos.push_back(fcb_to_name(fcb));
    // Counts a '\' before each name: seven 8-letter directories make 63 and pass, and one more
    // level is refused. Without this check a directory could be made that step would then refuse
    // to enter.
    if (dos_path(made).size() > kMaxDirPath) return kPathNotFound;
    HostNode node;
    if (!resolve_beneath(host_root(ref.dir), host_child(ref.dir.host, fcb_to_name(fcb)), false, node))
        return kAccessDenied;
    forget_listings();
    return ::mkdirat(node.dir.get(), node.name.c_str(), 0777) == 0 ? kOk : kAccessDenied;
}

int16_t remove_directory(const char* path) {
    DirRef dir;
    if (int16_t err = resolve_directory(path, dir)) return err;
    if (dir.root()) return kAccessDenied;
    // Tested before the host is asked, since the host would remove an empty directory that is
    // still current.
    if (holds_current_directory(dir)) return kCurrentDirectory;
    HostNode node;
    // A link is not followed here; the host then refuses to remove it as a directory and the
    // result is 5.
    if (!resolve_beneath(host_root(dir), dir.host, false, node)) return kAccessDenied;
    forget_listings();
    return ::unlinkat(node.dir.get(), node.name.c_str(), AT_REMOVEDIR) == 0 ? kOk : kAccessDenied;
}

int16_t change_directory(const char* path) {
    if (!path || !*path) return kPathNotFound;
    std::string_view p = path;
    // A lone "D:" would resolve to that drive's current directory and succeed without changing
    // anything.
    if (p.size() == 2 && p[1] == ':') return kPathNotFound;
    DirRef dir;
    if (int16_t err = resolve_directory(path, dir)) return err;
    // Each drive keeps its own directory: changing to D:\GAMES while C: is current leaves C:
    // current.
    g_drive_table.drives[dir.drive].cwd = dir.dos;
    return kOk;
}

uint8_t current_drive() { return g_drive_table.current; }

void set_current_drive(uint8_t drive) {
    // A and B count as drives even when unmapped, so they can be selected; a missing disk shows up
    // at the next call that runs check_drive.
    if (drive_exists(drive)) g_drive_table.current = drive;
}

int16_t current_directory(uint8_t drive, char (&out)[64]) {
    // Set first so that a failed call leaves an empty string. The path fits: a directory is at
    // most 63 characters with its leading '\', which is left out here.
    out[0] = '\0';
    uint8_t d = drive == 0 ? g_drive_table.current : static_cast<uint8_t>(drive - 1);
    if (int16_t err = check_drive(d)) return err;
    std::string path;
    for (const std::string& name : g_drive_table.drives[d].cwd) path += (path.empty() ? "" : "\\") + name;
    std::snprintf(out, sizeof out, "%s", path.c_str());
    return kOk;
}

// Only the directory part must exist; the last component may be a new name or hold wildcards. A
// trailing '\' is dropped: "c:\pics\" gives "C:\PICS".
int16_t full_path(const char* path, std::string& out) {
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Fcb fcb{};
    if (ref.last == "." || ref.last == "..") {
        // The directory part is already resolved, so ".." takes one more name off: "c:\pics\.."
        // goes from PICS to the root and gives "C:\". Just the DOS names are shortened, as the
        // host path is not used below.
        if (ref.last == ".." && !ref.dir.dos.empty()) ref.dir.dos.pop_back();
        ref.last.clear();
    } else if (!ref.last.empty() && !to_fcb(ref.last, fcb, true)) {
        return kFileNotFound;
    }
    out = std::string(1, static_cast<char>('A' + ref.dir.drive)) + ":" + dos_path(ref.dir);
    // The root's path already ends in '\', so a separator is added only below it.
    if (!ref.last.empty()) out += (ref.dir.root() ? "" : "\\") + fcb_to_name(fcb);
    return kOk;
}

namespace {

bool host_status(const char* path, struct stat& st) {
    PathRef ref;
    Entry entry;
    if (lookup(path, ref, entry) != kOk) return false;
    std::string rel = host_path(ref.dir, entry);
    // host_path gives the listed directory for "." and ".." alike, so ".." needs one step up.
    if (entry.host.empty() && ref.last == ".." && !ref.dir.root()) rel = host_parent(rel);
    return stat_beneath(host_root(ref.dir), rel, st);
}

}  // namespace

bool same_file(const char* a, const char* b) {
    struct stat sa {}, sb {};
    // Device and inode number together identify a host file, whatever names or drives lead to it.
    return host_status(a, sa) && host_status(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
std::string program_name = "KAVO";
}  // namespace

void set_program_name(const std::string& name) {
    program_name = name;
    for (char& c : program_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string program_path() { return "Z:\\" + program_name + ".EXE"; }

bool mount(char letter, const fs::path& dir) {
    int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26) return false;
    std::error_code ec;
    fs::path root = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    HostRoot host;
    if (!open_host_root(dir.string(), host)) return false;
    Drive& d = g_drive_table.drives[static_cast<size_t>(index)];
    // The old mapping is replaced only after every check has passed, so a failed mount leaves it
    // as it was. A successful one starts at the root and ready, so set_drive_ready has to come
    // after mount.
    d = Drive{};
    d.mapped = true;
    d.root = root;
    d.host = std::move(host);
    forget_listings();
    return true;
}

// Open files are not closed: their handles hold host descriptors and do not depend on the drive
// table.
void unmount(char letter) {
    int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26) return;
    g_drive_table.drives[static_cast<size_t>(index)] = Drive{};
    forget_listings();
}

void set_drive_ready(char letter, bool ready) {
    int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (index >= 0 && index < 26) g_drive_table.drives[static_cast<size_t>(index)].ready = ready;
}

fs::path drive_root(char letter) {
    int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26) return {};
    return g_drive_table.drives[static_cast<size_t>(index)].root;
}

void close_all_files() {
    // Free slots just answer 6, which is ignored. Replacements still open are given up, not
    // committed.
    for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) close(h);
}

// ---- Replacing a file ----

namespace {

// Takes over the result of start_replacement. When no handle is free, the temporary already exists
// and has to be dropped here, as no later call could reach it.
int16_t hand_out_replacement(int16_t err, Replacement& r, int fd, uint16_t& handle) {
    if (err != kOk) return err;
    const uint16_t h = free_handle();
    if (h == 0) {
        drop_replacement(r, fd);
        return kTooManyOpenFiles;
    }
    g_files[h] = OpenFile{fd, kOpenReadWrite, std::make_unique<Replacement>(std::move(r))};
    handle = h;
    return kOk;
}

}  // namespace

int16_t replace_begin(const char* path, uint16_t& handle) {
    WriteTarget target;
    if (int16_t err = write_target(path, target)) return err;
    // The host file behind the name now (an alias stays with its file, a
    // link inside the drive leads to the file it names).
    HostNode node;
    // The third argument says whether a final link is followed: yes for an existing file, so that
    // the file behind the link is replaced, and no for a new name.
    if (!resolve_beneath(host_root(target.dir), target.rel, target.exists, node))
        return target.exists ? kAccessDenied : kPathNotFound;
    Replacement r;
    int fd = -1;
    const int16_t err = start_replacement(std::move(node.dir), std::move(node.name), r, fd);
    return hand_out_replacement(err, r, fd, handle);
}

int16_t replace_begin_host(const fs::path& given, uint16_t& handle) {
    // The file itself when the name is a link (a program installed through
    // one): the host user named it.
    std::error_code ec;
    // Accepts a file that does not exist yet, as a new program file may not.
    fs::path file = fs::weakly_canonical(given, ec);
    if (ec) file = given;
    // A bare file name has an empty parent path, which cannot be opened, so the working directory
    // is named explicitly.
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!file.has_filename()) return kAccessDenied;
    HostFd dir_fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return kPathNotFound;
    Replacement r;
    int fd = -1;
    const int16_t err = start_replacement(std::move(dir_fd), file.filename().string(), r, fd);
    return hand_out_replacement(err, r, fd, handle);
}

int16_t replace_commit(uint16_t handle) {
    OpenFile* f = file_of(handle);
    if (!f || !f->replacement) return kInvalidHandle;
    // Must run before the slot is reset, which destroys the Replacement. The slot is freed
    // whatever the result, so a failed commit cannot be tried again on the same handle.
    const int16_t err = finish_replacement(*f->replacement, f->fd);
    *f = OpenFile{};
    forget_listings();
    return err;
}

int16_t replace_abandon(uint16_t handle) {
    OpenFile* f = file_of(handle);
    // Without this test an ordinary file's handle would be closed by the call; it gets 6 and stays
    // open.
    if (!f || !f->replacement) return kInvalidHandle;
    return close(handle);
}

}  // namespace pc::dos
