// Inside the viewing loop: its state and the commands that the two source
// files of the loop share.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "viewer/viewing/view_commands.h"

namespace kavo {

// Key codes of the loop: characters as get_input gives them (letters upper
// case), extended keys as kExtendedKey + scan code.
constexpr int16_t kExtendedKey = 0x100;
constexpr int16_t extended_key(int16_t scan) { return static_cast<int16_t>(kExtendedKey | scan); }

// About 1000 ms of BIOS ticks, for the messages that stay a second.
constexpr uint32_t kOneSecondTicks = 18;

// The state of one run of the loop (the loop can run inside itself, from a
// multi-image picture's wait between images).
struct ViewLoop {
    // A copy: callers may pass a buffer that show_file rewrites (file_spec),
    // and an overlay shows another file through it.
    std::string file_name;
    uint16_t picture_width = 0;  // the picture's own width, not doubled
    std::array<char, kStemSize> stem{};
    int16_t result = VIEW_NEXT;  // of the last command
    uint16_t pan = 0;            // pixel rows scrolled off the top
    uint16_t max_pan = 0;
};

// What a command asks of the loop.
struct CommandOutcome {
    bool leave = false;    // end the loop with ViewLoop::result
    int16_t next_key = 0;  // run this key at once as the next command (0: none)
};

// Reads one key in INPUT_WAIT; an extended key comes back with its scan code.
int16_t read_command_key();

// The first text row of a view panned by `pan` pixel rows (rounded up).
int16_t prompt_base_row(uint16_t pan);

// The commands of view_dialogs.cpp.
CommandOutcome command_screen();
void show_name_command();
void delete_file_command(ViewLoop& loop);
CommandOutcome overlay_command(ViewLoop& loop);

}  // namespace kavo
