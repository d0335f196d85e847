// The GIF reader (versions 87a and 89a; files of type GIF and FRA).
//
// File layout, little-endian:
//   0   3   "GIF" (or at offset 128, behind a Macintosh file header)
//   3   3   version "87a" or "89a"
//   6   2   logical screen width        8  2  logical screen height
//   10  1   flags: bit 7 global map follows, bits 0-2 n: 2^(n+1) entries
//   11  1   background colour index     12 1  pixel aspect (not used)
//   13      global map, 3 bytes (red, green, blue) per entry
// then blocks, each begun by an introducer:
//   0x21 '!'  extension: label, then data sub-blocks
//   0x2C ','  image: left, top, width, height (2 each), flags (bit 7 local
//             map, bit 6 interlaced, bits 0-2 map size), local map, LZW
//             minimum code size, data sub-blocks
//   0x3B ';'  trailer
// Data sub-blocks: a length byte L (1-255) and L bytes, until a length 0.
// Extensions read in 89a files: 0xF9 graphic control (size 4: flags, delay
// in 1/100 s (2), transparent index, terminator 0), 0x01 plain text (size
// 12: grid left, top, width, height (2 each), cell width, cell height,
// foreground, background; then the text as sub-blocks), 0xFE comment.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/readers/decode_context.h"

namespace kavo {

constexpr std::size_t kGifHeaderSize = 13;
constexpr int32_t kMacHeaderSize = 128;
constexpr std::size_t kGifCommentMax = 4000;  // comment text kept for the file menu

struct GifTextBlock {
    uint16_t left = 0, top = 0, width = 0, height = 0;  // the character grid
    uint8_t cell_width = 0, cell_height = 0;
    uint8_t foreground = 0, background = 0;
};

// The reader's state for one file (DecodeContext::state).
struct GifState : ReaderState {
    int16_t version89 = 0;   // the file is version 89a
    uint8_t screen_flags = 0;
    uint8_t background = 0;  // fill colour for disposal method 2 of images

    // Graphic control, from its extension to the end of the next block.
    uint16_t disposal = 0;         // 0-7
    int16_t transparent = 0;       // a transparent colour is given
    uint8_t transparent_index = 0; // as in the file
    uint8_t transparent_value = 0; // what put_line leaves unwritten
    int16_t user_input = 0;        // wait for a key after the block
    uint32_t delay = 0;            // 1/100 s after the block

    // The block just drawn: its screen rectangle and disposal fill colour.
    uint16_t block_x = 0, block_y = 0, block_width = 0, block_height = 0;
    uint16_t area_width = 0, area_height = 0;  // the rectangle as saved (doubled)
    uint8_t fill_color = 0;
    int16_t area_saved = 0;  // the rectangle is in work_areas.saved_area_segment

    uint16_t block_count = 0;
    uint32_t comment_length = 0;   // running length of all comment sub-blocks
    uint16_t comment_fill = 0;     // bytes in the comment buffer
    int16_t comment_tried = 0;     // the comment buffer was asked for in this decode
    uint16_t saved_line_limit = 0;
    int16_t display_prepared = 0;  // prepare_display has run for this file
    // The colour translation made for the global map (as it stood when the
    // decode began); images without a local map go through it again.
    std::array<uint8_t, 256> global_translate{};
    GifTextBlock text;
    // put_line's overlay as it was before the decode: put back after each block.
    int16_t overlay_before = 0;
    uint8_t transparent_before = 0;
};

// The reader's phases: the header reads the logical screen and the global
// map, the decode draws every image and text block of the file.
int16_t gif_header(DecodeContext& ctx);
int16_t gif_decode(DecodeContext& ctx);

}  // namespace kavo
