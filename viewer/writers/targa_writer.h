// The Targa writer: the picture on the screen as an unmapped true-colour
// Targa file of 16 bits (5-5-5, bit 15 clear) or 24 bits (blue, green, red)
// a pixel, plain (image type 2) or run-length encoded (type 10), from any
// screen. Rows go from the bottom one up (origin bottom left).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/writers/run_pieces.h"

namespace kavo {

constexpr uint16_t kTargaBufferRequest = 22010;
constexpr uint16_t kTargaWriteLimit = 15000;

// Saves the screen as a Targa file through the naming dialog and the
// questions "Do you want a Targa 24 file? " and "Do you want a compressed
// file? ". `name` is the picture's path without extension (it receives the
// output path). Always 0; the outcome is shown by writer_end.
int16_t write_targa(std::span<char> name);

// Run-length encodes one row of pixels of pixel_size bytes and appends it
// to `out`: packets of 1 to 128 pixels, a run as 0x80 + count - 1 and one
// pixel, a raw packet as count - 1 and its pixels. `table` needs one entry
// per pixel.
void targa_encode_row(std::span<const uint8_t> row, uint16_t pixel_size, std::span<RunPiece> table,
                      std::vector<uint8_t>& out);

}  // namespace kavo
