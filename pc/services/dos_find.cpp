// Directory searches (find first / find next).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/services/dos.h"
#include "pc/services/dos_drives.h"

namespace pc::dos {
namespace {

constexpr uint8_t kSpecialBits = kHidden | kSystem | kDirectory;

// Fills `found` with the next entry from search_index on that matches the
// pattern and whose hidden, system and directory bits are all asked for.
// When the directory changed since the last call, the search goes on from
// the same position in the new listing.
int16_t continue_search(const DirRef& dir, FindData& found) {
    HostFd dir_fd;
    const Listing* listing = list_directory(dir, &dir_fd);
    if (!listing) return kPathNotFound;
    Fcb pattern{};
    std::copy(std::begin(found.search_pattern), std::end(found.search_pattern), pattern.begin());
    const auto& entries = listing->entries;
    while (found.search_index < entries.size()) {
        const Entry entry = entries[found.search_index++];
        if (!fcb_match(pattern, entry.fcb)) continue;
        struct stat st {};
        if (!entry_status(dir, dir_fd, entry, st)) continue;  // gone meanwhile
        uint8_t attr = attributes_of(entry, st);
        if ((attr & kSpecialBits & ~found.search_attrs) != 0) continue;
        found.attr = attr;
        dos_time_of(st.st_mtime, found.time, found.date);
        found.size = entry.directory ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
        std::string name = fcb_to_name(entry.fcb);
        std::memset(found.name, 0, sizeof found.name);
        std::memcpy(found.name, name.data(), std::min(name.size(), sizeof found.name - 1));
        return kOk;
    }
    return kNoMoreFiles;
}

}  // namespace

int16_t find_first(const char* spec, uint8_t attrs, FindData& found) {
    found = FindData{};
    PathRef ref;
    if (int16_t err = resolve_parent(spec, ref)) return err;
    Fcb pattern{};
    // A volume label search finds nothing: the drives have no labels.
    if (attrs == kVolume || ref.last.empty() || !to_fcb(ref.last, pattern, true)) return kNoMoreFiles;
    std::string dir = dos_path(ref.dir);
    found.search_drive = ref.dir.drive;
    found.search_attrs = attrs;
    std::copy(pattern.begin(), pattern.end(), found.search_pattern);
    std::snprintf(found.search_dir, sizeof found.search_dir, "%s", dir.c_str());
    int16_t err = continue_search(ref.dir, found);
    // A name without wildcards that is not there is "file not found".
    return err == kNoMoreFiles && !has_wildcards(pattern) ? kFileNotFound : err;
}

int16_t find_next(FindData& found) {
    if (found.search_dir[0] != '\\' || found.search_drive >= 26) return kNoMoreFiles;
    char path[72];
    std::snprintf(path, sizeof path, "%c:%s", 'A' + found.search_drive, found.search_dir);
    DirRef dir;
    if (resolve_directory(path, dir) != kOk) return kNoMoreFiles;
    return continue_search(dir, found);
}

}  // namespace pc::dos
