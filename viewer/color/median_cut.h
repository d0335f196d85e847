// Median-cut colour reduction over a 32 x 32 x 32 colour space.
//
// Colours are compared at 15-bit precision (the top five bits of each 8-bit
// component). The colour table is 32768 bytes in a DOS memory block of its
// own, indexed by the 15-bit colour (r << 10 | g << 5 | b): first the
// histogram (nonzero = the colour occurs), then, in picture use, the inverse
// colour table (the palette index of every colour).
//
// Boxes are cut until there are as many as colours wanted (or as distinct
// colours occur); the box to cut is the one holding the most distinct
// colours, cut across its longest side at the middle. The palette is the
// boxes' centres, sorted by red, then green, then blue.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "viewer/display/color_map.h"

namespace kavo {

constexpr uint16_t kColorTableBytes = 32768;
constexpr uint16_t kColorTableParagraphs = 2048;

// One box, 12 bytes. Bounds in 8-bit scale (5-bit value x 8).
struct ColorBox {
    std::array<uint8_t, 3> low;    // lowest red, green, blue
    std::array<uint8_t, 3> high;   // highest red, green, blue
    std::array<uint8_t, 3> color;  // (low + high) / 2 of each component
    uint8_t axis;                  // to cut next: 0 red, 1 green, 2 blue
    uint16_t count;                // distinct colours inside
};
static_assert(sizeof(ColorBox) == 12);

// The inverse colour table that picture use leaves behind.
struct QuantizerState {
    uint16_t table_segment = 0;  // 0 = none
};
extern QuantizerState quantizer;

// Where picture use takes the picture: `height` rows of `width` pixels;
// `fetch` puts the next row, as 15-bit words, into `row` and returns its
// length in bytes (negative when a read of the file delivered nothing). The
// true-colour row source is one.
struct PictureRows {
    int16_t (*fetch)() = nullptr;
    std::span<const uint8_t> row;
    uint16_t width = 0, height = 0;
};

// Reduces a set of colours to at most `wanted` palette entries, written to
// palette_state.screen_palette; image_header.color_count becomes `wanted`.
//  - picture given: the colours are every pixel of the picture. The colour
//    table stays as the inverse
//    colour table (inverse_table(); the caller gives it back with
//    release_inverse_table()).
//  - no picture: the colours are the first list_count entries of `list`;
//    surface.translate_table[i] becomes the palette index of list colour i.
// Returns the number of entries made; 0 when there was no memory for the
// colour table (nothing else changes), -5 when there was none for the boxes,
// -3 when a picture row could not be had (no table is left).
int16_t median_cut(uint16_t list_count, uint16_t wanted, std::span<const Rgb> list,
                   const PictureRows* picture);

// The inverse colour table (empty when there is none).
std::span<const uint8_t> inverse_table();
void release_inverse_table();

}  // namespace kavo
