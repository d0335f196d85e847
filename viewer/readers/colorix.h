// The ColoRIX / EGA Paint reader: screen files whose extension begins "SC".
// The extension, and for EGA Paint the exact length, tell the kind:
//   SCR of 112016 bytes, SCP of 153616 bytes   EGA Paint, 640 x 350 or 480
//   SCR, SCP (other lengths), SCG, SCU          16-colour ColoRIX
//   any other SC?                               256-colour ColoRIX
// ColoRIX file, little-endian:
//   0   4   "RIX3"       4  2  width       6  2  height
//   8   2   palette type, storage type (not used)
//   10      palette of red, green, blue levels 0-63: 48 bytes for 16
//           colours, 768 for 256
//   then the rows, top row first: width bytes (256 colours), or four plane
//   rows of width / 8 bytes, planes 0 to 3, the leftmost pixel in the most
//   significant bit (16 colours).
// EGA Paint file: 16 EGA palette register values, then four whole planes
// of 80 x height bytes, display planes 0, 2, 1, 3 in that order.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kColorixHeaderSize = 10;
constexpr uint32_t kEgaPaintSize350 = 112016;
constexpr uint32_t kEgaPaintSize480 = 153616;

int16_t colorix_header(DecodeContext& ctx);
int16_t colorix_decode(DecodeContext& ctx);

}  // namespace kavo
