// The host side of a drive: every host path of a drive is opened relative to
// the descriptor of the drive's root directory and never leads out of it.
//
// Paths here are relative host paths: host names from the root joined by
// '/', "" for the root itself. A link is followed only while the way it
// leads stays beneath the root (openat2 with RESOLVE_BENEATH where the
// kernel has it, else one component at a time with O_NOFOLLOW and a look at
// each link's text); an absolute link counts when its text starts with the
// root's own host path. Nothing is checked once and trusted later: every call
// resolves again, so a link swapped on the host meanwhile cannot lead out.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc::dos {

// An owned host file descriptor.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A drive's root on the host.
struct HostRoot {
    HostFd dir;                      // O_PATH descriptor of the root directory
    std::vector<std::string> paths;  // its host path as mapped and canonical, for absolute links
};

// Opens `dir` as a drive root; false with errno when it is not a directory.
bool open_host_root(const std::string& dir, HostRoot& out);

// The entry a path ends in: the directory holding it and its name there
// ("." when the path names a directory reached through "..").
struct HostNode {
    HostFd dir;
    std::string name;
};

// Relative host paths.
std::string host_child(std::string_view dir, std::string_view name);
std::string host_parent(std::string_view rel);

// Resolves `rel` beneath the root: every link on the way, and the last
// component's own when `follow_last`, is followed only inside the drive.
// The last component need not exist. False with errno (EXDEV for a way out
// of the drive, ENOENT, ENOTDIR, ELOOP).
bool resolve_beneath(const HostRoot& root, std::string_view rel, bool follow_last, HostNode& out);

// Opens what `rel` names beneath the root with open(2) `flags`; links are
// followed inside the drive, except that O_CREAT | O_EXCL never follows one.
// An empty descriptor and errno on failure.
HostFd open_beneath(const HostRoot& root, std::string_view rel, int flags, mode_t mode = 0);

// Opens the directory `rel` beneath the root (O_PATH), links followed
// inside the drive.
HostFd open_directory_beneath(const HostRoot& root, std::string_view rel);

// Status of what `rel` names, links followed inside the drive.
bool stat_beneath(const HostRoot& root, std::string_view rel, struct stat& st);

// Host writes and flushes of the DOS files (write(2) and fsync(2) with the
// test faults below applied).
ssize_t host_write(int fd, const void* data, size_t size);
int host_fsync(int fd);

// ---- Test hooks ----

struct HostHooks {
    // Called before every resolution with the path about to be resolved
    // (a test may change the host tree here, between check and use).
    std::function<void(std::string_view rel)> before_resolve;
    // Called with every descriptor a resolution hands out.
    std::function<void(int fd)> opened;
};
void set_host_hooks(HostHooks hooks);

// Resolve with openat2 when the kernel has it (the default), or always
// with the component walk.
void set_use_openat2(bool use);

// Faults for the write path: after `bytes_left` more bytes, writes fail
// with `write_error`; `fsync_error` makes the flush fail. Negative
// bytes_left: no write fault.
struct WriteFault {
    long long bytes_left = -1;
    int write_error = 0;
    int fsync_error = 0;
};
void set_write_fault(const WriteFault& fault);

}  // namespace pc::dos
