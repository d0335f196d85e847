// The Dr. Halo CUT reader, with the colours of the palette file of the same
// name and the extension PAL beside it (files of type CUT).
//
// CUT file, little-endian:
//   0   2   width               2  2  height        4  2  reserved
//   6       rows, top to bottom: a 16-bit byte count (not used), then
//           packets: a count byte c of 1-127 followed by c pixel bytes, one
//           of 0x81-0xFF by one pixel byte repeated c - 128 times; a count
//           byte whose low 7 bits are 0 ends the row.
// PAL file, little-endian:
//   0   2   "AH"                2  2  version        4  2  file size
//   6   1   file type (10)      7  1  subtype        8  2  board
//   10  2   graphics mode       12 2  highest colour index
//   14  6   largest red, green, blue values
//   20  20  "Dr. Halo", padded with zeros
//   40      entries of red, green, blue as 16-bit values (the low bytes are
//           the 8-bit components), in 512-byte blocks: an entry never
//           crosses a block's end, the 2-4 bytes left there are fill.
#pragma once
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kCutHeaderSize = 6;
constexpr std::size_t kPalHeaderSize = 40;
constexpr std::size_t kPalBlockSize = 512;
constexpr std::size_t kPalEntrySize = 6;

// The header phase (the PAL file, then the CUT header; 1 when the palette
// file gave all its colours) and the decode phase.
int16_t cut_header(DecodeContext& ctx);
int16_t cut_decode(DecodeContext& ctx);

}  // namespace kavo
