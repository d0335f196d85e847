// Palette setup and colour mapping: the picture's palette becomes the screen
// palette and the colour translation table that put_line applies; later
// images of a file are merged into the palette already shown.
//
// EGA colour values: bits 5..0 = r g b R G B, lower case one third of full
// intensity, upper case two thirds.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "viewer/display/color_map.h"

namespace kavo {

struct PaletteState {
    ColorMap screen_palette{};    // work palette that build_palette assembles
    ColorMap current_palette{};   // the palette in effect on the screen
    ColorMap saved_palette{};     // restore point taken by prepare_display
    std::array<uint8_t, 256> saved_translate{};  // translate_table after build_palette
    std::array<uint8_t, 17> ega_registers{};     // 16 palette registers and the overscan
    std::array<uint8_t, 17> saved_registers{};   // ega_registers at the same restore point
    int16_t grey_pixels = 0;      // the pixels on the screen were turned into grey slots
    uint16_t colors_in_use = 0;   // entries of current_palette in use
    int16_t default_palette = 0;  // the last palette was invented, not read
    uint16_t contrast_color = 0;  // entry most different from entry 0
    uint8_t text_fg = 0;          // brightest entry, for text on pictures
    uint8_t text_bg = 0;          // darkest entry
    int16_t register_palette = 0; // the last load_palette used the EGA registers
    uint8_t gif_background = 0;   // the GIF screen's background index (set by the GIF reader)
};

extern PaletteState palette_state;

// Reduces the colours of a palette to at most `wanted` entries of
// palette_state.screen_palette, surface.translate_table mapping every colour
// to its entry; the entries made (0 or less: none). The colour layer's
// median cut, connected at start-up (connect_viewer_layers); without it the
// standard EGA palette stands in.
using PaletteReducer = int16_t (*)(std::span<const Rgb> colors, uint16_t wanted);
extern PaletteReducer palette_reducer;

// Palette sources (ImageHeader.palette_source).
constexpr int16_t kPaletteNone = 0;
constexpr int16_t kPaletteFile = 1;
constexpr int16_t kPaletteMerge = 2;

constexpr uint16_t kNotClose = 0x8000;  // find_color: best distance 300 or more

// Standard EGA register values: 0..7 and 0x38..0x3F.
std::array<uint8_t, 16> standard_ega_registers();

uint8_t rgb_to_ega(Rgb color);
Rgb ega_to_rgb(uint8_t value);

// Builds the screen palette and translate_table from the picture's palette
// (first image) or merges a later image's palette into current_palette.
// `file_palette` receives the built palette. Returns the colours in use.
uint16_t build_palette(ColorMap& file_palette, uint16_t count, int16_t source);

// A palette made after the mode was set (the quantizer's, for a true-colour
// picture): its colours become the first entries of current_palette, the
// text and contrast colours are chosen from them, and in modes that take
// their colours from the EGA registers the registers follow.
void adopt_palette(std::span<const Rgb> colors);

// Puts current_palette (or the EGA registers) into the adapter.
void load_palette();

// For each colour of src, the index of the nearest colour of dst goes to out.
void nearest_color_map(std::span<const Rgb> src, std::span<const Rgb> dst,
                       std::span<uint8_t> out);

// Index of the nearest entry of `palette`; kNotClose set when its distance is
// 300 or more (or no entry was below 49152).
uint16_t find_color(Rgb color, std::span<const Rgb> palette);

// Exchanges entries a and b of a palette, the EGA registers a and b in
// register modes, and the translate_table entries that point at them.
void swap_colors(ColorMap& palette, uint8_t a, uint8_t b);

}  // namespace kavo
