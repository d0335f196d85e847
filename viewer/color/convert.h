// Pixel rows between the pixel kinds, in place in the row buffer.
//
// Kinds (the same numbers as the screen mode kinds):
//   0  index into a 16-colour palette, one byte
//   1  index into a 256-colour palette, one byte
//   2  15-bit word, little-endian: red bits 10-14, green 5-9, blue 0-4
//   3  16-bit word, little-endian: red bits 11-15, green 5-10, blue 0-4
//   4  three bytes, red green blue (order flag 1) or blue green red (flag 0)
//   5  as kind 4, then one byte written as 0 and ignored when read
//
// Index kinds take their colours from palette_state.current_palette. Direct
// colour into kind 1 gives an index into the 6x6x6 colour cube that the
// palette setup loads for direct-colour pictures (entry 36r + 6g + b).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "viewer/display/color_map.h"

namespace kavo {

constexpr uint16_t KIND_16 = 0;
constexpr uint16_t KIND_256 = 1;
constexpr uint16_t KIND_15BIT = 2;
constexpr uint16_t KIND_16BIT = 3;
constexpr uint16_t KIND_24BIT = 4;
constexpr uint16_t KIND_32BIT = 5;
constexpr uint16_t KIND_COUNT = 6;

// Order flags of kinds 4 and 5.
constexpr uint16_t ORDER_BGR = 0;
constexpr uint16_t ORDER_RGB = 1;

// Bytes a pixel of `kind` takes (0 for kinds outside 0 to 5).
constexpr uint16_t kind_bytes(uint16_t kind) {
    constexpr std::array<uint16_t, KIND_COUNT> bytes{1, 1, 2, 2, 3, 4};
    return kind < KIND_COUNT ? bytes[kind] : 0;
}

// The 15-bit word of a colour: each component keeps its top five bits.
constexpr uint16_t to_15bit(Rgb c) {
    return static_cast<uint16_t>((c.red & 0xF8) << 7 | (c.green & 0xF8) << 2 | c.blue >> 3);
}

// Cube index of a colour: c(R) * 36 + c(G) * 6 + c(B), c(v) = min(v, 251) / 42.
uint8_t cube_index(uint8_t red, uint8_t green, uint8_t blue);

// Converts n pixels of kind `from` in `row` to kind `to` (only the low byte of
// each kind counts) and returns the converted row's length in bytes: n for
// kinds 0 and 1, 2n for 2 and 3, 3n for 4, 4n for 5. Rows that grow are worked
// from the last pixel back. Pixels that would not fit the buffer in the larger
// of the two kinds are left out. Kinds outside 0 to 5: nothing changes, 1.
uint16_t convert_row(std::span<uint8_t> row, uint16_t to, uint16_t from, uint16_t n,
                     uint16_t in_order, uint16_t out_order);

// Exchanges byte 0 and byte 2 of each of n pixels, `stride` bytes apart.
void swap_red_blue(std::span<uint8_t> row, uint16_t stride, uint16_t n);

}  // namespace kavo
