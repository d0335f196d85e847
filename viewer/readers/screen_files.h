// What the readers of screen files (Pictor, ColoRIX, EGA Paint, BIF) share:
// raw rows of a byte a pixel, palettes of EGA register values or 6-bit
// levels, and plane rows written straight into the planes of a 16-colour
// planar screen, or added into the picture buffer of a preload, one byte a
// pixel. A plane row holds one bit a pixel, the leftmost pixel in the most
// significant bit.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/readers/decode_context.h"

namespace kavo {

// Tells what a poll result does to a decode: a key is kept in `result`;
// true when it ends the decode (Esc).
bool poll_stops(int16_t key, int16_t& result);

// Rows of `width` bytes a pixel read straight on from the buffered input,
// picture rows first, first + step, ... below `end`, each put in its place
// (what the line buffer does not hold is passed over). The last key a poll
// gave (27: stopped), or FILE_ERROR when the file ends inside a row (the
// rows drawn stay).
int16_t raw_rows(DecodeContext& ctx, uint32_t width, uint32_t first, uint32_t end, uint32_t step = 1);

// EGA palette register values (6-bit rgbRGB) become the EGA register copy
// (registers the values leave out get the standard colours) and the first
// 16 entries of image_header.file_palette.
void use_ega_palette(std::span<const uint8_t> values);

// Reads `size` bytes of red, green, blue levels 0-63 from the file into
// image_header.file_palette, each times 4 (the other entries black).
// FILE_ERROR when the file ends first, or size exceeds the palette.
int16_t read_six_bit_palette(DecodeContext& ctx, std::size_t size);

// Selects the display planes that CPU writes reach (the sequencer's map
// mask): 1 << plane for one plane, kAllPlanes for all four.
void select_write_planes(uint8_t mask);
void select_write_plane(uint8_t plane);

// Writes a plane row into the selected planes at screen row y from byte
// column `column`. What lies right of the screen's bytes per line, and rows
// at or beyond its line limit, are left out. `doubled` writes every byte
// twice and the row on scan lines 2y and 2y + 1, as put_line doubles.
void put_plane_row(uint32_t y, uint32_t column, std::span<const uint8_t> bytes, bool doubled);

// Adds 2^plane to pixel x of row y of the picture buffer at `segment` for
// every set bit x of `bytes` below `pixels` (plane 0 to 3, taken modulo 4
// as select_write_plane takes it); rows are visible_width bytes apart. Rows at or beyond visible_height and pixels at or beyond
// visible_width are left out.
void add_plane_row(uint16_t segment, uint32_t y, uint8_t plane, std::span<const uint8_t> bytes, uint32_t pixels);

}  // namespace kavo
