// The display mode table and mode selection.
//
// The viewer knows no modes of its own: it carries the 871-byte
// ModeStructures block (marker, board and chip-set names, banks, three lists
// of ten 26-byte ModeEntry records, text attribute) as initialised data in
// the program file. The configurator finds the block by its marker and
// rewrites it in place; a VESA BIOS may rebuild it at start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "viewer/display/surface.h"

namespace kavo {

// One display mode, 26 bytes little-endian (the natural layout on the host).
struct ModeEntry {
    uint8_t kind;             // 0: 0 = 16 colours, 1 = 256, 2 = 15-bit, 3 = 16-bit, 4 = 24, 5 = 32
    uint8_t dac_palette;      // 1: colours through the DAC (1) or the EGA registers (0)
    uint16_t reg_ax;          // 2: set-mode AX; 0x4F02 for VESA; 8514 for the 8514/A
    uint16_t reg_bx;          // 4
    uint16_t reg_cx;          // 6
    uint16_t reg_dx;          // 8
    uint16_t width;           // 10: pixels; 0 marks an unused entry
    uint16_t height;          // 12
    uint16_t colors;          // 14: 16 or 256; component order 123/321 for 24/32 bits
    uint16_t bytes_per_line;  // 16: per plane in planar modes
    uint16_t lines;           // 18: scan lines in display memory; 0 = compute
    uint8_t granularity_kb;   // 20: bank window granularity
    uint8_t planes;           // 21: 4 planar, 1 otherwise
    uint8_t banks;            // 22: 64 KB banks usable; 0 = board_banks
    uint8_t window_a;         // 23: VESA window A present
    uint8_t window_b;         // 24: VESA window B present
    uint8_t vesa_extended;    // 25: built from VESA mode information with resolution data
};
static_assert(sizeof(ModeEntry) == 26);

constexpr std::size_t kModeListLength = 10;
using ModeList = std::array<ModeEntry, kModeListLength>;

constexpr std::size_t kModeStructuresSize = 871;  // bytes of the block in the program file
constexpr std::size_t kModeMarkerSize = 16;       // marker text and its NUL

// The configurable block. The struct has one byte of tail padding (872
// bytes); the block proper is its first kModeStructuresSize bytes.
struct ModeStructures {
    std::array<char, kModeMarkerSize> marker;  // 0
    std::array<char, 50> board_name;           // 16
    std::array<char, 20> chipset_name;         // 66: upper case, a chip-set table name
    uint16_t board_banks;                      // 86: 64 KB banks of display memory
    ModeList list_256;                         // 88
    ModeList list_16;                          // 348
    ModeList list_hi;                          // 608
    uint8_t configurator_reserved;             // 868
    uint8_t text_attribute;                    // 869: low nibble foreground, high background
    uint8_t reserved;                          // 870
};

// The block that the program carries. Always reached through this accessor,
// which the compiler cannot see through, so that the bytes in the program
// file (as rewritten by the configurator) are what the program uses.
ModeStructures& mode_structures();

// The block as the program file holds it (kModeStructuresSize bytes).
std::span<const uint8_t, kModeStructuresSize> mode_structures_bytes();

// Which list an entry belongs to.
enum class ModeListId : int16_t { List256 = 0, List16 = 1, ListHi = 2 };

// Selection state of this part; the switches (color256, auto_resolution,
// locked_resolution, locked_index_256/16, vga_present) live in ViewSettings
// and banking_enabled in SurfaceState.
struct ModeSelection {
    uint16_t max_height_256 = 0;   // largest height in the 256-colour list
    uint16_t max_width_256 = 0;    // width of that entry
    uint16_t max_height_16 = 0;
    uint16_t max_width_16 = 0;
    int16_t tall_16 = 0;             // the 16-colour list has a mode taller than 350 lines
    int16_t hicolor_available = 0;   // the first hi-colour entry is in use
    int16_t temporary_16_color = 0;  // automatic resolution fell back to 16 colours
    ModeEntry* current_entry = nullptr;  // the entry in use (for stepping)
    int16_t chipset_index = 0;       // position of chipset_name in the chip-set table
    int16_t graphics_on = 0;         // the last mode set was a graphics mode
};

extern ModeSelection mode_selection;

// Start-up: maxima, banking_enabled, tall_16, default locked indices, and
// color256 switched on when a VGA is present and the resolution is not locked.
void scan_mode_lists();

// The entry for the picture whose size is in image_header: slide mode numbers
// 1..10 (256 colours, VGA only) and 11..20 (16 colours), then automatic,
// locked and normal resolution. Never null. The caller makes it current_entry
// when it is to be used for stepping.
ModeEntry* choose_mode(int16_t mode_number);

// Uses 16 colours for this picture only (an automatic resolution that
// found no 256-colour mode tall enough, a reader of planar pictures):
// show_file puts 256 colours back for the next one.
void start_temporary_16_color();
// Ends a 16-colour fallback of automatic resolution: 256 colours again.
void end_temporary_16_color();

// What load_mode makes of an entry for a picture of width x height, in
// 256-colour or hi-colour use (color256) or not: the ScreenMode fields that
// come from the entry (margins, odd_banks_high and order_321 stay 0), and
// the surface's packed16 and banks_needed. Changes nothing.
struct ModeLayout {
    ScreenMode mode;
    int16_t packed16 = 0;
    int16_t banks_needed = 0;
};
ModeLayout mode_layout(const ModeEntry& entry, uint16_t width, uint16_t height, bool color256);

// Fills screen_mode and the surface globals from an entry and the picture size.
void load_mode(const ModeEntry& entry);

// The mouse's ranges become the screen of screen_mode (when a mouse is
// present and the 8514/A is not in use).
void set_mouse_ranges();

constexpr uint16_t kAdapter8514 = 8514;  // reg_ax value that selects the 8514/A

// Whether the display is in the mode that a set-mode call with ax and bx
// makes, as the BIOS tells (VESA 4F03h, else INT 10h 0Fh). A call of
// another form counts when the display is in a graphics mode; the 8514/A
// never does (its adapter is closed between runs).
bool display_in_mode(uint16_t ax, uint16_t bx);

// Sets the display mode (closing the 8514/A adapter when it is open): 0, or
// -8 when AX = 8514 asks for the adapter and its interface is missing or
// cannot open it, -7 when the board does not have the mode (the BIOS still
// reports the mode before).
int16_t set_video_mode(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

// The next larger (+1) or smaller (-1) used entry of current_entry's list,
// which becomes current; nullptr (and nothing changes) off either end. The
// caller loads the entry and decodes the picture again.
ModeEntry* step_mode(int16_t direction);

// The list and index of an entry of the block (false for other addresses).
bool locate_entry(const ModeEntry* entry, ModeListId& list, int16_t& index);

}  // namespace kavo
