// Board profiles: what kind of display board the virtual PC carries.
// A profile is pure data; the adapter model, the video BIOS and the ROM
// image read it. The active profile is chosen by name (--board NAME).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/core/regs.h"
#include "pc/video/register_bits.h"

namespace pc {

// Chip-set kinds the board model knows. Each has one descriptor in
// pc/video/chips/ (bank decoding, extended registers, display start high
// bits, BIOS extensions, ROM signature).
enum class ChipKind : uint8_t {
    Generic,     // plain VGA (or EGA), no extended registers
    Tseng4000,   // Tseng ET-4000
    Tseng3000,   // Tseng ET-3000
    AtiOld,      // ATI 18800 (VGA Wonder, ROM revision 1)
    AtiNew,      // ATI 28800 (ROM revision 1 as well)
    Everex,      // Everex board with its BIOS bank routine
    QVision,     // Compaq QVision
    Video7,      // Video Seven V7VGA (Headland registers plus the V7 BIOS)
    Headland,    // Headland HT208 without the V7 BIOS extension
    ChipsTech,   // Chips & Technologies 82C452
    Trident88br, // Trident TVGA 8800 BR
    Trident88cs, // Trident TVGA 8800 CS
    Trident89,   // Trident TVGA 8900
    Zymos,       // ZyMOS Poach 51
    Paradise,    // Paradise PVGA1A
    Wd90c,       // Western Digital WD90C00/10/11
    AheadA,      // Ahead V5000 A
    AheadB,      // Ahead V5000 B
    Oak,         // OAK OTI-067
    Genoa,       // Genoa GVGA
    S3,          // S3 86C911
    Ncr,         // NCR 77C22
    Hgs,         // Hercules Graphics Station (VGA plus a TMS34010 host interface)
    Realtek,     // Realtek RTG3106
    Primus,      // Primus P2000
    Acumos,      // Acumos AVGA2
};



// Pixel layout of a mode's display memory.
enum class Layout : uint8_t {
    Text,     // 80x25 cells of character and attribute bytes
    Planar4,  // 16 colours, four planes, one bit per pixel per plane
    Packed4,  // 16 colours, two pixels a byte, high nibble on the left
    Bits8,    // 256 colours, one byte a pixel
    Bits15,   // 5-5-5 words, little-endian
    Bits16,   // 5-6-5 words, little-endian
    Bits24,   // three bytes a pixel
    Bits32,   // four bytes a pixel, the fourth unused
};

// One display mode as the BIOS sets it.
struct ModeSpec {
    uint16_t bios = 0;    // BIOS mode number for AH=00h (0 = none)
    uint16_t vesa = 0;    // VESA mode number for 4F02h (0 = none)
    uint16_t width = 0, height = 0;
    Layout layout = Layout::Text;
    uint16_t pitch = 0;   // bytes per scan line (per plane when planar)
    uint8_t red_pos = 16; // direct colour: bit position of red (blue at 0 when 16)
    uint8_t ext = 0;      // mode number of the chip's own mode-set call (0 = none)
    bool low_nibble_left = false;  // packed 16 colours: the left pixel is the low nibble
};

struct BoardProfile {
    std::string_view name{};         // --board NAME
    std::string_view description{};  // one line for --help
    ChipKind chip = ChipKind::Generic;
    uint32_t memory_kb = 256;      // display memory
    bool vga = true;               // false: an EGA (no DAC, no modes 12h/13h)
    uint16_t vesa_version = 0;     // BCD-ish VBE version (0x0102, 0x0200); 0 = no VESA BIOS
    uint8_t window_granularity_kb = 64;  // VESA window granularity
    uint8_t window_a_attributes = 0;     // VESA window A attributes (bit 0 present, 1 readable, 2 writable)
    uint8_t window_b_attributes = 0;     // VESA window B attributes
    bool adapter_8514 = false;     // an 8514/A adapter interface is present
    std::span<const ModeSpec> extended_modes{};  // extended modes (AH=00h, or the chip's own call)
    std::span<const ModeSpec> vesa_modes{};      // modes offered through 4F00h/4F02h
    std::string_view oem_string{};   // VESA OEM string
    std::string_view rom_id{};       // identification text in the ROM image
    // Register values set by the board rather than the chip (memory size
    // straps), applied over the chip's power-on and mode-set values.
    std::span<const RegisterBits> straps{};
    uint16_t model_number = 0;     // board number the chip's BIOS reports (Everex)
    // Video BIOS functions of an odd BIOS (boards made by tests), asked
    // before the chip's and the standard ones; false = not handled.
    bool (*bios_call)(Regs& r) = nullptr;
};

std::span<const BoardProfile* const> board_profiles();
const BoardProfile* find_board(std::string_view name);  // nullptr: unknown

// An extra profile that find_board() and select_board() know by its name
// (not listed by board_profiles()): boards with an odd BIOS for tests. The
// profile must outlive its use.
void add_board_profile(const BoardProfile& profile);

// The active board. select_board() makes the named profile active (returns
// false for an unknown name and leaves the active one unchanged); the board
// is brought up by boot_video() (pc/machine.h), which calls it.
const BoardProfile& board();
std::string_view board_name();
bool select_board(std::string_view name);

}  // namespace pc
