#include "host/common/run.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "host/common/headless_host.h"
#include "host/common/key_script.h"
#include "host/common/screen_keeper.h"
#include "host/common/signals.h"
#include "host/common/snapshot.h"
#include "pc/machine.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "pc/video/board.h"

namespace host {
namespace {

bool write_screen(const std::string& path, std::string& error) { return write_snapshot(path, error); }

int fail(const ProgramInfo& info, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", info.name, message.c_str());
    return kHostErrorExit;
}

// The program's argv: its own path, then the DOS command line, in writable
// buffers (a DOS program may change its arguments in place).
struct ProgramArgs {
    std::vector<std::string> text;
    std::vector<char*> argv;

    explicit ProgramArgs(const std::vector<std::string>& args) : text{pc::dos::program_path()} {
        text.insert(text.end(), args.begin(), args.end());
        for (std::string& s : text) argv.push_back(s.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
};

int run_guarded(ProgramMain program, ProgramArgs& args) {
    try {
        return program(args.argc(), args.argv.data());
    } catch (const pc::ProgramExit& e) {
        return e.code;
    }
}

}  // namespace

std::string help_text(const ProgramInfo& info) {
    std::string text = std::string("Usage: ") + info.name + " [host options] " + info.usage + "\n\n";
    text += kHostOptionsHelp;
    text += "\nBoards (--board NAME):\n";
    for (const pc::BoardProfile* b : pc::board_profiles()) {
        std::string name(b->name);
        text += "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ') + std::string(b->description) + "\n";
    }
    text += "\n";
    text += kKeyScriptHelp;
    return text;
}

int run_program(int argc, char** argv, ProgramMain program, const ProgramInfo& info) {
    HostOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) return fail(info, error + " (see --help)");
    if (options.help) {
        std::fputs(help_text(info).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", info.name, info.version);
        return 0;
    }
    std::vector<ScriptStep> script;
    if (!parse_key_script(options.script, script, error)) return fail(info, error);
    bool headless = options.headless || !info.window;
    if (!headless || script_uses_mouse(script)) options.machine.mouse = true;
    options.machine.program_name = info.name;  // its DOS path and its data folder
    if (!pc::boot(options.machine, error)) return fail(info, error);
    for (char letter : options.not_ready) pc::dos::set_drive_ready(letter, false);
    const std::filesystem::path kept_screen = info.keeps_screen ? screen_state_path(info.name) : std::filesystem::path();
    restore_screen(kept_screen);

    std::unique_ptr<pc::Host> host;
    HeadlessHost* headless_host = nullptr;
    if (headless) {
        auto h = std::make_unique<HeadlessHost>(std::move(script), write_screen);
        headless_host = h.get();
        host = std::move(h);
    } else {
        host = info.window(options.window, error);
        if (!host) return fail(info, error + " (--headless runs without a window)");
    }
    pc::set_host(host.get());
    // A window gets Ctrl-C from SDL, as a quit event (a break); headless runs
    // take it from the terminal themselves.
    if (headless) install_break_signal();
    else pc::set_clock_origin(pc::ticks_of_local_time());

    ProgramArgs args(options.program_args);
    int code = 0;
    bool program_ended = true;  // the program ended the run itself
    try {
        if (headless_host) headless_host->start();
        code = run_guarded(program, args);
    } catch (const pc::ProgramExit& e) {
        code = e.code;  // a break raised before the program began
    } catch (const std::exception& e) {
        // Outside the program's model (the host ran out of memory, the
        // window failed): said plainly, and the screen is still written.
        std::fprintf(stderr, "%s: %s\n", info.name, e.what());
        code = kHostErrorExit;
        program_ended = false;
    }
    pc::console_flush();
    if (headless_host && headless_host->script_ran_out()) program_ended = false;
    if (!program_ended) {
        forget_screen(kept_screen);
    } else if (!keep_screen(kept_screen, error)) {
        // The screen the program meant to leave is gone: a run that went
        // well says so in its exit code.
        std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
        if (code == 0) code = kHostErrorExit;
    }
    if (!options.snapshot.empty() && !write_screen(options.snapshot, error))
        std::fprintf(stderr, "%s: --snapshot %s: %s\n", info.name, options.snapshot.c_str(), error.c_str());
    remove_break_signal();
    pc::set_host(nullptr);
    return code & 0xFF;
}

}  // namespace host
