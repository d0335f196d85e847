// The SSTV reader: headerless slow-scan television frames (files of type
// HRZ), shown through the true-colour display pass.
//
// File layout: 240 rows of 256 pixels, top row first, each pixel three
// bytes, red, green, blue, each a 6-bit level (0-63) shown shifted left by
// 2; 768 bytes a row, 184320 bytes in all.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr uint16_t kSstvWidth = 256;
constexpr uint16_t kSstvHeight = 240;
constexpr uint32_t kSstvFileSize = uint32_t{kSstvWidth} * kSstvHeight * 3;

// The header phase fills row_source (kind 7, raw 6-bit rows; 0, or
// FILE_ERROR for a file shorter than a frame); the decode phase draws the
// rows through the true-colour display pass.
int16_t sstv_header(DecodeContext& ctx);
int16_t sstv_decode(DecodeContext& ctx);

}  // namespace kavo
