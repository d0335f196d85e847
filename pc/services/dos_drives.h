// Drives and host directories behind the DOS services: the drive table,
// directory listings with their DOS names, and the resolution of DOS paths
// to host paths. Used by the files, search and directory calls.
#pragma once
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/services/dos_host.h"
#include "pc/services/dos_names.h"

namespace pc::dos {

struct Drive {
    bool mapped = false;
    bool ready = true;
    std::filesystem::path root;   // canonical host directory
    HostRoot host;                // every host path of the drive is opened beneath it
    std::vector<std::string> cwd;  // DOS names of the current directory's components
};

struct DriveTable {
    std::array<Drive, 26> drives;
    uint8_t current = 2;  // C:
};
extern DriveTable g_drive_table;

// One entry of a host directory as DOS shows it.
struct Entry {
    std::string host;  // host file name ("" for "." and "..")
    Fcb fcb{};         // DOS name in FCB form
    bool directory = false;
    bool hidden = false;
};

// The entries of a host directory that DOS may see: regular files and
// directories, and links that lead to one of those inside the drive's tree,
// in byte order of the host names. "." and ".." come first outside the
// root.
struct Listing {
    std::vector<Entry> entries;
};

// The longest DOS path of a directory, "\" and components (as DOS limits it).
constexpr size_t kMaxDirPath = 63;

// A directory reached from a drive's root by DOS names.
struct DirRef {
    uint8_t drive = 0;
    std::vector<std::string> dos;     // DOS names from the root
    std::string host;                 // host names from the root, joined by '/' ("" for the root)
    bool root() const { return dos.empty(); }
};

// A path split into the directory it names and its last component.
struct PathRef {
    DirRef dir;
    std::string last;  // the last component as given ("" when the path ends in '\' or is a lone drive)
};

bool drive_exists(uint8_t drive);
// Ready check with the critical-error handler: 0, 15 or 21.
int16_t check_drive(uint8_t drive);

// The listing of a host directory, read again when it changed; nullptr when
// it cannot be read. `opened`, when given, receives the directory's
// descriptor (resolved beneath the root now).
const Listing* list_directory(const DirRef& dir, HostFd* opened = nullptr);
// Status of an entry of a listed directory (links followed inside the
// drive; "." and ".." give the directory itself).
bool entry_status(const DirRef& dir, const HostFd& dir_fd, const Entry& entry, struct stat& st);
// Forgets cached listings (after the program changed a directory).
void forget_listings();

// Splits and resolves `path` down to the directory holding its last
// component. 0, 3 (a directory on the way does not exist), 15, 21.
int16_t resolve_parent(const char* path, PathRef& out);
// Resolves the whole path as a directory. 0, 3, 15, 21.
int16_t resolve_directory(const char* path, DirRef& out);
// The entry named `name` (no wildcards) in `dir`; false when there is none.
bool find_entry(const DirRef& dir, std::string_view name, Entry& out);
// The host root of a directory's drive, and the host path of one of its
// entries ("." and ".." name the directory itself).
const HostRoot& host_root(const DirRef& dir);
std::string host_path(const DirRef& dir, const Entry& entry);
// The DOS path of a directory as "\A\B" ("\" for the root).
std::string dos_path(const DirRef& dir);

// DOS date and time of a host time (local time, clamped to 1980-2107).
void dos_time_of(std::time_t t, uint16_t& time, uint16_t& date);
// DOS attributes of an entry with its host status.
uint8_t attributes_of(const Entry& entry, const struct stat& st);

void reset_drives();
void close_all_files();
void reset_memory_blocks(uint32_t memory_kb);

}  // namespace pc::dos
