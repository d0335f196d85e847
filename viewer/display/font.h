// Fonts for text drawn in graphics modes: the built-in 8x16 font (code page
// 437 glyphs, glyph 255 the mouse pointer arrow) and the "current font" that
// the mode set chooses, either that one or the video BIOS's graphics font.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

constexpr std::size_t kBuiltinFontHeight = 16;
constexpr std::size_t kMaxFontHeight = 32;  // a BIOS font taller than this is cut

// 256 glyphs of 16 rows, one byte per row, bit 7 leftmost.
const std::array<uint8_t, 256 * kBuiltinFontHeight>& builtin_font();

struct TextFont {
    std::array<uint8_t, 256 * kMaxFontHeight> glyphs{};  // 256 glyphs of char_height rows
    uint16_t char_height = 16;                           // F: rows per glyph
    int16_t from_bios = 0;                               // glyphs came from the BIOS font
};

extern TextFont current_font;

// Row r of the glyph of character c in the current font.
uint8_t font_row(uint8_t c, uint16_t r);

// The built-in font with character height 16 becomes current.
void use_builtin_font();

// The BIOS graphics font becomes current: the character height from the
// BIOS data area (byte at 0040:0085), the glyphs from the far pointer in
// interrupt vector 43h. A height of 0 or above kMaxFontHeight is clamped.
void use_bios_font();

}  // namespace kavo
