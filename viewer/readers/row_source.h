// The true-colour row source: one record that describes a picture whose rows
// are pulled one at a time through fetch_row, by the true-colour readers
// (from their files) and by the PCX, Targa and TIFF writers (from the
// screen, kind 14).
#pragma once
#include <cstdint>
#include <span>

#include "viewer/display/color_map.h"

namespace kavo {

struct RowSource;

// A format's row decoder: fills the row buffer with the next row and returns
// its length in bytes; 0 when rows_left is already 0, negative when a read of
// the file delivered nothing. It starts from the beginning of the picture
// data when `restart` is set (it clears it and sets rows_left to
// source_height). fetch_row counts rows_left.
using RowDecoder = int16_t (*)(RowSource& source);

// One record for the whole run; a reader that uses it clears it at the start
// of its header phase.
struct RowSource {
    uint8_t bits_per_plane = 0;
    uint8_t bits_per_pixel = 0;
    uint8_t bytes_per_pixel = 0;     // of the file's pixels; above 1 = direct colour
    uint8_t row_bytes_per_pixel = 0; // of a decoded row (1 once planes are combined)
    uint16_t plane_bytes = 0;      // bytes of one row of one plane (screen: bytes per line)
    uint16_t row_bytes = 0;        // bytes of one decoded row
    uint8_t pixels_per_byte = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t screen_row = 0;       // screen source: the screen row read next
    uint8_t* row_buffer = nullptr; // where fetch_row puts a row: line_buffer (4096 bytes)
    uint16_t rows_left = 0;        // rows still to fetch
    uint8_t planes = 0;
    uint16_t kind = 0;             // 3 PCX, 7 Targa and SSTV, 12 TIFF, 14 the screen
    uint16_t compression = 0;
    uint16_t rgb_order = 0;        // 1: samples come red, green, blue; 0: blue, green, red
    uint16_t photometric = 0;
    uint16_t restart = 0;          // the next fetch starts at the picture data's beginning
    uint16_t mode = 0;             // palette source; ROW_MODE_15BIT while quantizing
    const Rgb* palette = nullptr;  // the palette belonging to the rows
    uint8_t translate = 0;         // put_line's translate argument
    uint16_t source_kind = 0;      // pixel kind of fetched rows
    uint16_t target_kind = 0;      // pixel kind the screen wants
    uint16_t screen_top = 0;       // screen source: the picture's top row
    uint16_t screen_x = 0;         // screen source: the first column read, in pixels
    uint16_t strip_count = 0;
    uint16_t rows_per_strip = 0;
    uint16_t reads_per_strip = 0;
    uint16_t rows_per_read = 0;
    uint16_t six_bit = 0;          // kind 7: colour bytes are 6-bit; TIFF: bytes per read
    uint16_t first_row = 0;
    int16_t last_row = 0;
    uint16_t first_column = 0;
    int8_t row_step = 0;
    int8_t column_step = 0;
    RowDecoder decode = nullptr;   // the row decoder of a file source (kinds other than 14)
};

constexpr uint16_t ROW_SOURCE_PCX = 3;
constexpr uint16_t ROW_SOURCE_TARGA = 7;
constexpr uint16_t ROW_SOURCE_TIFF = 12;
constexpr uint16_t ROW_SOURCE_SCREEN = 14;

// RowSource.mode while the quantizer reads the picture: every fetched row
// comes as 15-bit words.
constexpr uint16_t ROW_MODE_15BIT = 3;

extern RowSource row_source;

// The picture's own size as its rows come: width and height when set, else
// image_header's (which is doubled for a picture shown at twice its size).
uint16_t source_width(const RowSource& source);
uint16_t source_height(const RowSource& source);

// The row buffer as a span of the line buffer's size: row_buffer, or
// line_buffer when it is not set.
std::span<uint8_t> row_span(const RowSource& source);

// Expands n bytes of p pixels each (p = 1, 2, 4 or 8; 8 / p bits a pixel)
// in place into n x p bytes, the first pixel from the most significant bits.
// p = 1 leaves the row as it is. Bytes that would not fit `row` are left
// out. Returns n x p.
uint16_t unpack_pixels(std::span<uint8_t> row, uint16_t n, uint16_t p);

// Combines bit planes into pixels: clears 8 x bytes_per_plane_row pixels
// (as many as `pixels` holds), then for each plane p, stored one after
// another in plane_rows, and each of its bits (the most significant bit is
// the leftmost pixel) adds 2^p to that pixel.
void planes_to_pixels(std::span<const uint8_t> plane_rows, std::span<uint8_t> pixels, uint16_t plane_count,
                      uint16_t bytes_per_plane_row);

// The bytes the widest stage of a row takes in the line buffer when the
// screen's pixel kind is `screen_kind`: the file's row (planes x
// plane_bytes, and row_bytes), and width x the widest pixel the row passes
// through (its own kind, 15-bit words while it is quantized, the screen's).
uint32_t line_buffer_need(const RowSource& source, uint16_t screen_kind, bool quantized);

// Whether that fits the 4096-byte line buffer. A reader refuses a picture
// that does not fit with SIZE_CONFLICT before a mode is set; the display
// pass checks again once the screen's kind is known.
bool rows_fit_line_buffer(const RowSource& source, uint16_t screen_kind, bool quantized);

// The next row into the row buffer: the screen's (kind 14) or the row
// decoder's, then rows_left - 1. In ROW_MODE_15BIT the row (source_width
// pixels of source_kind) is converted to 15-bit words and the converted
// length is returned. 0 when no rows were
// left; negative when the file delivered nothing.
int16_t fetch_row(RowSource& source);

}  // namespace kavo
