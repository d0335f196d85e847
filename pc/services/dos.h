// DOS services of the virtual PC: drives mapped to host directories, files
// by handle, directory searches, attributes, current drive and directory,
// and memory in 16-byte paragraphs.
//
// Every call returns 0 or a DOS error code (the values of interrupt 21h);
// nothing here throws, except that a critical-error handler answering
// "abort" ends the program (pc::terminate).
//
// Paths are DOS paths: an optional drive letter and ':', components split by
// '\' (a '/' is taken the same way), "." and ".."; relative paths start from
// the drive's current directory. Names are compared case-insensitively in
// their 8.3 form (a longer name or extension is cut to 8 and 3 characters,
// as DOS does). Host names that are not valid 8.3 names appear under a
// stable alias NAME~N.EXT and can be opened by it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pc::dos {

// DOS error codes.
constexpr int16_t kOk = 0;
constexpr int16_t kInvalidFunction = 1;
constexpr int16_t kFileNotFound = 2;
constexpr int16_t kPathNotFound = 3;
constexpr int16_t kTooManyOpenFiles = 4;
constexpr int16_t kAccessDenied = 5;
constexpr int16_t kInvalidHandle = 6;
constexpr int16_t kNotEnoughMemory = 8;
constexpr int16_t kInvalidBlock = 9;
constexpr int16_t kInvalidAccess = 12;
constexpr int16_t kInvalidDrive = 15;
constexpr int16_t kCurrentDirectory = 16;  // removing a drive's current directory
constexpr int16_t kNotSameDevice = 17;
constexpr int16_t kNoMoreFiles = 18;
constexpr int16_t kNotReady = 21;
constexpr int16_t kSeekError = 25;
constexpr int16_t kWriteFault = 29;     // the host reported an input/output error
constexpr int16_t kGeneralFailure = 31;
constexpr int16_t kDiskFull = 39;       // disk, quota or file-size limit full when a file is put in place

// Attribute bits.
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;   // host dot-files
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;

// Open modes (low bits of the access byte; sharing bits are ignored).
constexpr uint8_t kOpenRead = 0;
constexpr uint8_t kOpenWrite = 1;
constexpr uint8_t kOpenReadWrite = 2;

// Seek origins.
constexpr uint8_t kSeekSet = 0;
constexpr uint8_t kSeekCurrent = 1;
constexpr uint8_t kSeekEnd = 2;

// The disk transfer area of a directory search: the found entry as DOS
// returns it, plus the state find_next needs. A plain record that may be
// copied; a search may be continued from a copy.
struct FindData {
    // Search state (DOS keeps it in the reserved bytes).
    uint8_t search_drive = 0;        // 0 = A
    uint8_t search_attrs = 0;
    char search_pattern[11] = {};    // FCB form: 8 name + 3 extension, '?' wildcards
    char search_dir[68] = {};        // directory searched, "\" + components, no drive
    uint32_t search_index = 0;       // next entry of the directory listing
    // The found entry.
    uint8_t attr = 0;
    uint16_t time = 0;               // hours << 11 | minutes << 5 | seconds / 2
    uint16_t date = 0;               // (year - 1980) << 9 | month << 5 | day
    uint32_t size = 0;
    char name[13] = {};              // "NAME.EXT", upper case, NUL-terminated
};

// Directory search. Normal files are always found; hidden, system and
// directory entries only when their bit is in `attrs`. "." and ".." come
// first in a subdirectory when directories are asked for. Errors: 2 or 18
// when nothing matches, 3 for a bad directory, 15 invalid drive, 21 not ready.
int16_t find_first(const char* spec, uint8_t attrs, FindData& found);
int16_t find_next(FindData& found);

// Files by handle. Handles 0-4 are the standard devices (1 and 2 write to
// the console); files get 5 and up, at most 20 handles in all.
int16_t open(const char* path, uint8_t mode, uint16_t& handle);
int16_t create(const char* path, uint8_t attr, uint16_t& handle);  // truncates an existing file
int16_t read(uint16_t handle, std::span<uint8_t> buf, uint16_t& count);
// Writes as much as the disk takes: `count` may be below buf.size() with a
// result of 0 (a full disk), as DOS does. An empty buffer truncates the file
// at the current position.
int16_t write(uint16_t handle, std::span<const uint8_t> buf, uint16_t& count);
int16_t seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
int16_t close(uint16_t handle);
int16_t get_file_time(uint16_t handle, uint16_t& time, uint16_t& date);

// Names.
int16_t remove(const char* path);
int16_t rename(const char* from, const char* to);  // also into another directory of the same drive
int16_t get_attributes(const char* path, uint8_t& attr);
int16_t set_attributes(const char* path, uint8_t attr);  // read-only maps to the host's write permission
int16_t make_directory(const char* path);
int16_t remove_directory(const char* path);
int16_t change_directory(const char* path);

// Current drive (0 = A) and directory.
uint8_t current_drive();
void set_current_drive(uint8_t drive);  // ignored for a letter that is no drive
// The current directory of `drive` (0 = default, 1 = A) as DOS function 47h
// gives it: no drive letter, no leading "\", "" for the root. 15 for an
// invalid drive; a drive that is not ready calls the critical-error handler
// and gives 21.
int16_t current_directory(uint8_t drive, char (&out)[64]);

// Replacing a file safely: every writer and every command that changes a
// file's contents goes through these. replace_begin resolves `path` once,
// to the host file behind its name now (an alias and a link inside the
// drive lead to their file), and opens a new, empty temporary in that
// file's host directory; the handle writes, reads and seeks like any other
// (a full disk gives a short write, as `write` does). replace_commit
// flushes the temporary to the disk, gives it the target's permission bits
// (and owner, where the process may) and renames it over the target, or
// into place when there was none; the handle is closed either way. On any
// failure, and on replace_abandon or `close`, the temporary is removed and
// the target stays byte for byte as it was.
//
//   uint16_t h = 0;
//   if (replace_begin("C:\PICS\CAT.GIF", h) != kOk) return cant_open;
//   if (!write_everything(h)) { replace_abandon(h); return file_error; }
//   if (replace_commit(h) != kOk) return file_error;  // 39 or 29: disk full; 5: cannot replace
//
// replace_begin: 0; 5 for a directory, a read-only file, a name that is not
// a valid new 8.3 name or a temporary that cannot be made; 3, 15, 21 as
// for open; 4 when no handle is free. replace_commit: 0; 39 when the disk,
// a quota or the file-size limit refused the data; 29 on an input/output
// error; 5 when the target cannot be replaced (it became a directory, a
// link or read-only, or the rename failed); 6 for a handle that is no
// replacement.
int16_t replace_begin(const char* path, uint16_t& handle);
int16_t replace_commit(uint16_t handle);
int16_t replace_abandon(uint16_t handle);
// The same for a host file named by its host path (a tool's own program
// file, given on its command line; links to it are followed): the
// temporary goes beside the file itself.
int16_t replace_begin_host(const std::filesystem::path& file, uint16_t& handle);

// The full form of a path, as DOS function 60h gives it: drive, the
// directories from the root and the name in upper-case 8.3 form
// ("c:pics\..\cat.gif" -> "C:\CAT.GIF"). Two paths name the same file when
// their full forms are equal. 3, 15 or 21 when the directory is not there.
int16_t full_path(const char* path, std::string& out);

// True when both paths name existing files or directories that are one and
// the same on the host (also through a link or another drive's mapping).
bool same_file(const char* a, const char* b);

// The program's own path as DOS hands it over: "Z:\" + the program name in
// upper case + ".EXE" ("Z:\KAVO.EXE"). The name is the machine
// configuration's, set at boot.
std::string program_path();
void set_program_name(const std::string& name);

// Memory in paragraphs over conventional memory. allocate gives 8 with the
// largest free block in `largest` when the request cannot be met; release
// and resize give 9 for a segment that is not the start of a block.
int16_t allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
int16_t release(uint16_t segment);
int16_t resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
uint16_t largest_free();

// The program's near heap (its 64 KB data segment) as a byte budget.
bool near_reserve(size_t bytes);   // false when the budget cannot take it
void near_release(size_t bytes);
size_t near_available();

// ---- Machine side: set-up by boot_services, hosts and tests ----

// Maps `letter` ('A'..'Z') to a host directory (its root). False when
// `dir` is not a directory.
bool mount(char letter, const std::filesystem::path& dir);
void unmount(char letter);
// A mapped drive can be made not ready (a floppy drive with its door open).
void set_drive_ready(char letter, bool ready);
// Host directory behind a drive ("" when not mapped).
std::filesystem::path drive_root(char letter);
// Closes all handles, forgets searches, unmounts every drive, frees all
// memory blocks; then makes conventional memory end at `memory_kb` and
// sets the near budget to match.
void reset(uint32_t memory_kb);

}  // namespace pc::dos
