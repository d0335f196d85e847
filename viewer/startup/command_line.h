// The command line: switches into ViewSettings, the filespec
// split and looked up, and the entry mode chosen.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavo {

// Entry modes.
constexpr int16_t ENTRY_MENU = 0;
constexpr int16_t ENTRY_SINGLE_FILE = 1;
constexpr int16_t ENTRY_SLIDE_SHOW = 2;
constexpr int16_t ENTRY_HANDOFF = 3;

// Longest filespec accepted (the buffers hold 50 bytes).
constexpr std::size_t MAX_FILE_SPEC = 48;

// Every argument to upper case, in place.
void upper_case_arguments(int argc, char* argv[]);

// Before the adapter check: /V, /O, /C and /L as whole arguments.
void early_pass(int argc, char* argv[]);

// Fills ViewSettings from the arguments (already upper case) and returns the
// entry mode, or a negative status. Ends the program for /? and for a file
// filespec that is too long.
int16_t parse_command_line(int argc, char* argv[]);

// The directory a filespec names, as work_dir takes it: its directory part
// (up to the last "\", else ":"), with the current drive when it has none.
std::string work_dir_of(std::string_view spec);

// A decimal number: optional sign, digits up to the first non-digit, 0
// without digits; held to the 16-bit range.
int16_t parse_number(std::string_view text);

}  // namespace kavo
