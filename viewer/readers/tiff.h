// The TIFF reader: the first image of a file in either byte order, stored
// in strips with the samples of a pixel together; bilevel, grey, palette and
// RGB pictures; uncompressed, PackBits or LZW (with or without horizontal
// differencing).
//
// File layout ("II": numbers least significant byte first; "MM": most):
//   0   2   byte order "II" or "MM"
//   2   2   42
//   4   4   offset of the first image file directory
// Directory: a 2-byte entry count, then 12-byte entries: tag (2), type (2:
// 1 byte, 3 short, 4 long), count (4), value or offset (4). A value of at
// most 4 bytes sits in the field itself, at its start; a longer one at the
// offset the field holds. Tags read:
//   256 ImageWidth         257 ImageLength       258 BitsPerSample
//   259 Compression (1 none, 2-4 CCITT, 5 LZW, 32773 PackBits)
//   262 PhotometricInterpretation (0 white is zero, 1 black is zero)
//   273 StripOffsets       277 SamplesPerPixel   278 RowsPerStrip
//   284 PlanarConfiguration (1: the samples of a pixel together)
//   317 Predictor (1 none, 2 horizontal differencing)
//   320 ColorMap (3 x 2^bits 16-bit values: the reds, the greens, the blues)
// Pixel rows start on a byte boundary in every strip.
#pragma once
#include <cstdint>
#include <vector>

#include "viewer/readers/decode_context.h"

namespace kavo {

// The reader's state for one file (DecodeContext::state).
struct TiffState : ReaderState {
    bool big_endian = false;
    uint16_t compression = 1;   // the tag's value
    uint16_t predictor = 1;
    uint16_t planar = 1;
    uint16_t bits_per_sample = 1;
    uint16_t samples = 1;
    uint32_t rows_per_strip = 0;
    std::vector<uint32_t> strip_offsets;  // one for each strip of the picture

    // The row decoder's place: the next strip and the rows left in the
    // current one.
    std::size_t next_strip = 0;
    uint32_t strip_rows_left = 0;
};

// The reader's phases: the header reads the first directory, the strip
// table and the colour map; the decode draws the rows (LZW strips through
// lzw_decode, the others through the true-colour display pass).
int16_t tiff_header(DecodeContext& ctx);
int16_t tiff_decode(DecodeContext& ctx);

}  // namespace kavo
