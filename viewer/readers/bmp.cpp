/*
 * Reads palette bitmaps in two phases that share a BmpState. The header phase checks the signature
 * and header size, fills the state and image_header, loads the colour table and moves the file to
 * the pixel data. The decode phase then picks one of two paths by the compression kept in the
 * state: whole padded rows read and unpacked in surface.line_buffer, or run-length codes gathered
 * there into segments. Both paths count y from the top of the picture and draw through
 * ctx.put_row.
 */
#include "viewer/readers/bmp.h"

#include <algorithm>
#include <array>
#include <string>

#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/row_source.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
// Both header sizes include the 4-byte size field itself, which bmp_header has already read when
// read_information takes the rest.
constexpr uint32_t kOs2HeaderSize = 12;
constexpr uint32_t kWindowsHeaderSize = 40;

uint32_t le32(const uint8_t* p) { return le16(p) | uint32_t{le16(p + 2)} << 16; }
// Holds a coordinate at 65535 rather than letting it wrap round to a small one, which would put
// the row in the wrong place.
uint16_t clamp16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

// Bytes of one row as the file stores it: the packed pixels rounded up to a
// multiple of 4.
uint32_t stored_row_bytes(const BmpState& bmp) {
    // Ten pixels at 4 bits: (10 + 1) / 2 = 5 packed bytes, rounded up to 8 stored ones.
    const uint32_t packed = (uint32_t{bmp.width} + bmp.pixels_per_byte - 1) / bmp.pixels_per_byte;
    return (packed + 3) & ~3u;
}

// The information header after its size field, into the state and
// image_header; the size of a colour table entry, or a negative status.
int16_t read_information(DecodeContext& ctx, BmpState& bmp, uint32_t size, std::string& description) {
    std::array<uint8_t, kWindowsHeaderSize - 4> h{};
    // The caller admits only sizes 12 and 40, so this reads 8 or 36 bytes and always fits h.
    // Offsets into h are 4 less than those in the header.
    if (ctx.read_exact(std::span(h).first(size - 4)) < 0) return FILE_ERROR;
    uint16_t bits = 0;
    uint16_t colors_used = 0;
    if (size == kOs2HeaderSize) {
        bmp.width = le16(&h[0]);
        bmp.height = le16(&h[2]);
        bits = le16(&h[6]);
        description = "OS/2 PM";
    } else {
        bmp.width = le16(&h[0]);
        const auto height = static_cast<int32_t>(le32(&h[4]));
        bmp.top_down = height < 0;
        // Negating as unsigned stays defined even for the lowest 32-bit value; a height of -200
        // gives 200 rows, top first.
        bmp.height = static_cast<uint16_t>(bmp.top_down ? 0u - static_cast<uint32_t>(height) : height);
        bits = le16(&h[10]);
        bmp.compression = le16(&h[12]);
        colors_used = le16(&h[28]);
        description = "Windows 3.0";
        if (bmp.compression == kBmpRle8) {
            description += " Compressed RLE8";
        } else if (bmp.compression == kBmpRle4) {
            description += " Compressed RLE4";
        } else {
            description += " Uncompressed";
            // Any value other than the two run-length ones becomes 0, so bmp_decode needs a single
            // test to choose its path.
            bmp.compression = kBmpUncompressed;
        }
    }
    description += " Bitmap";
    // Deeper pixels have no pixels-per-byte; top-down rows cannot be run-length encoded.
    if (bits != 1 && bits != 4 && bits != 8) return NOT_VALID;
    if (bmp.top_down && bmp.compression != kBmpUncompressed) return NOT_VALID;
    // Run-length data has its own pixel layout, whatever the bits say.
    bmp.pixels_per_byte = static_cast<uint16_t>(bmp.compression == kBmpRle8   ? 1
                                                : bmp.compression == kBmpRle4 ? 2
                                                                              : 8 / bits);
    // The palette holds 256 entries: further colours are not read.
    const uint32_t colors = colors_used != 0 ? colors_used : 1u << bits;
    // A colour count of 0 means a full table, and the OS/2 branch leaves it at 0: 4 bits then give
    // 1 << 4 = 16 colours.
    image_header.color_count = static_cast<uint16_t>(std::min<uint32_t>(colors, 256));
    return static_cast<int16_t>(size == kOs2HeaderSize ? 3 : 4);
}

}  // namespace

int16_t bmp_header(DecodeContext& ctx) {
    BmpState& bmp = ctx.state<BmpState>();
    // The OS/2 branch sets neither compression nor top_down, so it relies on the defaults restored
    // here.
    bmp = BmpState{};
    std::array<uint8_t, kFileHeaderSize> file{};
    if (ctx.read_exact(file) < 0) return FILE_ERROR;
    if (file[0] != 'B' || file[1] != 'M') return NOT_VALID;
    const uint32_t data_offset = le32(&file[10]);

    std::array<uint8_t, 4> size_field{};
    if (ctx.read_exact(size_field) < 0) return FILE_ERROR;
    const uint32_t size = le32(size_field.data());
    if (size != kOs2HeaderSize && size != kWindowsHeaderSize) return FILE_ERROR;
    std::string description;
    const int16_t entry_size = read_information(ctx, bmp, size, description);
    // Stored before the status is looked at, so a bitmap refused for its depth still has its
    // description.
    set_text_cut(image_header.description, description);
    if (entry_size < 0) return entry_size;
    image_header.width = bmp.width;
    image_header.height = bmp.height;
    // decode_bmp_rle gathers up to width pixels in the line buffer without a size check of its
    // own, so wider pictures must stop here.
    if (bmp.width > kLineBufferSize) return SIZE_CONFLICT;

    std::array<uint8_t, 4 * 256> table{};
    // At most 256 entries of 4 bytes, which is exactly the size of table.
    const std::size_t table_bytes = std::size_t{image_header.color_count} * static_cast<std::size_t>(entry_size);
    if (ctx.read_exact(std::span(table).first(table_bytes)) < 0) return FILE_ERROR;
    for (std::size_t i = 0; i < image_header.color_count; ++i) {
        const uint8_t* e = &table[i * static_cast<std::size_t>(entry_size)];
        image_header.file_palette[i] = Rgb{e[2], e[1], e[0]};
    }
    // The pixel data need not follow the entries just read: there may be a gap, or colours beyond
    // the 256 that were kept.
    if (!ctx.seek(data_offset)) return FILE_ERROR;
    image_header.palette_source = kPaletteFile;
    ++image_header.map_count;
    return kPaletteFile;
}

int16_t decode_bmp_rle(DecodeContext& ctx, const BmpState& bmp) {
    const uint32_t p = bmp.pixels_per_byte;
    const uint32_t width = bmp.width;
    // Runs may fill the stored row's padding (some encoders do); its pixels
    // are dropped. A run past it is refused before anything is stored.
    const uint32_t row_limit = stored_row_bytes(bmp) * p;
    const std::span<uint8_t> segment(surface.line_buffer);
    CheckedInput in;
    int32_t y = int32_t{bmp.height} - 1;
    uint32_t column = 0, start = 0, count = 0;

    // Puts the gathered pixels at column start of row y. It must run before y or start changes, or
    // the segment would land in the wrong place.
    const auto emit = [&] {
        if (count > 0) {
            ctx.put_row(clamp16(image_header.origin_x + start), clamp16(image_header.origin_y + uint32_t(y)),
                        static_cast<uint16_t>(count), static_cast<int16_t>(count));
        }
        count = 0;
    };
    // Column advances even for a dropped pixel, so the limit checks count the padding too. An RLE8
    // row 5 wide has a limit of 8: columns 5 to 7 are accepted but not kept.
    const auto store = [&](uint8_t value) {
        if (column < width) segment[count++] = value;
        ++column;
    };
    // A status that ends the decode, with the segment so far shown.
    const auto end = [&](int16_t status) {
        emit();
        return status;
    };

    // A bitmap of height 0 has no row to draw. y is signed so that moving above the top row shows
    // as a negative value.
    if (y < 0) return 0;
    for (;;) {
        const uint8_t c = in.byte();
        const uint8_t e = in.byte();
        if (in.ended()) return end(FILE_ERROR);
        if (c > 0) {
            // c pixels of e (RLE4: its high and low nibbles in turn).
            if (column + c > row_limit) return end(NOT_VALID);
            // For RLE4, c = 5 and e = 0x12 give the pixels 1, 2, 1, 2, 1.
            for (uint32_t i = 0; i < c; ++i) store(p == 1 ? e : i % 2 == 0 ? e >> 4 : e & 0x0F);
            continue;
        }
        switch (e) {
        case 0:  // end of line
            emit();
            --y;
            column = start = 0;
            // Finishing the top row ends the decode, so the end of bitmap code may be absent.
            if (y < 0) return 0;
            if (is_escape(ctx.poll())) return KEY_ESCAPE;
            break;
        case 1:  // end of bitmap
            return end(0);
        case 2: {  // delta
            // The pending segment belongs to the old position and has to go out first. Pixels
            // passed over by the move are not drawn, and the column is kept when only dy is
            // nonzero.
            emit();
            const uint8_t dx = in.byte();
            const uint8_t dy = in.byte();
            if (in.ended()) return FILE_ERROR;
            column += dx;
            y -= dy;
            if (column > row_limit) return NOT_VALID;
            if (y < 0) return 0;
            start = column;
            break;
        }
        default: {  // e pixels as they are, padded to an even byte count
            if (column + e > row_limit) return end(NOT_VALID);
            // RLE4 with e = 5 takes 3 bytes, the last low nibble being unused, and then one pad
            // byte because 3 is odd.
            const uint32_t bytes = (e + p - 1) / p;
            for (uint32_t i = 0; i < bytes; ++i) {
                const uint8_t b = in.byte();
                if (p == 1) {
                    store(b);
                } else {
                    store(b >> 4);
                    if (2 * i + 1 < e) store(b & 0x0F);
                }
            }
            if (bytes % 2 != 0) in.byte();
            // Bytes past the end of the file read as 0, so one check after the whole run is
            // enough.
            if (in.ended()) return end(FILE_ERROR);
            break;
        }
        }
    }
}

namespace {

// Draws each row only once it has been read in full, so a file cut short keeps the complete rows
// before the cut. A key other than Escape does not stop the drawing; the latest one is returned at
// the end.
int16_t decode_rows(DecodeContext& ctx, const BmpState& bmp) {
    const uint32_t stored = stored_row_bytes(bmp);
    const std::span<uint8_t> row(surface.line_buffer);
    CheckedInput in;
    int16_t last_key = 0;
    for (uint32_t i = 0; i < bmp.height; ++i) {
        in.read(row.first(stored));
        if (in.ended()) return FILE_ERROR;
        unpack_pixels(row, static_cast<uint16_t>(stored), bmp.pixels_per_byte);
        // Bottom-up with 200 rows, the first stored row goes to y = 199 and the last to y = 0.
        const uint32_t y = bmp.top_down ? i : bmp.height - 1u - i;
        ctx.put_row(image_header.origin_x, clamp16(image_header.origin_y + y), screen_mode.visible_width, 1);
        if (const int16_t key = ctx.poll(); key != 0) last_key = key;
        if (is_escape(last_key)) return KEY_ESCAPE;
    }
    return last_key;
}

}  // namespace

// Relies on bmp_header having filled the state and left the file at the pixel data.
int16_t bmp_decode(DecodeContext& ctx) {
    const BmpState& bmp = ctx.state<BmpState>();
    ctx.attach_input();
    ctx.prepare();
    if (bmp.compression == kBmpUncompressed) return decode_rows(ctx, bmp);
    return decode_bmp_rle(ctx, bmp);
}

}  // namespace kavo
