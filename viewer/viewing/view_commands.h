// The viewing command loop: while a picture is on the screen, one-key
// commands save it in other formats, change or animate its palette,
// redisplay it at another size or resolution, pan a tall picture, overlay a
// second picture, show the file name, delete the file and show the command
// screen. Enter, Escape,
// Alt+Enter and a left click end the loop.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavo {

// Loop results besides the last command's result and show_file's negative
// codes.
constexpr int16_t VIEW_SLIDE_SHOW = 2;         // a slide show runs: no command loop
constexpr int16_t VIEW_ANIMATION_ENDED = 10;   // a palette animation ended with Escape
constexpr int16_t VIEW_NEXT = 13;              // Enter or a left click with no command run
constexpr int16_t VIEW_ESCAPE = 27;
constexpr int16_t VIEW_PREVIOUS = 28;          // Alt+Enter: the previous tagged picture

constexpr std::size_t kCurrentFileNameSize = 50;
constexpr std::size_t kStemSize = 80;          // output stem with its terminating zero

// The file on the screen (with its path, cut to 49 characters), shown by Alt+F.
extern std::array<char, kCurrentFileNameSize> current_file_name;

// Kept for the file menu: files the loop deleted, and the menu's file count,
// which a deletion lowers by one.
extern int16_t deleted_file_count;
extern int16_t menu_file_count;

// Runs the loop on the picture of `file_name` that is on the screen,
// `picture_width` pixels wide. Returns 2 at once in a slide show; otherwise
// the result of the last command for Enter or a left click (13 when there
// was none), 27 for Escape, 28 for Alt+Enter, 10 when a palette animation
// ended with Escape, or show_file's negative code when a redisplay or an
// overlay failed.
int16_t view_commands(const char* file_name, uint16_t picture_width);

// ---- Parts of the loop, open for tests ----

// The name the writers receive: `file_name` without its extension (the text
// after the last "." of the name part, when it is at most 3 characters);
// with `current_dir` also without its drive and directory.
void build_output_stem(std::string_view file_name, bool current_dir, std::span<char, kStemSize> stem);

// The CRT start address (in CRTC units) that shows picture row `pan` at the
// top of the screen in the current mode.
uint32_t display_start_for(uint16_t pan);

// The largest pan offset for the picture on the screen: the rows of the
// picture (as far as display memory holds them) below the screen's bottom.
uint16_t maximum_pan();

// The command screen, title first.
constexpr std::size_t kCommandLines = 26;
extern const std::array<std::string_view, kCommandLines> command_lines;

// Whether line i of the command screen is drawn in the current mode.
bool command_line_shown(std::size_t i);

}  // namespace kavo
