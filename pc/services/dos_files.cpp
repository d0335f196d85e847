// Files by handle, names, attributes, directories and drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/dos_drives.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kMaxHandles = 20;
constexpr uint16_t kFirstFileHandle = 5;
constexpr uint16_t kStdOut = 1, kStdErr = 2;
constexpr uint16_t kMaxTransfer = 0xFFFF;

struct OpenFile {
    int fd = -1;
    uint8_t mode = kOpenRead;
};

std::array<OpenFile, kMaxHandles> g_files;

OpenFile* file_of(uint16_t handle) {
    if (handle < kFirstFileHandle || handle >= kMaxHandles || g_files[handle].fd < 0) return nullptr;
    return &g_files[handle];
}

int16_t store_handle(int fd, uint8_t mode, uint16_t& handle) {
    for (uint16_t h = kFirstFileHandle; h < kMaxHandles; ++h) {
        if (g_files[h].fd < 0) {
            g_files[h] = OpenFile{fd, mode};
            handle = h;
            return kOk;
        }
    }
    ::close(fd);
    return kTooManyOpenFiles;
}

bool host_read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

bool is_read_only(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && host_read_only(st);
}

// The entry a path names; 2 when the directory has no such name.
int16_t lookup(const char* path, PathRef& ref, Entry& entry) {
    if (int16_t err = resolve_parent(path, ref)) return err;
    if (ref.last.empty() || !find_entry(ref.dir, ref.last, entry)) return kFileNotFound;
    return kOk;
}

fs::path host_path(const PathRef& ref, const Entry& entry) { return ref.dir.host / entry.host; }

// A new name for `ref.last`: a valid 8.3 name without wildcards that is
// not taken in its directory.
int16_t new_name(const PathRef& ref, Fcb& fcb) {
    Entry existing;
    if (ref.last.empty() || ref.last == "." || ref.last == ".." || !to_fcb(ref.last, fcb, false)) return kAccessDenied;
    if (find_entry(ref.dir, ref.last, existing)) return kAccessDenied;
    return kOk;
}

// Is `dir` the current directory of its drive, or above it?
bool holds_current_directory(const DirRef& dir) {
    const std::vector<std::string>& cwd = g_drive_table.drives[dir.drive].cwd;
    return dir.dos.size() <= cwd.size() && std::equal(dir.dos.begin(), dir.dos.end(), cwd.begin());
}

int16_t error_of(int err) {
    switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kAccessDenied;
    }
}

}  // namespace

int16_t open(const char* path, uint8_t mode, uint16_t& handle) {
    uint8_t access = mode & 7;
    if (access > kOpenReadWrite) return kInvalidAccess;
    PathRef ref;
    Entry entry;
    if (int16_t err = lookup(path, ref, entry)) return err;
    if (entry.directory) return kAccessDenied;
    // Checked here, not left to the host: a privileged user may write anything.
    if (access != kOpenRead && is_read_only(host_path(ref, entry))) return kAccessDenied;
    int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
    int fd = ::open(host_path(ref, entry).c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return error_of(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kAccessDenied;
    }
    ::fcntl(fd, F_SETFL, 0);
    return store_handle(fd, access, handle);
}

int16_t create(const char* path, uint8_t attr, uint16_t& handle) {
    if (attr & (kDirectory | kVolume)) return kAccessDenied;
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Entry entry;
    fs::path target;
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    if (!ref.last.empty() && find_entry(ref.dir, ref.last, entry)) {
        if (entry.directory) return kAccessDenied;
        target = host_path(ref, entry);
        if (is_read_only(target)) return kAccessDenied;
        flags |= O_TRUNC;
    } else {
        Fcb fcb{};
        if (int16_t err = new_name(ref, fcb)) return err;
        target = ref.dir.host / fcb_to_name(fcb);
        flags |= O_CREAT | O_EXCL;  // never through a link or over a hidden host entry
    }
    mode_t perms = (attr & kReadOnly) ? 0444 : 0666;
    int fd = ::open(target.c_str(), flags, perms);
    if (fd < 0) return error_of(errno) == kFileNotFound ? kPathNotFound : kAccessDenied;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kAccessDenied;
    }
    ::fcntl(fd, F_SETFL, 0);
    forget_listings();
    return store_handle(fd, kOpenReadWrite, handle);
}

int16_t read(uint16_t handle, std::span<uint8_t> buf, uint16_t& count) {
    count = 0;
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    if (f->mode == kOpenWrite) return kAccessDenied;
    size_t want = std::min<size_t>(buf.size(), kMaxTransfer);
    size_t done = 0;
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
        return pos >= 0 && ::ftruncate(f->fd, pos) == 0 ? kOk : kAccessDenied;
    }
    size_t done = 0;
    while (done < want) {
        ssize_t n = ::write(f->fd, buf.data() + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk: DOS reports success with fewer bytes written.
            if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            if (done == 0) return kAccessDenied;
            break;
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
    off_t pos = ::lseek(f->fd, whence == kSeekSet ? static_cast<off_t>(static_cast<uint32_t>(offset)) : offset, how);
    if (pos < 0 || pos > static_cast<off_t>(UINT32_MAX)) return kSeekError;
    position = static_cast<uint32_t>(pos);
    return kOk;
}

int16_t close(uint16_t handle) {
    OpenFile* f = file_of(handle);
    if (!f) return kInvalidHandle;
    ::close(f->fd);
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
    struct stat st {};
    fs::path target = host_path(ref, entry);
    if (::stat(target.c_str(), &st) != 0 || host_read_only(st)) return kAccessDenied;
    forget_listings();
    return ::unlink(target.c_str()) == 0 ? kOk : kAccessDenied;
}

int16_t rename(const char* from, const char* to) {
    PathRef src, dst;
    Entry entry;
    if (int16_t err = lookup(from, src, entry)) return err;
    if (entry.host.empty()) return kAccessDenied;  // "." or ".."
    if (int16_t err = resolve_parent(to, dst)) return err;
    if (src.dir.drive != dst.dir.drive) return kNotSameDevice;
    if (entry.directory) {
        DirRef moved = src.dir;
        moved.dos.push_back(fcb_to_name(entry.fcb));
        if (holds_current_directory(moved)) return kAccessDenied;
    }
    Fcb fcb{};
    if (int16_t err = new_name(dst, fcb)) return err;
    fs::path target = dst.dir.host / fcb_to_name(fcb);
    forget_listings();
    // Never replace a host entry that DOS does not see.
    if (::renameat2(AT_FDCWD, host_path(src, entry).c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return kAccessDenied;
    return kOk;
}

int16_t get_attributes(const char* path, uint8_t& attr) {
    PathRef ref;
    Entry entry;
    int16_t err = lookup(path, ref, entry);
    if (err) return err;
    if (entry.host.empty()) {
        attr = kDirectory;
        return kOk;
    }
    struct stat st {};
    if (::stat(host_path(ref, entry).c_str(), &st) != 0) return kFileNotFound;
    attr = attributes_of(entry, st);
    return kOk;
}

int16_t set_attributes(const char* path, uint8_t attr) {
    PathRef ref;
    Entry entry;
    if (int16_t err = lookup(path, ref, entry)) return err;
    if ((attr & kVolume) || static_cast<bool>(attr & kDirectory) != entry.directory || entry.host.empty())
        return kAccessDenied;
    fs::path target = host_path(ref, entry);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return kAccessDenied;
    mode_t perms = st.st_mode & 07777;
    perms = (attr & kReadOnly) ? (perms & ~static_cast<mode_t>(0222)) : (perms | S_IWUSR);
    forget_listings();
    return ::chmod(target.c_str(), perms) == 0 ? kOk : kAccessDenied;
}

int16_t make_directory(const char* path) {
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Fcb fcb{};
    if (int16_t err = new_name(ref, fcb)) return err;
    DirRef made = ref.dir;
    made.dos.push_back(fcb_to_name(fcb));
    if (dos_path(made).size() > kMaxDirPath) return kPathNotFound;
    forget_listings();
    return ::mkdir((ref.dir.host / fcb_to_name(fcb)).c_str(), 0777) == 0 ? kOk : kAccessDenied;
}

int16_t remove_directory(const char* path) {
    DirRef dir;
    if (int16_t err = resolve_directory(path, dir)) return err;
    if (dir.root()) return kAccessDenied;
    if (holds_current_directory(dir)) return kCurrentDirectory;
    forget_listings();
    return ::rmdir(dir.host.c_str()) == 0 ? kOk : kAccessDenied;
}

int16_t change_directory(const char* path) {
    if (!path || !*path) return kPathNotFound;
    std::string_view p = path;
    if (p.size() == 2 && p[1] == ':') return kPathNotFound;
    DirRef dir;
    if (int16_t err = resolve_directory(path, dir)) return err;
    g_drive_table.drives[dir.drive].cwd = dir.dos;
    return kOk;
}

uint8_t current_drive() { return g_drive_table.current; }

void set_current_drive(uint8_t drive) {
    if (drive_exists(drive)) g_drive_table.current = drive;
}

int16_t current_directory(uint8_t drive, char (&out)[64]) {
    out[0] = '\0';
    uint8_t d = drive == 0 ? g_drive_table.current : static_cast<uint8_t>(drive - 1);
    if (int16_t err = check_drive(d)) return err;
    std::string path;
    for (const std::string& name : g_drive_table.drives[d].cwd) path += (path.empty() ? "" : "\\") + name;
    std::snprintf(out, sizeof out, "%s", path.c_str());
    return kOk;
}

int16_t full_path(const char* path, std::string& out) {
    PathRef ref;
    if (int16_t err = resolve_parent(path, ref)) return err;
    Fcb fcb{};
    if (ref.last == "." || ref.last == "..") {
        if (ref.last == ".." && !ref.dir.dos.empty()) ref.dir.dos.pop_back();
        ref.last.clear();
    } else if (!ref.last.empty() && !to_fcb(ref.last, fcb, true)) {
        return kFileNotFound;
    }
    out = std::string(1, static_cast<char>('A' + ref.dir.drive)) + ":" + dos_path(ref.dir);
    if (!ref.last.empty()) out += (ref.dir.root() ? "" : "\\") + fcb_to_name(fcb);
    return kOk;
}

namespace {

bool host_status(const char* path, struct stat& st) {
    PathRef ref;
    Entry entry;
    if (lookup(path, ref, entry) != kOk) return false;
    fs::path host = entry.host.empty() ? ref.dir.host : host_path(ref, entry);
    if (entry.host.empty() && ref.last == ".." && !ref.dir.root()) host = host.parent_path();
    return ::stat(host.c_str(), &st) == 0;
}

}  // namespace

bool same_file(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return host_status(a, sa) && host_status(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string program_path() { return "Z:\\KAVO.EXE"; }

bool mount(char letter, const fs::path& dir) {
    int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (index < 0 || index >= 26) return false;
    std::error_code ec;
    fs::path root = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root, ec)) return false;
    Drive& d = g_drive_table.drives[static_cast<size_t>(index)];
    d = Drive{};
    d.mapped = true;
    d.root = root;
    forget_listings();
    return true;
}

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
    for (OpenFile& f : g_files) {
        if (f.fd >= 0) ::close(f.fd);
        f = OpenFile{};
    }
}

}  // namespace pc::dos
