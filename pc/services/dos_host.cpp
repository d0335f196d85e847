/*
 * Turns relative host paths into open descriptors beneath a drive's root and carries the DOS
 * files' writes and flushes. open_host_root fills the HostRoot that the lookups start from.
 * open_directory reaches a directory by openat2 or by a walk; resolve_beneath uses it for the
 * parent and follows links in the last component itself, and open_beneath then opens that name
 * against the parent's descriptor. Failures set errno, which decides between giving up, falling
 * back and trying again. Hooks, faults and the openat2 switches are shared by all drives.
 */
#include "pc/services/dos_host.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>

namespace pc::dos {
namespace {

constexpr int kMaxLinks = 40;        // links followed in one resolution, as the kernel allows
constexpr size_t kMaxDepth = 256;    // directories held open by one walk

HostHooks g_hooks;
bool g_use_openat2 = true;   // chosen by tests
bool g_have_openat2 = true;  // cleared when the kernel (or a sandbox) refuses it
WriteFault g_fault;

HostFd dup_fd(int fd) { return HostFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

void note_opened(const HostFd& fd) {
    if (g_hooks.opened && fd) g_hooks.opened(fd.get());
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "" gives nothing; "." and ".." are
// kept for the walk to handle.
std::deque<std::string> split(std::string_view rel) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        if (end > start) parts.emplace_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool read_link(int dir, const char* name, std::string& out) {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlinkat(dir, name, buf.data(), buf.size());
    if (n < 0) return false;
    // readlinkat cuts a long text without an error, so a full buffer counts as cut. Refusing an
    // empty text lets callers look at target.front().
    if (static_cast<size_t>(n) >= buf.size() || n == 0) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    buf.resize(static_cast<size_t>(n));
    out = std::move(buf);
    return true;
}

// The path of an absolute link's text seen from the root; false when it
// lies outside the root.
bool inside_root(const HostRoot& root, std::string_view target, std::string& rel) {
    for (const std::string& base : root.paths) {
        if (base == "/") {
            rel = std::string(target.substr(1));
            return true;
        }
        // The character after the base must end a component: with base "/srv/c", "/srv/c/x" gives
        // "/x", but "/srv/cd" does not match. The leading slash left in the result is harmless,
        // since split drops it.
        if (target.size() >= base.size() && target.substr(0, base.size()) == base &&
            (target.size() == base.size() || target[base.size()] == '/')) {
            rel = std::string(target.substr(base.size()));
            return true;
        }
    }
    return false;
}

// Where a link found in the directory `dir_rel` leads, as a path from the
// root; false (EXDEV) for an absolute link outside the drive. A relative
// link's ".." are resolved later, beneath the root.
bool link_destination(const HostRoot& root, std::string_view dir_rel, const std::string& target, std::string& out) {
    if (target.front() != '/') {
        out = host_child(dir_rel, target);
        return true;
    }
    if (inside_root(root, target, out)) return true;
    errno = EXDEV;
    return false;
}

int openat2_beneath(int dir, const char* path, int flags) {
#ifdef SYS_openat2
    open_how how{};
    // The other fields must stay zero: the kernel refuses a mode when nothing is being created.
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, dir, path, &how, sizeof how));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Walks `rel` from the root one component at a time, following links only
// while they stay beneath it, and opens the directory it ends in. ".."
// goes back to the directory the walk came from, never above the root.
bool walk_directory(const HostRoot& root, std::string_view rel, HostFd& out) {
    std::deque<std::string> parts = split(rel);
    // Works as a stack. Because the parents stay open, ".." pops back to the very directory the
    // walk passed through, even if the host has moved things since.
    std::vector<HostFd> held;  // directories below the root, in order
    int links = 0;
    while (!parts.empty()) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (held.empty()) {
                errno = EXDEV;
                return false;
            }
            held.pop_back();
            continue;
        }
        const int at = held.empty() ? root.dir.get() : held.back().get();
        // With O_PATH and O_NOFOLLOW a link is opened itself, so the type check and the reading of
        // its text concern the same object, without a second lookup by name.
        HostFd fd(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return false;
            }
            if (!read_link(fd.get(), "", target)) return false;
            if (target.front() == '/') {
                std::string from_root;
                if (!inside_root(root, target, from_root)) {
                    errno = EXDEV;
                    return false;
                }
                // An absolute link starts over from the root, so the directories passed so far no
                // longer count.
                held.clear();
                target = from_root;
            }
            std::deque<std::string> more = split(target);
            // The link's components go before those still to come: in "a/l/c" with l leading to
            // "x/y", the walk goes on with x, y, c from a.
            parts.insert(parts.begin(), more.begin(), more.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (held.size() >= kMaxDepth) {
            errno = ENAMETOOLONG;
            return false;
        }
        held.push_back(std::move(fd));
    }
    // The root's descriptor belongs to HostRoot, so the caller gets a duplicate it can close.
    out = held.empty() ? dup_fd(root.dir.get()) : std::move(held.back());
    return static_cast<bool>(out);
}

// Opens the directory `rel` beneath the root.
bool open_directory(const HostRoot& root, std::string_view rel, HostFd& out) {
    if (g_use_openat2 && g_have_openat2) {
        // openat2 fails on an empty path, so the root is asked for as ".".
        const std::string path = rel.empty() ? std::string(".") : std::string(rel);
        out = HostFd(openat2_beneath(root.dir.get(), path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (out) return true;
        if (errno == ENOSYS || errno == EPERM) {
            // This lookup falls through to the walk, and later ones go straight to it.
            g_have_openat2 = false;
        } else if (errno != EXDEV && errno != EAGAIN) {
            return false;
        }
        // EXDEV may be an absolute link that leads back inside: the walk
        // tells; EAGAIN is a rename racing the lookup.
    }
    return walk_directory(root, rel, out);
}

// Splits a path into its directory and last component.
std::pair<std::string_view, std::string_view> split_last(std::string_view rel) {
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    // "a/b" gives "a" and "b"; "a" gives "" and "a"; the root gives two empty parts.
    const size_t slash = rel.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view{}, rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

}  // namespace

void HostFd::reset(int fd) {
    // The old descriptor is closed first, so `fd` must not be the one already held.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool open_host_root(const std::string& dir, HostRoot& out) {
    HostFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    out.dir = std::move(fd);
    out.paths.clear();
    std::error_code ec;
    const std::filesystem::path given = std::filesystem::absolute(dir, ec).lexically_normal();
    // On an error this is an empty path, which the loop below skips; the root then has one
    // spelling fewer for absolute links to match.
    const std::filesystem::path canonical = std::filesystem::canonical(dir, ec);
    for (const std::filesystem::path& p : {given, canonical}) {
        std::string text = p.string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        if (!text.empty() && std::find(out.paths.begin(), out.paths.end(), text) == out.paths.end())
            out.paths.push_back(text);
    }
    return true;
}

std::string host_child(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    out += '/';
    out += name;
    return out;
}

std::string host_parent(std::string_view rel) {
    const size_t slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(rel.substr(0, slash));
}

bool resolve_beneath(const HostRoot& root, std::string_view rel, bool follow_last, HostNode& out) {
    if (g_hooks.before_resolve) g_hooks.before_resolve(rel);
    std::string path(rel);
    for (int links = 0;;) {
        auto [dir, last] = split_last(path);
        if (last.empty() || last == "." || last == "..") {
            // The root, or a directory reached through "." or "..".
            if (!open_directory(root, path, out.dir)) return false;
            // The whole path was opened as a directory, because ".." as a final name would be
            // looked up by the host without the root's limit.
            out.name.assign(1, '.');
            break;
        }
        if (!open_directory(root, dir, out.dir)) return false;
        out.name = std::string(last);
        struct stat st {};
        // A failed status also ends the loop: the last component may not exist yet, and the
        // caller's own open reports the error.
        if (!follow_last || ::fstatat(out.dir.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            break;
        }
        std::string target;
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        // `dir` is a view into `path`, so the new path is built apart and moved in only
        // afterwards.
        std::string next;
        if (!read_link(out.dir.get(), out.name.c_str(), target) ||
            !link_destination(root, dir, target, next)) {
            return false;
        }
        path = std::move(next);
    }
    note_opened(out.dir);
    return true;
}

HostFd open_beneath(const HostRoot& root, std::string_view rel, int flags, mode_t mode) {
    // An exclusive create leaves a final link unfollowed, so openat finds the name taken and
    // fails.
    const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
    for (int tries = 0; tries < kMaxLinks; ++tries) {
        HostNode node;
        if (!resolve_beneath(root, rel, !exclusive, node)) return {};
        HostFd fd(::openat(node.dir.get(), node.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd && (flags & O_PATH)) {
            // O_PATH | O_NOFOLLOW opens a link itself rather than failing.
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0) return {};
            if (S_ISLNK(st.st_mode)) {
                errno = ELOOP;
                // Emptying the descriptor sends this case to the ELOOP retry below, like an open
                // that failed on a link.
                fd.reset();
            }
        }
        if (fd) {
            note_opened(fd);
            return fd;
        }
        // ELOOP: the name became a link after it was resolved; again.
        if (errno != ELOOP || exclusive) return {};
    }
    errno = ELOOP;
    return {};
}

HostFd open_directory_beneath(const HostRoot& root, std::string_view rel) {
    // This call does not pass through resolve_beneath, so it runs the hook itself.
    if (g_hooks.before_resolve) g_hooks.before_resolve(rel);
    HostFd fd;
    if (!open_directory(root, rel, fd)) return {};
    note_opened(fd);
    return fd;
}

bool stat_beneath(const HostRoot& root, std::string_view rel, struct stat& st) {
    // O_PATH needs no read permission on the file itself.
    HostFd fd = open_beneath(root, rel, O_PATH);
    return fd && ::fstat(fd.get(), &st) == 0;
}

ssize_t host_write(int fd, const void* data, size_t size) {
    if (g_fault.bytes_left >= 0) {
        if (g_fault.bytes_left == 0) {
            errno = g_fault.write_error;
            return -1;
        }
        // With 10 bytes left, a write of 16 is cut to 10 and returns at most 10; once those are
        // used up, the next call fails. Callers must therefore cope with short counts.
        size = std::min<size_t>(size, static_cast<size_t>(g_fault.bytes_left));
    }
    const ssize_t n = ::write(fd, data, size);
    // Only bytes really written are counted, so a failed or short host write does not use up the
    // rest.
    if (n > 0 && g_fault.bytes_left >= 0) g_fault.bytes_left -= n;
    return n;
}

int host_fsync(int fd) {
    if (g_fault.fsync_error != 0) {
        errno = g_fault.fsync_error;
        return -1;
    }
    return ::fsync(fd);
}

void set_host_hooks(HostHooks hooks) { g_hooks = std::move(hooks); }

// Passing true does not bring openat2 back once the kernel has refused it, as g_have_openat2 stays
// cleared.
void set_use_openat2(bool use) { g_use_openat2 = use; }

// Replaces the whole fault, including the count already run down; a default WriteFault turns both
// faults off.
void set_write_fault(const WriteFault& fault) { g_fault = fault; }

}  // namespace pc::dos
