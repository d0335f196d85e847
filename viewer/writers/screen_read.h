// Reading the picture back from display memory for the writers, in every
// screen layout, and the row conversions the writers share.
//
// Coordinates are screen coordinates: picture row r is screen row
// top_margin + r, starting at screen column left_margin. x and counts are in
// pixels; in hi-colour layouts each pixel comes back as bytes_per_pixel bytes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/display/color_map.h"
#include "viewer/readers/row_source.h"

namespace kavo {

constexpr int16_t ALONG_ROW = 0;
constexpr int16_t DOWN_COLUMN = 1;

// Byte-per-pixel, hi-colour and packed 16-colour layouts. Copies `count`
// pixels from (x, y) along the row or down the column into destination
// (count * bytes_per_pixel bytes; packed pixels come back one a byte).
void read_screen_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                        std::span<uint8_t> destination);

// Planar 16-colour layout: `count` pixels from (x, y), the colour built from
// `planes` planes (bit p from plane p), one byte a pixel.
void read_planar_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                        std::span<uint8_t> destination, int16_t planes);

// Planar layout: count / 8 bytes of one plane from row y at pixel x (a
// multiple of 8).
void read_plane_bytes(uint16_t y, std::span<uint8_t> destination, uint16_t x, uint16_t count,
                      int16_t plane);
// Planes 0 to 3 in turn, each after the previous (4 * count / 8 bytes).
void read_all_plane_bytes(uint16_t y, std::span<uint8_t> destination, uint16_t x,
                          uint16_t count);

// One bit per pixel of the displayed width, most significant bit first, set
// when pixel AND mask is not 0. A width that is a multiple of 8 gets one
// further zero byte, so destination needs width / 8 + 1 bytes.
void extract_bit_plane(uint8_t mask, std::span<const uint8_t> pixels,
                       std::span<uint8_t> destination);

// Packs pixel bytes in place into byte_count bytes: 1 leaves them, 2 makes
// first * 16 + (second & 15), 8 sets bit 7 - j for every nonzero pixel j.
void pack_pixels(std::span<uint8_t> buffer, int16_t pixels_per_byte, uint16_t byte_count);

// The 16 EGA palette registers (palette_state.ega_registers) as colours:
// each component 0, 85, 170 or 255.
void ega_palette_to_rgb(std::span<Rgb, 16> destination);

// Whether the screen holds hi-colour pixels (more than one byte a pixel)
// rather than palette indices.
bool hi_colour_screen();

// The screen palette as a save writes it: on a 16-colour screen whose
// colours come from the EGA palette registers, the first 16 entries are the
// registers' colours (ega_palette_to_rgb); the loaded palette is left as is.
ColorMap screen_colors();

// The first `entries` colours of screen_colors() as red, green, blue levels
// 0 to 63 (each component divided by 4).
std::vector<uint8_t> six_bit_palette(std::size_t entries);

// The 16 EGA palette register values a save writes: the registers when
// they give the colours, else made from the first 16 entries of the loaded
// palette (rgb_to_ega).
std::array<uint8_t, 16> ega_register_values();

// Colour indices, one byte a pixel, from any 16- or 256-colour layout
// (read_planar_pixels with 4 planes on a planar screen, read_screen_pixels
// otherwise).
void read_index_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                       std::span<uint8_t> destination);

// `count` pixels along row y from x as colours, three bytes a pixel in
// `order` (ORDER_RGB or ORDER_BGR), from any layout: indices through
// `colors`, hi-colour pixels converted from the screen's pixel kind.
// destination needs count * 4 bytes (a 32-bit row is read whole first).
void read_color_pixels(uint16_t y, uint16_t x, uint16_t count, std::span<uint8_t> destination,
                       uint16_t order, const ColorMap& colors);

// The part of the picture on the screen that a save writes: the visible
// width and height, cut where the margins push the picture past the right
// or bottom edge of the screen (at least one pixel each way).
struct SavedArea {
    uint16_t width = 1;
    uint16_t height = 1;
};
SavedArea saved_area();

// Describes the picture on the screen in row_source (kind 14).
void open_screen_rows();

// The kind-14 row decoder of fetch_row: copies the raw display bytes of the
// current screen row (every plane in turn) into the row buffer. Returns the
// bytes copied, 0 when no rows are left. fetch_row counts rows_left down;
// the writer moves screen_row itself.
int16_t fetch_screen_row(RowSource& source);

}  // namespace kavo
