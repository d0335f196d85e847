// The slide file language: a plain-text list of pictures, each shown for a
// delay in seconds, optionally in a given display mode and with palette
// animation, read into a list of fixed 18-byte entries.
//
//   ; comment                  D 5        delay for the lines below (default 5)
//   P C:\PICS                  the picture directory (the last one counts)
//   CAT                        CAT.GIF, mode by the settings
//   DOG.PCX 2 A5               256-colour list entry 1, animation speed 5
//   QUIT                       the show ends here
//
// Lines end at CR, LF or both; letters are taken in upper case; leading
// blanks are skipped. Numbers are decimal, or hexadecimal after "0X", and
// A to F count as the digits 10 to 15 in both.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

// One picture of the list. `mode`: 0 by the settings, 1 to 10 256-colour list
// entry mode - 1, 11 to 20 16-colour list entry mode - 11 (show_file's
// mode_number). `animation`: 0 none, else the palette animation speed.
struct SlideEntry {
    std::array<char, 14> name{};  // zero-terminated, at most 12 characters
    int8_t mode = 0;
    uint8_t animation = 0;
    int16_t delay = 0;            // seconds; negative: no waiting
};
static_assert(sizeof(SlideEntry) == 18);

constexpr std::size_t SLIDE_LIST_LENGTH = 100;   // entries of a list (3400 bytes reserved)
constexpr std::size_t SLIDE_TEXT_SIZE = 3400;    // bytes of a slide file that are read
constexpr std::size_t SLIDE_NAME_LENGTH = 12;    // longest picture name (8.3)
constexpr std::size_t SLIDE_DIR_SIZE = 80;       // the picture directory with its "\" and zero
constexpr int16_t SLIDE_DEFAULT_DELAY = 5;
constexpr int16_t SLIDE_NO_WAIT = -2;            // a delay that does not begin with a digit
constexpr uint8_t SLIDE_DEFAULT_SPEED = 8;       // 'A' without a number

// How reading the text ended.
enum class SlideParse : int16_t {
    Ok,
    BadDelay,     // "D" with a character that is no part of a number: "Bad delay spec"
    PathTooLong,  // a "P" directory longer than SLIDE_DIR_SIZE - 1 with its "\"
};

struct SlideList {
    std::array<SlideEntry, SLIDE_LIST_LENGTH> entries{};
    uint16_t count = 0;
    std::array<char, SLIDE_DIR_SIZE> picture_dir{};  // the last "P" directory, ends in "\"
    bool dir_given = false;                          // a "P" line was read
};

// Reads the lines of a slide file (its first SLIDE_TEXT_SIZE bytes; a 0x1A
// byte ends the text as the end of file does). Picture lines whose name is
// empty or longer than SLIDE_NAME_LENGTH are skipped; an option that is
// neither a number nor 'A' is skipped a character at a time. At most
// SLIDE_LIST_LENGTH picture and QUIT lines are taken; the rest is not read.
SlideParse parse_slide_text(std::span<const uint8_t> text, SlideList& list);

// The entry is the "QUIT" mark that ends the show.
bool is_quit_entry(const SlideEntry& entry);

}  // namespace kavo
