/*
 * Takes the picture from the screen and stores it row by row in run-length coded PCX form. The
 * layout is settled first in a PcxShape, which then drives the header, the row gathering and the
 * encoding, so these agree on width, planes and bytes a row. Each row is read into an index or
 * colour buffer, spread into plane rows, packed and handed to the shared output buffer. The header
 * goes out ahead of the first buffered row, and an empty buffered write with flag 1 has to close
 * the file's data.
 */
#include "viewer/writers/pcx_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "viewer/color/convert.h"
#include "viewer/display/modes.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

// The count shares its byte with the two flag bits, so six bits are left for it: 0xC0 + 63 is
// 0xFF.
constexpr uint8_t kLongestRun = 63;
constexpr uint8_t kCountFlag = 0xC0;
constexpr std::size_t kHeaderSize = 128;

enum class PcxDepth { Planes16, Indexed256, Rgb24 };

struct PcxShape {
    PcxDepth depth = PcxDepth::Indexed256;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t plane_bytes = 0;  // B, even
    uint16_t planes = 1;
    uint8_t bits = 8;          // of one pixel of one plane
    // Follows the screen, not the file's depth: a 24-bit file made from a 256-colour screen gets
    // the palette as well.
    bool palette_follows = false;
};

PcxShape pcx_shape(bool rgb24) {
    PcxShape s;
    const auto [w, h] = saved_area();
    s.width = w;
    s.height = h;
    // Rounds up to even: a 321-pixel row takes 322 bytes at 8 bits, and 41 rounded to 42 bytes in
    // each 1-bit plane.
    const auto even = [](uint32_t n) { return static_cast<uint16_t>((n + 1) & ~1u); };
    if (!settings.color256) {
        s.depth = PcxDepth::Planes16;
        s.plane_bytes = even((w + 7u) / 8);
        s.planes = 4;
        s.bits = 1;
        return s;
    }
    s.depth = rgb24 ? PcxDepth::Rgb24 : PcxDepth::Indexed256;
    s.plane_bytes = even(w);
    s.planes = rgb24 ? 3 : 1;
    s.palette_follows = !hi_colour_screen();
    return s;
}

// Bytes not set here stay 0, among them the left and top corner at 4 to 7, so the right and bottom
// edges are size - 1: 639 and 479 for 640 x 480. saved_area gives at least 1 each way, so the
// subtraction cannot wrap.
std::array<uint8_t, kHeaderSize> pcx_header(const PcxShape& s, const ColorMap& colors) {
    std::array<uint8_t, kHeaderSize> h{10, 5, 1, s.bits};
    put_le16(h, 8, static_cast<uint16_t>(s.width - 1));
    put_le16(h, 10, static_cast<uint16_t>(s.height - 1));
    put_le16(h, 12, s.width);
    put_le16(h, 14, s.height);
    for (std::size_t i = 0; i < 16; ++i) {
        h[16 + 3 * i] = colors[i].red;
        h[16 + 3 * i + 1] = colors[i].green;
        h[16 + 3 * i + 2] = colors[i].blue;
    }
    h[65] = static_cast<uint8_t>(s.planes);
    put_le16(h, 66, s.plane_bytes);
    return h;
}

// One row of the picture as the file's plane rows, B bytes each; bytes past
// the picture's width are 0.
void gather_planes(const PcxShape& s, uint16_t y, const ColorMap& colors, std::span<uint8_t> pixels,
                   std::span<uint8_t> planes) {
    const auto left = static_cast<uint16_t>(settings.left_margin);
    std::fill(planes.begin(), planes.end(), uint8_t{0});
    switch (s.depth) {
        case PcxDepth::Indexed256: read_index_pixels(y, left, ALONG_ROW, s.width, planes); break;
        case PcxDepth::Rgb24:
            // read_color_pixels counts four bytes of buffer for a pixel though it leaves three,
            // hence the size of `pixels` in write_pcx_file. The loop below parts the triples: red
            // of pixel i goes to i, green to B + i, blue to 2B + i.
            read_color_pixels(y, left, s.width, pixels, ORDER_RGB, colors);
            for (std::size_t c = 0; c < 3; ++c) {
                for (std::size_t i = 0; i < s.width; ++i) planes[c * s.plane_bytes + i] = pixels[3 * i + c];
            }
            break;
        case PcxDepth::Planes16:
            // The indices are read once and then split four times; plane p collects bit p of every
            // index, the lowest bit first.
            read_index_pixels(y, left, ALONG_ROW, s.width, pixels.first(s.width));
            for (std::size_t p = 0; p < 4; ++p) {
                extract_bit_plane(static_cast<uint8_t>(1u << p), pixels.first(s.width),
                                  planes.subspan(p * s.plane_bytes, s.plane_bytes));
            }
            break;
    }
}

int16_t write_pcx_file(const PcxShape& s) {
    const ColorMap colors = screen_colors();
    if (write_output(pcx_header(s, colors)) < 0) return WRITE_DISK_FULL;
    std::vector<uint8_t> pixels(4u * s.width + 4);
    std::vector<uint8_t> planes(std::size_t{s.planes} * s.plane_bytes);
    std::vector<uint8_t> encoded;
    for (uint16_t r = 0; r < s.height; ++r) {
        gather_planes(s, static_cast<uint16_t>(settings.top_margin + r), colors, pixels, planes);
        // pcx_encode appends, so without this each row would be written again with the next one.
        encoded.clear();
        pcx_encode(planes, s.plane_bytes, s.planes, encoded);
        if (buffered_write(encoded, 0, kPcxWriteLimit) < 0) return WRITE_DISK_FULL;
    }
    // The mark byte and 768 colour bytes pass through the same buffer as the rows, which keeps
    // them behind the last row.
    if (s.palette_follows) {
        std::array<uint8_t, 1 + 3 * 256> palette{kPcxPaletteMark};
        for (std::size_t i = 0; i < 256; ++i) {
            palette[1 + 3 * i] = colors[i].red;
            palette[2 + 3 * i] = colors[i].green;
            palette[3 + 3 * i] = colors[i].blue;
        }
        if (buffered_write(palette, 0, kPcxWriteLimit) < 0) return WRITE_DISK_FULL;
    }
    return buffered_write({}, 1, kPcxWriteLimit) < 0 ? WRITE_DISK_FULL : WRITE_SAVED;
}

}  // namespace

void pcx_encode(std::span<const uint8_t> source, uint16_t plane_bytes, uint16_t plane_count,
                std::vector<uint8_t>& out) {
    // A run ends with its plane row even if the next plane starts with the same value. A plane row
    // that `source` holds only in part is left out.
    for (std::size_t p = 0; p < plane_count && (p + 1) * plane_bytes <= source.size(); ++p) {
        const auto plane = source.subspan(p * plane_bytes, plane_bytes);
        for (std::size_t i = 0; i < plane.size();) {
            const uint8_t v = plane[i];
            std::size_t n = 1;
            while (i + n < plane.size() && n < kLongestRun && plane[i + n] == v) ++n;
            // A lone byte of 0xC0 or more would read as a count, so it gets a count of 1. Five
            // bytes of 0x20 become C5 20; 100 equal bytes become FF v and E5 v (63 + 37). At worst
            // the output is twice the input.
            if (n > 1 || v >= kCountFlag) out.push_back(static_cast<uint8_t>(kCountFlag + n));
            out.push_back(v);
            i += n;
        }
    }
}

// The save-screen path: no dialog and no notice, a fresh output buffer of
// its own; a hi-colour screen is written with 24 bits, the only way its
// pixels fit the format.
int16_t save_screen_as_pcx() {
    const char* name = settings.save_screen_name.data();
    // begin_save is not called on this path, so the buffer state is set and the memory reserved
    // here.
    writer.fresh = 1;
    writer.fill = 0;
    if (!reserve_near(writer.buffer, kSaveScreenBuffer)) {
        return writer_end(WRITE_NO_MEMORY, name);
    }
    const PcxShape shape = pcx_shape(hi_colour_screen());
    return write_and_end(name, {}, [&] { return write_pcx_file(shape); });
}

int16_t write_pcx(std::span<char> name) {
    writer_release();
    if (settings.save_screen_pcx) {
        // The result is dropped because write_pcx returns 0 whatever the outcome.
        save_screen_as_pcx();
        return 0;
    }
    if (!begin_save(name, EXT_PCX, kPcxBufferRequest)) return 0;
    // A hi-colour screen goes to 24 bits without the question; on a 256-colour screen any answer
    // but Y keeps the indexed form.
    bool rgb24 = hi_colour_screen();
    if (settings.color256 && !rgb24) {
        rgb24 = ask_yes_no(static_cast<int16_t>(message_row() + 3), 0, "Do you want a 24 bit PCX file? ").key == 'Y';
    }
    std::string format(EXT_PCX);
    if (rgb24) format += " 24 bit, 3 plane";
    if (!settings.color256) format += " 16 color, 4 plane";
    const PcxShape shape = pcx_shape(rgb24);
    write_and_end(name.data(), format, [&] { return write_pcx_file(shape); });
    return 0;
}

}  // namespace kavo
