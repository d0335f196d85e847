// The file menu: up to 2000 picture files of one directory in four columns
// of twenty on the text screen, a bar cursor moved by keys and clicks,
// tagging, showing the cursor file or the tagged files in tag order, file
// information, and the display settings (colour class, resolution, lock and
// auto modes, hi-colour mode, margins, slide delay, name display).
//
// Screen rows: 0 title, 1 mode slots, 2-21 the list, 22 messages and free
// memory, 23-24 the key lines. Entry i of the page that starts at `top` sits
// at row 2 + (i - top) % 20, column 20 * ((i - top) / 20).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/runtime/settings.h"

namespace kavo {

constexpr int16_t kMaxFiles = 2000;
constexpr int16_t kPageRows = 20;
constexpr int16_t kPageEntries = 80;      // four columns of twenty
constexpr int16_t kColumnWidth = 20;
constexpr int16_t kFirstListRow = 2;
// Room for any work_dir the directory tree chooses and "*.*".
constexpr std::size_t kMenuSpecSize = 80;

// One list entry, 19 bytes of text: the name padded with blanks to 13
// bytes, the size in thousands of bytes right-aligned so that its last
// digit is byte 16, "K", and a zero byte. Shown as its first 18 bytes.
struct FileEntry {
    std::array<char, 19> text;
};
static_assert(sizeof(FileEntry) == 19 && alignof(FileEntry) == 1);

constexpr std::size_t kEntryShown = 18;
constexpr uint32_t kLargestShownK = 9999;  // four digits fit bytes 13-16

// The entry for a directory search result.
FileEntry make_entry(std::string_view name, uint32_t size);
// The entry's name: its text up to the first blank.
std::string_view entry_name(const FileEntry& entry);

struct MenuState {
    std::array<char, kMenuSpecSize> menu_spec{};  // directory (ending in "\") and pattern
    // The sorted entries live in the far block work_areas.far_block_segment.
    int16_t count = 0;
    int16_t last = 0;             // count - 1, 0 when empty
    int16_t cursor = 0;
    int16_t drawn_cursor = 0;     // where the bar is drawn
    int16_t bar_shown = 0;
    int16_t page_top = 0;         // a multiple of 20
    int16_t page_bottom = 0;      // top + 79, at most last
    // Tags in the order they were given. Sized for the whole list, so that
    // Alt+T and any number of single tags always fit.
    std::array<int16_t, kMaxFiles> tags{};
    int16_t tag_count = 0;
    std::array<uint8_t, kMaxFiles> tagged{};  // 1 where an entry is in `tags`
    // Flags.
    int16_t list_changed = 0;     // read the directory again
    int16_t redraw = 0;           // draw the whole screen again
    int16_t refresh_memory = 0;   // blank the message line and show the free memory
    int16_t reset_cursor = 0;     // cursor and page to the top when the list is rebuilt
    int16_t parked = 0;           // the mouse was put at the top right cell
    int16_t work_buffer_held = 0; // the readers' 4096-byte work buffer is reserved
};

extern MenuState menu_state;

// Runs the menu on settings.file_spec until the user leaves: 0, -5 when the
// directory tree had no memory, or -3 when writing a slide file failed.
int16_t file_menu();

// One directory search for `spec`, appending entries to `dest` from
// `count` on; stops when the list is full. Returns the new count.
int16_t list_files(const char* spec, std::span<FileEntry> dest, int16_t count);

// Reads the directory (menu_spec) into the far list: the 23 picture
// extensions for a ".*" pattern, sorted by the whole entry text.
void build_list();
// Frees the far list and the readers' work buffer (leaving the menu).
void release_list();

// The entry at `index` of the far list.
const FileEntry& entry_at(int16_t index);
// work_dir + the entry's name.
std::string entry_path(int16_t index);

void tag_entry(int16_t index);
void untag_entry(int16_t index, int16_t position);
// Tags an untagged entry, untags a tagged one, and draws it again.
void toggle_tag(int16_t index);
void clear_tags();

// Draws the whole menu screen for the page top..bottom, without the bar.
void draw_menu(int16_t top, int16_t bottom);

// The directory tree's screen, for move_cursor and toggle_bar in their tree
// form (tree = 1, menu = 0): its page drawing and the display line of an
// entry. Set by the tree; unused by the menu.
struct TreeScreen {
    void (*draw)(int16_t top, int16_t bottom) = nullptr;
    std::string_view (*line)(int16_t index) = nullptr;
};
extern TreeScreen tree_screen;

// Moves the cursor by delta (clamped to the list), turning the page when
// the new entry is off it, and moves the bar.
void move_cursor(int16_t delta, int16_t tree);

// Draws the entry at `index` again with its cell attribute XOR 0x77.
void toggle_bar(int16_t index, int16_t top, int16_t menu_form);

// Screen position of entry `index` on the page starting at `top`.
struct Cell {
    int16_t row;
    int16_t col;
};
Cell entry_cell(int16_t index, int16_t top);

}  // namespace kavo
