// The host side of replacing a file: a temporary written in the target's own
// host directory, flushed, given the target's permission bits and owner, and
// renamed over the target; on any failure the temporary goes and the target
// stays as it was. The DOS calls (dos.h: replace_begin, replace_commit,
// replace_abandon) hand it out as an ordinary file handle.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "pc/services/dos_host.h"

namespace pc::dos {

struct Replacement {
    HostFd dir;           // the target's host directory, resolved once
    std::string target;   // the target's host name in it
    std::string temp;     // the temporary's host name in it
    bool existed = false;
    struct stat before {};  // the target when the replacement began
};

// Checks the target (`dir`, `name`: a regular file that is not read-only,
// or nothing yet) and creates the temporary beside it. 0 with the
// temporary's descriptor in `fd`, or 5.
int16_t start_replacement(HostFd dir, std::string name, Replacement& out, int& fd);

// Puts the temporary (descriptor `fd`, closed here) in the target's place:
// 0; 39 when the disk, a quota or the file-size limit refused the data,
// 29 on an input/output error, 5 when the target cannot be replaced. On
// failure the temporary is removed.
int16_t finish_replacement(Replacement& r, int fd);

// Closes `fd` and removes the temporary; the target is not touched.
void drop_replacement(Replacement& r, int fd);

// The DOS error for a failed write, flush or close.
int16_t write_error_of(int err);

}  // namespace pc::dos
