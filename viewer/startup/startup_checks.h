// What the viewer does around its main work: the break and critical-error
// handlers, the display adapter check, the table of present drives, and the
// orderly end of the program.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kavo {

void install_handlers();
// Puts back the handlers that were there before install_handlers.
void restore_handlers();
// Puts the saved handlers back, shows the text cursor and ends the program.
[[noreturn]] void exit_program(int code);

// Adapter check (unless /O) and chip-set set-up. Ends the program with 255
// when no EGA or VGA answers.
void check_display();

// Drives A to Z: 1 = present, 0 = not present.
extern std::array<uint8_t, 26> drive_table;
void build_drive_table();
// 0 ready, 1 present but not ready, 2 invalid drive, 3 any other error.
int16_t test_drive(uint8_t drive);

}  // namespace kavo
