// The BMP reader: device-independent bitmaps of 1, 4 and 8 bits a pixel.
//
// File layout, little-endian:
//   0   2   "BM"
//   2   4   file size               6  4  reserved
//   10  4   offset of the pixel data from the start of the file
//   14  4   information header size: 12 (OS/2 PM) or 40 (Windows 3.0)
//   OS/2:    width (2), height (2), planes (2), bits per pixel (2)
//   Windows: width (4), height (4, negative: rows top first), planes (2),
//            bits per pixel (2), compression (4: 0 none, 1 RLE8, 2 RLE4),
//            image size (4), resolution (4 + 4), colours used (4),
//            colours important (4)
// then the colour table (OS/2: blue, green, red; Windows: blue, green, red,
// reserved) and, at the data offset, the rows, bottom row first unless the
// height is negative. Uncompressed rows are padded to a multiple of 4 bytes.
//
// Run-length data (RLE8: one pixel a byte; RLE4: two, high nibble first):
//   c v        c > 0: c pixels of v (RLE4: the two nibbles of v in turn)
//   0 0        end of line          0 1    end of bitmap
//   0 2 dx dy  move dx pixels right and dy rows up
//   0 e ...    e >= 3: e pixels as they are, padded to an even byte count
#pragma once
#include <cstdint>
#include <span>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr uint16_t kBmpUncompressed = 0;
constexpr uint16_t kBmpRle8 = 1;
constexpr uint16_t kBmpRle4 = 2;

// The reader's state for one file (DecodeContext::state).
struct BmpState : ReaderState {
    uint16_t compression = kBmpUncompressed;
    uint16_t pixels_per_byte = 1;  // 8 / bits per pixel
    uint16_t width = 0, height = 0;
    bool top_down = false;         // rows come top first
};

// The reader's phases: the header reads the file and information headers
// and the colour table and leaves the file at the pixel data; the decode
// draws the rows.
int16_t bmp_header(DecodeContext& ctx);
int16_t bmp_decode(DecodeContext& ctx);

// Decodes run-length data (input attached) into segments put through
// ctx.put_row; `p` is 1 for RLE8 and 2 for RLE4. 0 at the end of the bitmap
// (or a move above the top row), 27 on Escape, NOT_VALID for a run past the
// stored row, FILE_ERROR when the data ends early.
int16_t decode_bmp_rle(DecodeContext& ctx, const BmpState& bmp);

}  // namespace kavo
