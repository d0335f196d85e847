/*
 * Carries the display state from one run to the next through a single file. An empty path means
 * there is no place to keep it, and the functions that take one then leave the disk alone. At the
 * end of a run keep_screen writes the state or removes the file; at the next start restore_screen
 * hands the bytes to pc::load_display_state and returns its verdict.
 */
#include "host/common/screen_keeper.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "pc/video/scanout.h"
#include "pc/video/state.h"

namespace host {

namespace fs = std::filesystem;

fs::path screen_state_path(const std::string& program_name) {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    fs::path base;
    // Only an absolute path counts; a relative value falls through to HOME.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return base / program_name / "screen.state";
}

bool restore_screen(const fs::path& file) {
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return pc::load_display_state(bytes);
}

void forget_screen(const fs::path& file) {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
}

bool keep_screen(const fs::path& file, std::string& error) {
    if (file.empty()) return true;
    if (pc::text_mode_active()) {
        forget_screen(file);
        return true;
    }
    const std::vector<uint8_t> state = pc::save_display_state();
    std::error_code ec;
    // The error is not looked at here: without the directory, opening the partial file fails
    // below.
    fs::create_directories(file.parent_path(), ec);
    // Written beside the file and renamed over it: a state cut short never
    // takes the place of a whole one.
    const fs::path partial = fs::path(file).concat(".new");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
        // Closing flushes the buffered bytes, so a full disk shows in the stream's state before
        // the rename.
        out.close();
        if (!out) {
            fs::remove(partial, ec);
            forget_screen(file);
            error = "cannot keep the screen in " + file.string();
            return false;
        }
    }
    fs::rename(partial, file, ec);
    if (ec) {
        fs::remove(partial, ec);
        error = "cannot keep the screen in " + file.string();
        return false;
    }
    return true;
}

}  // namespace host
