/*
 * Writes the displayed picture as a TIFF file whose parts lie in a fixed order: header with
 * directory, then the colour map or the three sample sizes, then the rows as one strip. tiff_shape
 * settles the dimensions once, and both tiff_header and write_tiff_file work from that TiffShape,
 * so the offsets announced in the directory match what is written. The first two parts bypass the
 * output buffer and therefore have to be written before any row.
 */
#include "viewer/writers/tiff_writer.h"

#include <vector>

#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr std::size_t kEntryCount = 10;

struct IfdEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

// Only the 4-bit case widens the picture: a width of 321 becomes 322 on a packed screen (161 bytes
// a row) and 328 on a planar one (164 bytes).
TiffShape tiff_shape(bool rgb24) {
    TiffShape s;
    const auto [w, h] = saved_area();
    s.width = w;
    s.height = h;
    if (rgb24) {
        s.bits = 24;
    } else if (settings.color256) {
        s.palette = 256;
    } else {
        s.bits = 4;
        s.palette = 16;
        // Whole bytes of 4-bit pixels, and whole plane bytes on a planar
        // screen: the extra pixels are the screen's to the right.
        s.width = static_cast<uint16_t>(surface.packed16 ? (w + 1u) & ~1u : (w + 7u) & ~7u);
    }
    return s;
}

int16_t write_tiff_file(const TiffShape& s) {
    if (write_output(tiff_header(s)) < 0) return WRITE_DISK_FULL;
    const ColorMap colors = screen_colors();
    std::vector<uint8_t> extra;
    if (s.palette) {
        extra.resize(6u * s.palette);
        for (std::size_t i = 0; i < s.palette; ++i) {
            // The map holds all reds, then all greens, then all blues, as 16-bit values: with 256
            // entries greens start at byte 512 and blues at 1024. A level of 255 is stored as
            // 65280.
            put_le16(extra, 2 * i, static_cast<uint16_t>(colors[i].red << 8));
            put_le16(extra, 2 * (s.palette + i), static_cast<uint16_t>(colors[i].green << 8));
            put_le16(extra, 2 * (2 * s.palette + i), static_cast<uint16_t>(colors[i].blue << 8));
        }
    } else {
        // Three 16-bit sample sizes of 8; they do not fit the entry's four-byte value field, so
        // tag 258 points here.
        extra = {8, 0, 8, 0, 8, 0};
    }
    if (write_output(extra) < 0) return WRITE_DISK_FULL;
    std::vector<uint8_t> row(4u * s.width + 4);
    const auto left = static_cast<uint16_t>(settings.left_margin);
    for (uint16_t r = 0; r < s.height; ++r) {
        const auto y = static_cast<uint16_t>(settings.top_margin + r);
        if (s.bits == 24) {
            read_color_pixels(y, left, s.width, row, ORDER_RGB, colors);
        } else {
            read_index_pixels(y, left, ALONG_ROW, s.width, row);
            if (s.bits == 4) pack_pixels(row, 2, static_cast<uint16_t>(s.row_bytes()));
        }
        if (buffered_write(std::span<const uint8_t>(row).first(s.row_bytes()), 0, kTiffBufferRequest) < 0) {
            return WRITE_DISK_FULL;
        }
    }
    return buffered_write({}, 1, kTiffBufferRequest) < 0 ? WRITE_DISK_FULL : WRITE_SAVED;
}

}  // namespace

std::array<uint8_t, kTiffHeaderSize> tiff_header(const TiffShape& s) {
    const bool rgb = s.palette == 0;
    const std::array<IfdEntry, kEntryCount> entries{{
        {254, kLong, 1, 0},
        {256, kShort, 1, s.width},
        {257, kShort, 1, s.height},
        {258, kShort, rgb ? 3u : 1u, rgb ? static_cast<uint32_t>(kTiffHeaderSize) : s.bits},
        {259, kShort, 1, 1},
        {262, kShort, 1, rgb ? 2u : 3u},
        {273, kLong, 1, s.data_offset()},
        // A palette file holds its colour map where an RGB file holds
        // SamplesPerPixel, so both have ten entries in ascending order.
        rgb ? IfdEntry{277, kShort, 1, 3} : IfdEntry{278, kShort, 1, s.height},
        rgb ? IfdEntry{278, kShort, 1, s.height} : IfdEntry{279, kLong, 1, s.height * s.row_bytes()},
        rgb ? IfdEntry{279, kLong, 1, s.height * s.row_bytes()}
            : IfdEntry{320, kShort, 3u * s.palette, static_cast<uint32_t>(kTiffHeaderSize)},
    }};
    // The directory starts at offset 8 with its entry count. Ten entries of 12 bytes fill offsets
    // 10 to 129, and the four zero bytes after them say that no directory follows.
    std::array<uint8_t, kTiffHeaderSize> h{'I', 'I', 42, 0, 8, 0, 0, 0, kEntryCount, 0};
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::size_t at = 10 + 12 * i;
        put_le16(h, at, entries[i].tag);
        put_le16(h, at + 2, entries[i].type);
        put_le32(h, at + 4, entries[i].count);
        // Little-endian order puts a 16-bit value in the first two bytes of the field, where TIFF
        // expects it, so both types can be stored with put_le32.
        put_le32(h, at + 8, entries[i].value);
    }
    return h;
}

int16_t write_tiff(std::span<char> name) {
    writer_release();
    if (!begin_save(name, EXT_TIF, kTiffBufferRequest)) return 0;
    // The shape depends on this answer, so it is made only after the question. A 16-colour screen
    // is never asked.
    bool rgb24 = hi_colour_screen();
    if (settings.color256 && !rgb24) {
        rgb24 = ask_yes_no(static_cast<int16_t>(message_row() + 3), 0, "Do you want a TIFF 24 file? ").key == 'Y';
    }
    const TiffShape shape = tiff_shape(rgb24);
    const char* format = rgb24 ? "24 bit" : settings.color256 ? "256 color" : "16 color";
    write_and_end(name.data(), format, [&] { return write_tiff_file(shape); });
    return 0;
}

}  // namespace kavo
