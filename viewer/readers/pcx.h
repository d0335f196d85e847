// The PCX reader: pictures of 1, 2 or 4 one-bit planes, single-plane 2- and
// 4-bit pictures, 8-bit pictures with a palette in the header, at the end of
// the file or none, and 24-bit pictures stored as three 8-bit planes (four
// 8-bit planes are read as 32-bit pixels, the fourth byte ignored).
//
// File layout, little-endian (the first 128 bytes are the header):
//   0   1   manufacturer, 10          1   1   version (5: a palette may end the file)
//   2   1   encoding (always read as run-length)
//   3   1   bits per pixel of one plane
//   4   8   xmin, ymin, xmax, ymax: width = xmax - xmin + 1, height = ymax - ymin + 1
//   12  4   resolution (not used)
//   16  48  16 palette entries, red, green, blue (0-255)
//   65  1   planes (0 counts as 1)    66  2   bytes of one row of one plane
// From offset 128 every row holds each plane's bytes in turn, run-length
// encoded: a byte below 0xC0 stands for itself; a byte c of 0xC0 or more
// repeats the next byte (c & 0x3F) times, 0xC0 to the end of the row (or
// plane). A run never carries over into the next row or plane.
// A version-5 file may end with the byte 12 and 768 bytes of palette.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"
#include "viewer/readers/row_source.h"

namespace kavo {

constexpr std::size_t kPcxHeaderRead = 68;
constexpr uint32_t kPcxDataOffset = 128;

// The reader's phases: the header fills image_header and row_source (kind
// 3); the decode draws the rows through the true-colour display pass.
int16_t pcx_header(DecodeContext& ctx);
int16_t pcx_decode(DecodeContext& ctx);

// The PCX row decoder (row_source.decode for kind 3): the next row, planes
// combined into one byte a pixel, or 24/32-bit planes interleaved into
// pixels, red first. FILE_ERROR when the file ends inside the row.
int16_t pcx_row(RowSource& source);

}  // namespace kavo
