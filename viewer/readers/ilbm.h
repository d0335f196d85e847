// The IFF reader: Deluxe Paint II pictures in an IFF "FORM", either ILBM
// (interleaved bit planes) or PBM (one byte a pixel), plain or compressed
// with ByteRun1 (files of type LBM and IFF).
//
// File layout, big-endian:
//   0   4   "FORM"               4  4  form length (not used)
//   8   8   "ILBMBMHD" or "PBM BMHD" (exactly the latter: PBM)
//   16  4   BMHD length (not used)
//   20  2   width               22  2  height
//   24  4   x, y position (not used)
//   28  1   planes (1-8)        29  1  masking (1: a mask plane follows the colour planes)
//   30  1   compression (0 plain, else ByteRun1)
//   31  9   pad, transparent colour, aspect, page size (not used)
//   40      further chunks, found by name in the next 10000 bytes:
//           "CMAP" + length + red, green, blue bytes per colour;
//           "BODY" + length + the rows.
// Body: for every picture row, ILBM: one plane row per plane (plane 0
// first, then the mask plane), 2 x ceil(width / 16) bytes each, the
// leftmost pixel in the most significant bit, plane p giving bit p of the
// pixel; PBM: width bytes, and a pad byte after an odd width in a plain
// body. Compressed, each plane row or PBM row is ByteRun1-coded.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kIffHeaderSize = 40;
constexpr std::size_t kIffScanSize = 10000;  // bytes searched for CMAP and BODY

// The reader's state for one file (DecodeContext::state).
struct IlbmState : ReaderState {
    bool pbm = false;
    bool compressed = false;
    uint8_t planes = 0;           // colour planes (PBM: bits a pixel)
    uint8_t stored_planes = 0;    // plane rows stored per picture row (a mask plane too)
    uint32_t row_bytes = 0;       // bytes of one plane row (PBM: of a pixel row) in the body
    uint32_t pad = 0;             // plain body: bytes after each of them
    uint32_t body_length = 0;     // as the BODY chunk gives it
};

// The header phase (BMHD, CMAP, where BODY starts; 1 with a colour map, 0
// without) and the decode phase.
int16_t ilbm_header(DecodeContext& ctx);
int16_t ilbm_decode(DecodeContext& ctx);

}  // namespace kavo
