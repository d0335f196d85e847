// The Pictor / PC Paint reader, with Viewpoint pictures and raw "AV"
// pictures (files of type PIC); the first 16-bit word tells them apart.
//
// Pictor / PC Paint file, little-endian:
//   0   2   0x1234                  2  2  width       4  2  height
//   6   4   x, y offset (not used)
//   10  1   planes: low nibble bits a pixel in one plane, high nibble planes - 1
//   11  2   palette flag, video mode letter (not used)
//   13  2   palette type: 0 none, 3 = 16 EGA palette register values,
//           4 or more = red, green, blue values 0-63; 1 and 2 are skipped
//   15  2   palette size in bytes     17  size  palette
//   17 + size  2  number of packed blocks, then the blocks
// A block: packed size (its 5 header bytes included), unpacked size, a
// marker byte, then data: the marker starts a run (a count byte, a count
// of 0 followed by a 16-bit count, then the value repeated); every other
// byte stands for itself. The blocks form one stream; runs and rows may
// run on into the next block. Rows are stored bottom row first:
//   one plane with a palette, more than 16 colours: a byte a pixel ("Pictor VGA")
//   one plane with a palette, at most 16 colours: two pixels a byte, the
//       left one in the high nibble ("PC Paint EGA")
//   otherwise bit planes, all rows of plane 0, then of plane 1, ...; a plane
//       row is (width + 7) / 8 bytes, the leftmost pixel in the most
//       significant bit ("Pictor EGA")
// Viewpoint: word 0 the width (640, 800 or 1024), word 1 the height; rows
// of a byte a pixel from offset 16, top row first, a fixed palette.
// "AV": a 768-byte palette (0-255) at offset 128, then 200 rows of 320
// bytes, top row first.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kPictorHeaderSize = 17;
constexpr uint16_t kPictorId = 0x1234;
constexpr uint16_t kAvId = 0x5641;  // "AV"
constexpr uint32_t kViewpointData = 16;
constexpr uint32_t kAvPalette = 128;

// The packed block stream, read through the buffered input from the block
// count on.
class PicBlocks {
public:
    // unpack's results besides 0 (FILE_ERROR: the file ended, or a block
    // header is broken).
    static constexpr int16_t kOutOfBlocks = 1;

    // Reads the block count; false when the file ends first.
    bool start();
    // Delivers the next keep.size() + drop bytes of the stream, keeping the
    // first ones. 0, kOutOfBlocks when the counted blocks (and one more)
    // are used up, or FILE_ERROR; what was not filled is then undefined.
    int16_t unpack(std::span<uint8_t> keep, uint32_t drop = 0);

private:
    bool next_block();
    int32_t blocks_left_ = 0;
    uint32_t block_bytes_ = 0;  // packed bytes left in the current block
    uint32_t repeat_ = 0;       // repeats of value_ still to come
    uint8_t value_ = 0;
    uint8_t marker_ = 0;
    int16_t status_ = 0;
};

int16_t pictor_header(DecodeContext& ctx);
int16_t pictor_decode(DecodeContext& ctx);

}  // namespace kavo
