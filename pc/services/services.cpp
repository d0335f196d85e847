// Start of the services half of the virtual PC.
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "pc/machine.h"
#include "pc/services/break.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/dos_drives.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/services/timer.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// $XDG_DATA_HOME/NAME, else ~/.local/share/NAME.
fs::path default_data_dir(const std::string& name) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is passed over like an unset one, and HOME is tried next.
    if (xdg && *xdg == '/') return fs::path(xdg) / name;
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / name;
    // The empty path tells boot_services that there is nowhere to put the data.
    return {};
}

bool mount_or_say(char letter, const fs::path& dir, std::string& error) {
    if (dos::mount(letter, dir)) return true;
    error = std::string("drive ") + letter + ": " + dir.string() + " is not a directory";
    return false;
}

}  // namespace

void dos::reset(uint32_t memory_kb) {
    close_all_files();
    reset_drives();
    reset_memory_blocks(memory_kb);
}

// Clears the state of all services first, then mounts C, Z and the configured drives in that
// order. On false `error` holds the message, and the resets and the drives mounted so far stay as
// they are.
bool boot_services(const MachineConfig& config, std::string& error) {
    // A file-size limit makes a write come back short (EFBIG), which DOS
    // reports as a full disk, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Must come before the mounts below, since it resets the drives.
    dos::reset(config.memory_kb);
    dos::set_program_name(config.program_name);
    reset_keyboard();
    reset_console();
    reset_handlers();
    mouse_set_present(config.mouse);
    // The clock starts at tick 0, which is midnight, not at the host's time of day.
    set_clock_origin(0);

    std::error_code ec;
    // With `ec` a failure gives an empty path instead of an exception, and the mount has to deal
    // with it.
    fs::path start = config.start_dir.empty() ? fs::current_path(ec) : config.start_dir;
    if (!mount_or_say('C', start, error)) return false;
    fs::path data = config.data_dir.empty() ? default_data_dir(config.program_name) : config.data_dir;
    if (data.empty()) {
        error = "no data directory: set HOME or XDG_DATA_HOME";
        return false;
    }
    // The result in `ec` isn't looked at; a directory that could not be made is left for the mount
    // to report.
    fs::create_directories(data, ec);
    if (!mount_or_say('Z', data, error)) return false;
    for (const DriveMapping& m : config.drives) {
        if (!mount_or_say(m.letter, m.dir, error)) return false;
    }
    // Drives count from A = 0, so 2 is C.
    dos::set_current_drive(2);
    return true;
}

}  // namespace pc
