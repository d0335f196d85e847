// Runs a program on the virtual PC: parses the host options, boots the
// machine, installs the window or headless host, hands the program its DOS
// command line (argv[0] = "Z:\KAVO.EXE"), and ends the run.
#pragma once
#include <memory>
#include <string>

#include "host/common/options.h"
#include "pc/core/host.h"

namespace host {

// Exit code when the host cannot start (bad option, unknown board, no
// window) or fails during the run.
constexpr int kHostErrorExit = 124;

// Opens the window host; nullptr with a message when it cannot.
using WindowFactory = std::unique_ptr<pc::Host> (*)(const WindowOptions& options, std::string& error);

struct ProgramInfo {
    const char* name = "kavo";       // for messages and --version
    const char* version = "6.1";
    const char* usage = "";          // the program's own command line, one line for --help
    WindowFactory window = nullptr;  // nullptr: headless runs only
    bool keeps_screen = false;       // the display is kept between runs (screen_keeper.h)
};

using ProgramMain = int (*)(int argc, char** argv);

// Returns the process exit code: the program's (0-255), 125 when its input
// script ran out, 124 when the host could not start (or could not keep the
// screen that a program meant to leave). Writes --snapshot at the end of
// every run that started.
int run_program(int argc, char** argv, ProgramMain program, const ProgramInfo& info);

// The --help text.
std::string help_text(const ProgramInfo& info);

}  // namespace host
