// Ctrl-C in the terminal: the signal only sets a flag; the host turns it
// into a break (pc::raise_break) on the program's own stack.
#pragma once

namespace host {

void install_break_signal();
void remove_break_signal();
// True once for every Ctrl-C since the last call.
bool take_break_request();

}  // namespace host
