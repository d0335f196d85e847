// The MacPaint reader: 576 x 720 black-and-white pictures (files of type
// MAC), with or without a MacBinary header in front.
//
//   0       128  MacBinary header, when byte 0 is 0, byte 1 (the name's
//                length) 1-63 and bytes 74 and 82 are 0
//   0/128   512  MacPaint header (not used)
//   512/640      PackBits runs of 720 rows of 72 bytes, 1 bit a pixel, the
//                most significant bit leftmost, 1 = black; a run may go on
//                into the next row.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kMacBinarySize = 128;
constexpr uint32_t kMacPaintData = 512;  // offset of the runs without MacBinary
constexpr uint16_t kMacPaintWidth = 576;
constexpr uint16_t kMacPaintHeight = 720;

// The header phase (where the runs start; 0) and the decode phase.
int16_t macpaint_header(DecodeContext& ctx);
int16_t macpaint_decode(DecodeContext& ctx);

}  // namespace kavo
