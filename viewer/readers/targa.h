// The Targa reader: colour-mapped, grey and true-colour pictures (1, 2, 4,
// 8, 15, 16, 24 and 32 bits a pixel), raw or run-length encoded, in any of
// the four row and column orders; and the viewing loop's expand command,
// which writes a run-length file out again as a raw 16-bit one.
//
// File layout, little-endian:
//   0   1   identification length (that many bytes follow the header)
//   1   1   colour map type (0: none)
//   2   1   image type: above 7 run-length encoded; (type & 3) == 3 grey
//   3   2   first map entry (not used)    5   2   map length
//   7   1   map entry size in bits        8   4   origin (not used)
//   12  2   width                         14  2   height
//   16  1   bits a pixel
//   17  1   descriptor: bit 5 top row first, bit 4 right column first,
//           bits 0-3 attribute bits a pixel
// then the identification, the map (entries of blue, green, red and maybe
// one more byte) and the pixels (blue, green, red; 16-bit pixels are
// 5-5-5 words, the top bit an attribute). Run-length packets: a byte h,
// (h & 0x7F) + 1 pixels; with bit 7 set one pixel value follows, repeated,
// else that many pixel values. A packet may run on into the next row.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "viewer/readers/decode_context.h"
#include "viewer/readers/row_source.h"

namespace kavo {

constexpr std::size_t kTargaHeaderSize = 18;

// ---- The kind-7 row decoder (Targa, and SSTV files) ----
//
// A reader that uses it fills row_source (kind ROW_SOURCE_TARGA, width,
// height, bytes_per_pixel, row_bytes_per_pixel, pixels_per_byte, row_bytes,
// plane_bytes, compression 0 raw or 1 run-length, column_step, six_bit,
// source_kind) and calls begin_targa_rows with the offset of the pixel
// data; then show_true_color(ctx, targa_row) draws the rows from
// first_row, stepping by row_step.

struct TargaRows {
    uint32_t data_offset = 0;        // where the pixel data starts
    uint16_t run_count = 0;          // pixels left in the current packet
    int16_t run_repeat = 0;          // the packet repeats run_value
    std::array<uint8_t, 4> run_value{};
};
extern TargaRows targa_rows;

// The pixel data starts at `data_offset`; no packet is open.
void begin_targa_rows(uint32_t data_offset);

// The next row: raw bytes or run-length packets (an open packet goes on in
// the next row), pixels of fewer than 8 bits unpacked to one a byte,
// stored right to left when column_step is -1, shifted left by 2 when
// six_bit is set. Returns row_bytes, 0 when no row is left, FILE_ERROR
// when the file ends inside the row.
int16_t targa_row(RowSource& source);

// ---- The reader ----

// What outlasts a Targa file for the viewing loop: its compressed mark and
// header, and the expand request with the name the copy is offered under.
struct TargaFile {
    int16_t compressed = 0;
    std::array<uint8_t, kTargaHeaderSize> header{};
    int16_t expand_request = 0;
    std::array<char, 80> output_stem{};  // the picture's path without its extension
};
extern TargaFile targa_file;

int16_t targa_header(DecodeContext& ctx);
// Draws the picture; with the expand request set on a run-length file it
// writes the raw 16-bit copy instead (through the naming dialog, which
// never lets an existing name be chosen).
int16_t targa_decode(DecodeContext& ctx);

// The viewing loop's 'E': for a run-length Targa file, reads `file_name`
// again with the expand request set (the screen stays as it is), then
// clears the request and the compressed mark. `stem` is the output name
// offered, without extension. Returns show_file's status (0 when the file
// is not a run-length one).
int16_t expand_targa(const char* file_name, std::span<const char> stem);

}  // namespace kavo
