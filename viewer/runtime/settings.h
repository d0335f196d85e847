// The process-wide switches and run-time modes of the viewer. Every flag is a
// 16-bit counter: a switch given twice counts 2, any nonzero value means on.
#pragma once
#include <array>
#include <cstdint>

namespace kavo {

// Room for the longest spec a lookup makes of a 48-character argument:
// "C:" + 48 + "\" + "*.*" and the terminating zero.
constexpr std::size_t kFileSpecSize = 55;

struct ViewSettings {
    int16_t auto_resolution = 0;       // /A, menu F7: smallest mode that holds the picture
    int16_t locked_resolution = 0;     // /M, menu F7: always use the locked mode index
    int16_t beep_after_decode = 0;     // /B
    int16_t save_to_current_dir = 0;   // /D: writers put output in the current directory
    int16_t force_16_color = 0;        // /E
    int16_t show_hidden = 0;           // /H: the menu lists hidden files too
    int16_t keep_screen = 0;           // /L, /C (early pass): do not set a mode for the first picture
    int16_t screen_restored = 0;       // the hand-off record was loaded
    int16_t no_background_swap = 0;    // /P
    int16_t return_to_caller = 0;      // /R
    int16_t full_screen_handoff = 0;   // /F
    int16_t save_screen_pcx = 0;       // /S
    std::array<char, 20> save_screen_name{};  // /S name, at most 19 characters
    int16_t wait_between_images = 0;   // /W, menu F8
    int16_t left_margin = 0;           // /X, menu prompt: picture origin in pixels
    int16_t top_margin = 0;            // /Y, menu prompt
    int16_t left_margin_given = 0;     // the left margin was given (else it is computed)
    int16_t top_margin_given = 0;      // the top margin was given
    int16_t no_file_name = 0;          // /Z, menu Alt_Z
    int16_t ignore_vesa = 0;           // /V (early pass)
    int16_t check_adapter = 1;         // /O (early pass) clears it
    int16_t color256 = 0;              // 256-colour (nonzero) or 16-colour (0) lists are used
    int16_t locked_index_256 = 0;      // index 0..9 into the 256-colour list
    int16_t locked_index_16 = 0;       // index 0..9 into the 16-colour list
    int16_t hicolor_mode = 0;          // 0 automatic, 1 = 256 colours, 2 = 32K, 3 = 64K, 4 = 24-bit
    int16_t double_size = 0;           // viewing commands 1/2: twice the width
    int16_t slide_delay = 5;           // seconds between slides
    int16_t slide_show = 0;            // a slide show is running
    int16_t vga_present = 0;           // a VGA was found (or assumed)

    // Filespecs, NUL-terminated text. A spec may be typed with 48
    // characters; looking it up can make it "C:" + spec + "\*.*".
    std::array<char, kFileSpecSize> file_spec{'*', '.', '*'};  // directory part + name part
    std::array<char, 50> file_pattern{'*', '.', '*'};  // name part only
    std::array<char, 80> dir_part{};                   // directory as typed, ends in "\" or ":"
    std::array<char, 80> work_dir{};                   // drive + directory, ends in "\"
    std::array<char, kFileSpecSize> search_spec{'*', '.', '*'};  // used to look the argument up
    std::array<char, 50> program_dir{};                // directory of the program itself
};

extern ViewSettings settings;

}  // namespace kavo
