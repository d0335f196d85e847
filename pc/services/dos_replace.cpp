#include "pc/services/dos_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/services/dos.h"

namespace pc::dos {
namespace {

constexpr int kTemporaryTries = 100;

bool host_read_only(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// A hidden host name that nothing has yet ("." files are hidden in DOS
// listings), so a temporary never shows up as a DOS file.
std::string temporary_name() {
    uint32_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        static uint32_t counter = 0;
        random = static_cast<uint32_t>(::getpid()) * 2654435761u + ++counter;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".kavo-%08x.tmp", random);
    return name;
}

// Gives the temporary the target's owner (where the process may) and
// permission bits; the owner first, since a change of owner clears the
// set-user-ID and set-group-ID bits.
bool take_permissions(int fd, const struct stat& target) {
    struct stat own {};
    if (::fstat(fd, &own) != 0) return false;
    if (own.st_uid != target.st_uid || own.st_gid != target.st_gid) {
        if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
            [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
        }
    }
    return ::fchmod(fd, target.st_mode & 07777) == 0;
}

// Makes the rename durable; a directory that cannot be flushed is no
// reason to call the save failed.
void flush_directory(int dir) {
    HostFd readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) ::fsync(readable.get());
}

}  // namespace

int16_t write_error_of(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EIO: return kWriteFault;
    default: return kAccessDenied;
    }
}

int16_t start_replacement(HostFd dir, std::string name, Replacement& out, int& fd) {
    out = Replacement{};
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || host_read_only(st)) return kAccessDenied;
        out.existed = true;
        out.before = st;
    } else if (errno != ENOENT) {
        return kAccessDenied;
    }
    // A new file gets the usual permissions (the umask applies); the
    // temporary of an existing one is private until it takes the target's.
    const mode_t mode = out.existed ? 0600 : 0666;
    for (int tries = 0; tries < kTemporaryTries; ++tries) {
        std::string temp = temporary_name();
        fd = ::openat(dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            out.dir = std::move(dir);
            out.target = std::move(name);
            out.temp = std::move(temp);
            return kOk;
        }
        if (errno != EEXIST) break;
    }
    return kAccessDenied;
}

int16_t finish_replacement(Replacement& r, int fd) {
    int16_t err = kOk;
    // The target as it is now: it may have been replaced on the host since
    // the replacement began. Whatever is there must still be a writable
    // regular file (a link or directory put there is left alone).
    struct stat now {};
    bool present = ::fstatat(r.dir.get(), r.target.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (present) {
        if (!S_ISREG(now.st_mode) || host_read_only(now)) err = kAccessDenied;
    } else if (errno != ENOENT) {
        err = kAccessDenied;
    } else if (r.existed) {
        now = r.before;  // gone meanwhile: it comes back as it was
        present = true;
    }
    if (err == kOk && present && !take_permissions(fd, now)) err = kAccessDenied;
    if (err == kOk && host_fsync(fd) != 0) err = write_error_of(errno);
    if (::close(fd) != 0 && err == kOk) err = write_error_of(errno);
    if (err == kOk && ::renameat(r.dir.get(), r.temp.c_str(), r.dir.get(), r.target.c_str()) != 0) err = kAccessDenied;
    if (err != kOk) {
        ::unlinkat(r.dir.get(), r.temp.c_str(), 0);
        return err;
    }
    flush_directory(r.dir.get());
    return kOk;
}

void drop_replacement(Replacement& r, int fd) {
    ::close(fd);
    ::unlinkat(r.dir.get(), r.temp.c_str(), 0);
}

}  // namespace pc::dos
