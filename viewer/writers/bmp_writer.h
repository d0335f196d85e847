// The BMP writer: the picture on the screen as a Windows 3.0 bitmap, 8 bits
// a pixel from a 256-colour screen and 4 bits from a 16-colour one, plain or
// run-length encoded (RLE8, RLE4).
//
// File layout, little-endian: the 14-byte file header ("BM", file size, two
// reserved words, offset of the pixel data), the 40-byte information header
// (size 40, width, height, 1 plane, bit count, compression 0/1/2, then 0s),
// the palette as blue, green, red, 0, and the rows from the bottom one up.
// Plain rows are padded with zeros to a multiple of 4 bytes.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/writers/run_pieces.h"

namespace kavo {

constexpr uint16_t kBmpBufferRequest = 10000;
constexpr uint32_t kBmpHeadersSize = 54;

// Saves the screen as a BMP file through the naming dialog and its question
// "Do you want a compressed file?  ". `name` is the picture's path without
// extension (it receives the output path). Always 0; the outcome is shown
// by writer_end.
int16_t write_bmp(std::span<char> name);

// Run-length encodes one row of bytes (one pixel each with pixels_per_byte
// 1, two pixels each with 2) and appends it to `out`, ending with 0, 0.
// Pieces are at most 254 pixels: a run as count and byte; a literal of 3 or
// more bytes as 0, count, its bytes and a 0 when their number is odd; a
// literal of 1 or 2 bytes at the end of the row as runs of one byte. Counts
// are in pixels. `table` needs one entry per byte of the row.
void bmp_encode_row(std::span<const uint8_t> bytes, uint16_t pixels_per_byte, std::span<RunPiece> table,
                    std::vector<uint8_t>& out);

}  // namespace kavo
