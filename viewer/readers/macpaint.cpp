/*
 * Reads the picture in two phases that share the file position: the header phase tests the first
 * 128 bytes, seeks to the runs and fills image_header, and the decode phase carries on from there
 * without seeking. Each row is unpacked, inverted and widened in surface.line_buffer, then put out
 * before the next overwrites it.
 */
#include "viewer/readers/macpaint.h"

#include <array>
#include <span>

#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/row_source.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint16_t kRowBytes = kMacPaintWidth / 8;

bool is_macbinary(std::span<const uint8_t, kMacBinarySize> h) {
    return h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[74] == 0 && h[82] == 0;
}

}  // namespace

int16_t macpaint_header(DecodeContext& ctx) {
    std::array<uint8_t, kMacBinarySize> h{};
    if (ctx.read(h) < h.size()) return FILE_ERROR;
    const bool macbinary = is_macbinary(h);
    // The seek also goes back over bytes read for the test: the runs start at 512, or at 512 + 128
    // = 640.
    if (!ctx.seek(kMacPaintData + (macbinary ? kMacBinarySize : 0))) return FILE_ERROR;
    image_header.mac_header = macbinary ? 1 : 0;
    image_header.width = kMacPaintWidth;
    image_header.height = kMacPaintHeight;
    image_header.color_count = 2;
    image_header.palette_source = kPaletteNone;
    image_header.map_count = 1;
    // A black-and-white picture never keeps a 16-colour fallback of the
    // picture before it.
    mode_selection.temporary_16_color = 0;
    set_text_cut(image_header.description, "MacIntosh B&W file");
    return 0;
}

int16_t macpaint_decode(DecodeContext& ctx) {
    ctx.attach_input();
    ctx.prepare();
    const std::span<uint8_t> line(surface.line_buffer);
    // Lives outside the loop so that a run crossing a row's end can continue in the next row.
    PackBitsInput runs;
    int16_t result = 0;
    for (uint16_t row = 0; row < kMacPaintHeight; ++row) {
        if (!runs.read(line.first(kRowBytes))) return FILE_ERROR;
        // Black is pixel 0, white pixel 1.
        for (uint8_t& b : line.first(kRowBytes)) b = static_cast<uint8_t>(~b);
        // Inverting came first, eight pixels a byte (0xF0 becomes 0x0F); now 72 bytes grow to 576
        // pixels in place.
        unpack_pixels(line, kRowBytes, 8);
        if (const int16_t key = ctx.put_picture_row(row); key != 0) {
            // Other keys don't stop the drawing; the last one is returned after the final row.
            result = key;
            if (key == KEY_ESCAPE) return key;
        }
    }
    return result;
}

}  // namespace kavo
