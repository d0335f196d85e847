// The screen kept between runs, as a real PC keeps its screen when a program
// ends: a run that ends in a graphics mode leaves its display state (mode,
// registers, DAC, display memory, bank windows) in a per-user file, and the
// next run starts from it. A run that ends in text mode removes the file, so
// the next one starts in text mode as well; so does a state of another board
// or a damaged one.
//
// The file is $XDG_STATE_HOME/NAME/screen.state, else
// ~/.local/state/NAME/screen.state (NAME: the program's name).
#pragma once
#include <filesystem>
#include <string>

namespace host {

// Where the state is kept; empty when neither XDG_STATE_HOME (absolute) nor
// HOME is set.
std::filesystem::path screen_state_path(const std::string& program_name);

// After boot: the display as the last run left it, when the file holds a
// state of this board. False (the display as booted) otherwise.
bool restore_screen(const std::filesystem::path& file);

// At the end of a run that the program ended itself: keeps the display when
// it is in a graphics mode, else removes the file. The file is replaced
// whole or not at all. False with a message when it cannot be written.
bool keep_screen(const std::filesystem::path& file, std::string& error);

// Removes the kept state (a run that did not end by itself leaves nothing).
void forget_screen(const std::filesystem::path& file);

}  // namespace host
