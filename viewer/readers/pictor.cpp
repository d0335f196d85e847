/*
 * Reads a picture in two phases that share PictorState. pictor_header picks one of four row
 * layouts, fills image_header and leaves the file at the first byte of picture data; pictor_decode
 * reads on from there without seeking, so the header phase must end at exactly that position.
 * Top-first pictures go to raw_rows. The others pull each row out of PicBlocks, which must be
 * started first: index_rows puts pixels into the line buffer for put_row, while plane_rows writes
 * bit planes itself. Both unpack a row even when it is not shown, because the stream can only be
 * read forwards.
 */
#include "viewer/readers/pictor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/screen_files.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

// Header offsets of a Pictor / PC Paint file.
constexpr std::size_t kWidth = 2, kHeight = 4, kPlaneByte = 10, kPaletteType = 13, kPaletteSize = 15;
constexpr uint16_t kEgaPaletteType = 3;
constexpr uint16_t kRgbPaletteType = 4;  // and above
constexpr std::size_t kEgaPaletteMax = 16;
constexpr std::size_t kRgbPaletteMax = 768;
constexpr uint32_t kMaxPlanes = 4;
constexpr uint32_t kMaxBits = 8;
constexpr std::size_t kBlockHeader = 5;
constexpr std::size_t kPackedWork = 1200;  // bytes of a packed 4-bit row kept
constexpr uint16_t kAvWidth = 320, kAvHeight = 200;
constexpr std::array<uint16_t, 3> kViewpointWidths{640, 800, 1024};

// Chosen in the header phase; it decides which row loop pictor_decode runs and how many stored
// bytes make up a row.
enum class PicKind : uint8_t { Bytes, Packed, Planar, TopFirst };

struct PictorState : ReaderState {
    PicKind kind = PicKind::Bytes;
    uint16_t width = 0, height = 0;  // the file's own (image_header's may be doubled)
    uint8_t planes = 1;
};


// Lets read_exact fill the palette in place. The read length is the size of file_palette itself,
// and the entries must lie in memory in the file's red, green, blue order.
std::span<uint8_t> palette_bytes() {
    return {reinterpret_cast<uint8_t*>(image_header.file_palette.data()), sizeof(image_header.file_palette)};
}

// Viewpoint's fixed palette: index blue x 64 + green x 8 + red.
void viewpoint_palette() {
    for (uint16_t i = 0; i < 256; ++i) {
        // The factors stretch 3-bit and 2-bit fields to nearly the full range: 7 x 36 and 3 x 84
        // are both 252. Index 209 has red 1, green 2 and blue 3, which gives 36, 72, 252.
        image_header.file_palette[i] = Rgb{static_cast<uint8_t>((i & 7) * 36), static_cast<uint8_t>((i >> 3 & 7) * 36),
                                           static_cast<uint8_t>((i >> 6) * 84)};
    }
}

// Shared end of the two unpacked formats. The caller has already filled file_palette and placed
// the file at the first row.
int16_t top_first_header(PictorState& s, uint16_t width, uint16_t height, std::string_view description) {
    s.kind = PicKind::TopFirst;
    image_header.width = s.width = width;
    image_header.height = s.height = height;
    image_header.color_count = 256;
    image_header.palette_source = kPaletteFile;
    ++image_header.map_count;
    set_text_cut(image_header.description, description);
    return 256;
}

// The palette of a Pictor file into file_palette; FILE_ERROR when it is
// larger than its type allows or cut short.
int16_t read_palette(DecodeContext& ctx, uint16_t type, uint16_t size) {
    // With no palette the block count follows the header directly, so the file position is already
    // right; a size other than 0 contradicts the type and is refused.
    if (type == 0) {
        if (size != 0) return FILE_ERROR;
        image_header.palette_source = kPaletteNone;
        return 0;
    }
    if (type == kEgaPaletteType) {
        // Tested before the span is cut: first(size) needs a size within the 16 bytes of the
        // array.
        if (size > kEgaPaletteMax) return FILE_ERROR;
        std::array<uint8_t, kEgaPaletteMax> values{};
        if (ctx.read_exact(std::span(values).first(size)) < 0) return FILE_ERROR;
        use_ega_palette(std::span(values).first(size));
        return 0;
    }
    if (type >= kRgbPaletteType) return size > kRgbPaletteMax ? FILE_ERROR : read_six_bit_palette(ctx, size);
    // Types 1 and 2: the bytes are passed over and the default palette used.
    image_header.palette_source = kPaletteNone;
    // The block count follows the palette, so the skipped bytes still have to be passed: a size of
    // 16 puts it at offset 33.
    return ctx.seek(static_cast<uint32_t>(kPictorHeaderSize + size)) ? 0 : FILE_ERROR;
}

// Plane byte 0x31 means 1 bit in each of 4 planes, so 16 colours; 0x08 means 8 bits in one plane,
// so 256. 0x17 asks for 7 x 2 = 14 bits and is refused with NOT_VALID before image_header is
// touched.
int16_t pictor_file_header(DecodeContext& ctx, PictorState& s, std::span<const uint8_t> h) {
    const uint32_t bits = h[kPlaneByte] & 0x0F;
    const uint32_t planes = (h[kPlaneByte] >> 4) + 1u;
    // 2^(bits x planes) colours must be a colour count.
    if (bits * planes > kMaxBits || planes > kMaxPlanes) return NOT_VALID;
    image_header.width = s.width = le16(&h[kWidth]);
    image_header.height = s.height = le16(&h[kHeight]);
    s.planes = static_cast<uint8_t>(planes);
    image_header.color_count = static_cast<uint16_t>(1u << (bits * planes));
    // Set before read_palette, which replaces it with kPaletteNone for types 0 to 2.
    image_header.palette_source = kPaletteFile;
    image_header.map_count = 1;
    const uint16_t size = le16(&h[kPaletteSize]);
    if (const int16_t read = read_palette(ctx, le16(&h[kPaletteType]), size); read < 0) return read;
    // The size decides here, not the type: a palette of type 1 or 2 that was skipped still counts
    // as one.
    if (planes == 1 && size != 0) {
        s.kind = image_header.color_count > 16 ? PicKind::Bytes : PicKind::Packed;
    } else {
        s.kind = PicKind::Planar;
        // Set for this file alone, since the PIC row of the reader table does not carry the
        // needs_planar trait.
        image_header.needs_planar = 1;
        if (settings.color256) start_temporary_16_color();
    }
    set_text_cut(image_header.description, s.kind == PicKind::Bytes    ? "Pictor VGA"
                                           : s.kind == PicKind::Packed ? "PC Paint EGA"
                                                                       : "Pictor EGA");
    return image_header.palette_source;
}

// ---- Decode phase ----

// Whether picture row r has a place: its screen row exists (the rows of
// the picture buffer when preloading).
bool drawable(const DecodeContext& ctx, uint32_t r) {
    // Added in 32 bits, so that a large origin plus a large row number cannot wrap round to a
    // visible row.
    const uint32_t y = uint32_t{image_header.origin_y} + r;
    return y < screen_mode.line_limit && (!ctx.buffered || y < screen_mode.visible_height);
}

// Splits n bytes of two pixels each into `pixels`, the high nibble first.
void split_nibbles(std::span<const uint8_t> bytes, std::span<uint8_t> pixels) {
    // The byte 0x3A becomes 3, 10. Both spans limit the loop, and a last pixel without a partner
    // is not written: with 5 pixels only the first 4 are set.
    for (std::size_t i = 0; i < bytes.size() && 2 * i + 1 < pixels.size(); ++i) {
        pixels[2 * i] = static_cast<uint8_t>(bytes[i] >> 4);
        pixels[2 * i + 1] = static_cast<uint8_t>(bytes[i] & 0x0F);
    }
}

// Rows of one byte a pixel, or of two pixels a byte, bottom row first.
int16_t index_rows(DecodeContext& ctx, const PictorState& s, PicBlocks& blocks) {
    const std::span<uint8_t> line(surface.line_buffer);
    const bool packed = s.kind == PicKind::Packed;
    std::array<uint8_t, kPackedWork> work{};
    // An odd width drops its half byte: 321 pixels are stored as 160 bytes, and the last pixel
    // shows as 0.
    const uint32_t stored = packed ? s.width / 2u : s.width;
    // The part of a row beyond `keep` is passed to unpack as `drop`, so the next row still starts
    // at its own first byte. A packed width of 3000 has 1500 stored bytes: 1200 are kept, 300
    // dropped and 2400 pixels drawn.
    const std::span<uint8_t> keep =
        packed ? std::span(work).first(std::min<std::size_t>(stored, work.size())) : line.first(std::min<std::size_t>(stored, line.size()));
    // Only what fits the line buffer (or the packed row's work area) is kept.
    const auto count = static_cast<uint16_t>(std::min<std::size_t>(s.width, packed ? 2 * work.size() : line.size()));
    int16_t result = 0;
    // Counts from height - 1 down to 0 without going below zero; a height of 0 runs no pass.
    for (uint32_t r = s.height; r-- > 0;) {
        const int16_t got = blocks.unpack(keep, stored - static_cast<uint32_t>(keep.size()));
        // Running out of blocks is no failure: the rows drawn so far stay and the result is that
        // of a finished picture. A broken or short file returns its error instead.
        if (got == PicBlocks::kOutOfBlocks) break;
        if (got < 0) return got;
        if (packed) {
            std::fill_n(line.begin(), count, uint8_t{0});  // an odd width's last pixel
            split_nibbles(keep, line.first(count));
        }
        if (poll_stops(ctx.poll(), result)) break;
        if (drawable(ctx, r)) ctx.put_row(image_header.origin_x, static_cast<uint16_t>(image_header.origin_y + r), count, 1);
    }
    return result;
}

// Bit planes, plane after plane, each bottom row first: straight into the
// screen's planes, or added into the picture buffer.
int16_t plane_rows(DecodeContext& ctx, const PictorState& s, PicBlocks& blocks) {
    const std::span<uint8_t> line(surface.line_buffer);
    // A width of 20 takes 3 bytes a plane row. The picture buffer gets all 20 pixels, the screen
    // the 2 whole bytes, 16 pixels.
    const uint32_t stored = (s.width + 7u) / 8;
    const std::span<uint8_t> keep = line.first(std::min<std::size_t>(stored, line.size()));
    // Whole bytes only go to the screen.
    const std::span<const uint8_t> shown = keep.first(std::min<std::size_t>(s.width / 8u, keep.size()));
    const bool doubled = settings.double_size != 0;
    if (ctx.buffered) {
        // Each plane adds its bit to what the buffer holds, so the buffer has to start out as
        // zeros.
        clear_display(screen_mode.visible_width, screen_mode.visible_height, ctx.dest_segment);
    } else {
        set_plane_mode(3);
    }
    int16_t result = 0;
    // Ends both loops by break rather than return, so that the write planes are set back below on
    // every way out.
    bool ended = false;
    for (uint8_t p = 0; p < s.planes && !ended; ++p) {
        if (!ctx.buffered) select_write_plane(p);
        for (uint32_t r = s.height; r-- > 0;) {
            const int16_t got = blocks.unpack(keep, stored - static_cast<uint32_t>(keep.size()));
            // Only a negative status becomes the result; kOutOfBlocks ends the picture with what
            // was drawn.
            if (got < 0) result = got;
            if (got != 0) {
                ended = true;
                break;
            }
            if (drawable(ctx, r)) {
                if (ctx.buffered) {
                    add_plane_row(ctx.dest_segment, r, p, keep, s.width);
                } else {
                    // The screen position is a whole byte: an origin_x of 16 starts at byte 2 of
                    // the line.
                    put_plane_row(image_header.origin_y + r, image_header.origin_x / 8u, shown, doubled);
                }
            }
            if (poll_stops(ctx.poll(), result)) {
                ended = true;
                break;
            }
        }
    }
    // Plane selection outlasts this reader; left on one plane, later drawing would reach that
    // plane alone.
    if (!ctx.buffered) select_write_planes(vga::kAllPlanes);
    return result;
}

}  // namespace

// ---- The block stream ----

bool PicBlocks::start() {
    const int low = next_byte();
    const int high = next_byte();
    if (high < 0) return false;
    // The stored count is one less than the number of blocks accepted, so 3 allows 4. With no
    // block bytes and no repeats pending, the first unpack opens a block.
    blocks_left_ = (low | high << 8) + 1;
    block_bytes_ = repeat_ = 0;
    status_ = 0;
    return true;
}

// Moves to the next block and takes its size and marker; the unpacked size is not used. A packed
// size of 12 leaves 7 data bytes. On failure status_ holds the reason, which unpack returns.
bool PicBlocks::next_block() {
    if (blocks_left_ <= 0) {
        status_ = kOutOfBlocks;
        return false;
    }
    --blocks_left_;
    std::array<uint8_t, kBlockHeader> h{};
    // A size below 5 would wrap in the unsigned subtraction that follows and give a huge block.
    if (read_bytes(h) < h.size() || le16(&h[0]) < kBlockHeader) {
        status_ = FILE_ERROR;
        return false;
    }
    block_bytes_ = le16(&h[0]) - uint32_t{kBlockHeader};
    marker_ = h[4];
    return true;
}

// Each pass either loads value_ and repeat_ from the stream or writes out repeats already loaded.
// Both fields outlive the call, so a run cut off by the end of a row goes on in the next one.
int16_t PicBlocks::unpack(std::span<uint8_t> keep, uint32_t drop) {
    const std::size_t total = keep.size() + drop;
    std::size_t done = 0;
    // The bytes of a run's count and value are taken as they come, even
    // past the end of the block.
    const auto take = [this]() {
        const int b = next_byte();
        if (b < 0) status_ = FILE_ERROR;
        // Stays at 0 when a run reaches past its block, where a plain decrement would wrap.
        if (block_bytes_ != 0) --block_bytes_;
        return b;
    };
    while (done < total) {
        if (repeat_ == 0) {
            if (status_ != 0) return status_;
            // A loop, because a block may consist of its header alone.
            while (block_bytes_ == 0) {
                if (!next_block()) return status_;
            }
            const int b = take();
            if (b < 0) return status_;
            if (b != marker_) {
                value_ = static_cast<uint8_t>(b);
                // A plain byte is a run of one, so a single path writes all output.
                repeat_ = 1;
                continue;
            }
            // The end of the file gives -1 here, a huge count, but status_ is then set and the
            // check below returns before the count is used.
            uint32_t count = static_cast<uint32_t>(take());
            if (count == 0) {
                // Read in a statement of its own to fix the byte order. After the marker, the
                // bytes 0, 0x2C, 0x01, 7 give 300 sevens; a 16-bit count of 0 gives nothing and
                // reading goes on.
                const int low = take();
                count = static_cast<uint32_t>(low | take() << 8);
            }
            const int value = take();
            if (status_ != 0) return status_;
            value_ = static_cast<uint8_t>(value);
            repeat_ = count;
            continue;
        }
        // A run of 300 met by a row of 200 fills the row and leaves 100 for the next call.
        const std::size_t n = std::min<std::size_t>(repeat_, total - done);
        // Bytes past `keep` are only counted, never written.
        if (done < keep.size()) std::memset(keep.data() + done, value_, std::min(n, keep.size() - done));
        done += n;
        repeat_ -= static_cast<uint32_t>(n);
    }
    return 0;
}

// ---- The reader ----

int16_t pictor_header(DecodeContext& ctx) {
    PictorState& s = ctx.state<PictorState>();
    std::array<uint8_t, kPictorHeaderSize> h{};
    if (ctx.read_exact(h) < 0) return FILE_ERROR;
    const uint16_t id = le16(&h[0]);
    if (id == kPictorId) return pictor_file_header(ctx, s, h);
    if (std::find(kViewpointWidths.begin(), kViewpointWidths.end(), id) != kViewpointWidths.end()) {
        // A step back: the 17 header bytes already read include the first pixel, at offset 16.
        if (!ctx.seek(kViewpointData)) return FILE_ERROR;
        viewpoint_palette();
        return top_first_header(s, id, le16(&h[2]), "Viewpoint");
    }
    if (id == kAvId) {
        // The 768 palette bytes end at offset 896, where the rows begin, so no further seek is
        // needed.
        if (!ctx.seek(kAvPalette) || ctx.read_exact(palette_bytes()) < 0) return FILE_ERROR;
        return top_first_header(s, kAvWidth, kAvHeight, "");
    }
    return NOT_VALID;
}

int16_t pictor_decode(DecodeContext& ctx) {
    const PictorState& s = ctx.state<PictorState>();
    ctx.attach_input();
    ctx.prepare();
    // Must branch off before start(), which would take the first two pixels for a block count.
    if (s.kind == PicKind::TopFirst) return raw_rows(ctx, s.width, 0, s.height);
    PicBlocks blocks;
    if (!blocks.start()) return FILE_ERROR;
    return s.kind == PicKind::Planar ? plane_rows(ctx, s, blocks) : index_rows(ctx, s, blocks);
}

}  // namespace kavo
