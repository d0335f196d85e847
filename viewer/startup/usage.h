// The usage screen.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace kavo {

constexpr std::string_view VERSION_TEXT = "6.1";

// The lines that describe the command line.
std::span<const std::string_view> command_line_usage();

// Text mode, the banner on row 0 and `lines` from row 2, in the help colours.
// With end_after the program ends; otherwise "Press any key to return" is
// shown and the call returns (the caller reads the key).
void show_usage(std::span<const std::string_view> lines, int16_t end_after);

}  // namespace kavo
