// Text-screen operations that menus, prompts and messages are built from.
// The text screen is 80 columns by 25 rows, rows and columns from 0; colours
// are PC text attribute bytes (background in bits 4-6, foreground in 0-3).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace kavo {

constexpr int16_t kTextColumns = 80;
constexpr int16_t kTextRows = 25;
constexpr int16_t kMessageRow = 22;
constexpr uint8_t kBarXor = 0x77;  // cursor bar: cell attribute XOR this

// Colours derived from ModeStructures.text_attribute: B = its background.
uint8_t text_attribute();                 // the menus' own colour
uint8_t message_attribute();              // B + 12: messages and prompts
uint8_t tagged_attribute();               // B + 13: tagged entries
uint8_t current_slot_attribute();         // B + 14: the current mode slot and drive
uint8_t slot_attribute();                 // B + 9: other mode slots and drives

// Stores text with `attribute` into text memory at (row, col) onward. No
// cursor move; text running past the last cell of the screen is cut there.
void put_text(int16_t row, int16_t col, uint8_t attribute, std::string_view text);

// Cursor to (0, 0), then 2000 blanks in `attribute` through the video BIOS.
void clear_text_screen(uint8_t attribute);

void set_cursor(int16_t row, int16_t col);
struct CursorPos {
    int16_t row = 0;
    int16_t col = 0;
};
CursorPos get_cursor();
// Nonzero hides the cursor (bit 5 of the cursor start line), zero shows it.
void hide_cursor(int16_t flag);
// Writes ch `count` times at the cursor in `colour`; the cursor stays.
void repeat_char(char ch, uint8_t colour, int16_t count);

// Concatenates `parts` (at most 79 characters) and writes them to the console
// followed by carriage return and line feed.
void print_line(std::initializer_list<std::string_view> parts);

// One line on the console (DOS character output), ended by CR LF.
void console_line(std::string_view text);

// Text at (row, col): on the text screen put_text; with a picture on the
// screen the built-in font at x = 8 * col, y = row * font height, on a
// background of index 0.
void draw_text(int16_t row, int16_t col, uint8_t colour, std::string_view text);

// The message row of the menu (row 22, B + 12), or the console when no menu
// is showing.
void menu_message(std::string_view text);

// Draws `text` at column 0 of the prompt base row + row_offset and reads an
// answer into buffer (line_input). 0, or -1 when the user pressed Escape.
int16_t prompt_line(std::string_view text, int16_t row_offset, std::span<char> buffer,
                    int16_t max_length);

// Reads a line with the plain keyboard read (no mouse), echoing at the cursor.
// Enter: buffer terminated, returns 0. Escape: returns 27 at once, buffer not
// terminated (void). At most max_length characters, and never more than
// the buffer holds with its terminator.
int16_t line_input(std::span<char> buffer, uint8_t colour, int16_t max_length);

}  // namespace kavo
