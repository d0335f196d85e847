// The grey BIF reader: headerless 8-bit grey frames (files of type BIF).
//
// File layout:
//   0   1   size byte: 0 = 640 x 480, any other value = 320 x 240
//   1       raw rows of width bytes, one grey level a pixel. A 640 x 480
//           file holds the even rows 0, 2, ... 478 first, then the odd
//           rows 1, 3, ... 479; a 320 x 240 file holds its rows in order.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr uint32_t kBifDataOffset = 1;

// The header phase (the size byte and the grey ramp; 1) and the decode
// phase (FILE_ERROR when a row is cut short; the rows drawn stay).
int16_t bif_header(DecodeContext& ctx);
int16_t bif_decode(DecodeContext& ctx);

}  // namespace kavo
