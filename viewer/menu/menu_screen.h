// Drawing for the file menu (see file_menu.h for the screen layout).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/display/modes.h"

namespace kavo {

// The pattern part of a filespec: the text after the last "\" or ":".
std::string_view spec_pattern(std::string_view spec);

// The mode list and the locked index of the current colour class.
ModeList& current_class_list();
int16_t& current_locked_index();

bool on_page(int16_t index, int16_t top);

// Draws one entry of the current page again in its tag colour (with the
// bar when it carries it).
void draw_entry(int16_t index);

// Message line (row 22): blank its first `columns` cells; show a message
// over a blank line; blank it and show "Memory=" with the free memory.
void blank_message(int16_t columns);
void show_message(std::string_view text);
void show_memory();

// A message that must outlive the redraw its command causes: shown now,
// shown again by show_kept_message after the menu is drawn anew, and
// forgotten by forget_kept_message (the next command that draws nothing).
void keep_message(std::string_view text);
void show_kept_message();
void forget_kept_message();

// Text in upper case (ASCII letters only, as DOS folds names).
std::string upper_text(std::string_view text);

// Puts the bar on the cursor entry after a full redraw.
void show_bar();

// The help screen (usage screen with the menu's lines) and the screen of
// all modes in effect; the caller sets help_shown and reads the key.
void show_help_screen();
void show_mode_screen();

// The comment text, 24 lines a page, each page waiting for a key.
void show_comment_pages(std::string_view text);

}  // namespace kavo
