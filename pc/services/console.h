// DOS console output of the virtual PC: characters go to the host's standard
// output; the bell character beeps through the host and is counted.
#pragma once
#include <string_view>

namespace pc {

void console_out(char c);
void console_write(std::string_view text);
int bell_count();

// ---- Host side ----
void reset_console();
void console_flush();

}  // namespace pc
