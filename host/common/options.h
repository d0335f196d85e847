// Host options: what comes before the program's own DOS-style command line.
// Host options begin with "--"; the first argument that does not (or a lone
// "--") ends them, and everything from there on is the program's.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct WindowOptions {
    int scale = 0;          // integer scale; 0 = the largest that fits the screen
    bool aspect = false;    // show 4:3 as a monitor would (stretch non-square modes)
    bool fullscreen = false;
};

struct HostOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool has_script = false;
    std::string script;                  // --keys, or the contents of --keys-file
    std::string snapshot;                // --snapshot FILE, written at exit
    std::vector<char> not_ready;         // --not-ready X
    pc::MachineConfig machine;
    WindowOptions window;
    std::vector<std::string> program_args;  // the DOS command line, split as DOS does
};

// Parses argv[1..]. False with a message for a bad or unknown option.
bool parse_options(int argc, const char* const* argv, HostOptions& options, std::string& error);

// Splits a command line as a DOS program receives it: the arguments joined
// by blanks into a command tail of at most 126 characters, then split at
// blanks and tabs.
std::vector<std::string> dos_arguments(const std::vector<std::string>& args);

// The host options, for --help.
extern const char* const kHostOptionsHelp;

}  // namespace host
