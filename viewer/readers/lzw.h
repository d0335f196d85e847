// The LZW decoder shared by the GIF reader and LZW-compressed TIFF strips.
//
// `lzw_decode` takes its input from the buffered reader (it refills the read
// buffer itself and leaves the read position just after the last byte it
// used) and hands every row on the moment it is complete: in the product to
// `put_line` followed by a keyboard poll, in tests to whatever output is set.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr int16_t kLzwGif = 0;   // codes least significant bit first, in data sub-blocks
constexpr int16_t kLzwTiff = 1;  // codes most significant bit first, one code earlier growth

// Results with bit 15 set; never one of -8 to -1.
constexpr uint16_t kLzwBadCode = 0x8000;      // + the offending code (0 to 4095)
constexpr uint16_t kLzwBadCodeSize = 0x9000;  // + the minimum code size given
constexpr uint16_t kLzwBadLayout = 0x9100;    // TIFF sample layout that cannot be unpacked

struct LzwState {
    // Set by the calling reader before each call.
    uint16_t code_size = 8;        // GIF: the image's LZW minimum code size
    uint16_t bits_per_sample = 8;  // TIFF: 1, 2, 4 or 8
    uint16_t samples = 1;          // TIFF: samples per pixel; rows of three 8-bit samples (red,
                                   // green, blue) or four (the fourth ignored) are converted
                                   // to row_source.target_kind in the screen's component order
    uint16_t predictor = 1;        // TIFF: 2 = each 8-bit sample was stored as the difference to
                                   // the same sample of the pixel before it (undone per row)
    uint16_t row_count = 0;        // rows of the data (GIF image height, TIFF strip rows)
    int16_t interlaced = 0;        // GIF: rows come in four passes
    uint16_t bytes_per_pixel = 1;  // the screen's; multiplies x
    RowOutput output;              // rows go here (finish on every return); no `put`: screen_row_output()
    std::span<uint8_t> row;        // where rows are built; empty: SurfaceState.line_buffer

    // Kept from one call to the next for the whole run.
    uint16_t last_row_length = 0;

    // Left by the decoder: the rows it handed on in the last call (a TIFF
    // strip whose data ends early hands on fewer than row_count).
    uint16_t rows_done = 0;

    // Left by the decoder for a GIF caller: the bytes of the current data
    // sub-block not yet read, and whether the zero-length terminator that
    // ends the sub-blocks has been read.
    uint16_t block_left = 0;
    bool terminator_read = false;
};

extern LzwState lzw;

// Decodes one LZW stream. `width` is pixels per row; (x, y) is where the
// first row goes, already including the origin and doubling; `mode` is
// kLzwGif or kLzwTiff. Returns 0 when finished, 27 when the user pressed
// Escape, or a value with bit 15 set for corrupt data.
int16_t lzw_decode(uint16_t width, uint16_t x, uint16_t y, int16_t mode);

// After a GIF image: passes over what is left of its data (the rest of the
// current sub-block and the sub-blocks up to the terminator) unless the
// decoder has read the terminator already, so that the next block starts
// where it should. Ends at the end of the file.
void skip_gif_data();

}  // namespace kavo
