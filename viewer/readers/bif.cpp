/*
 * Reads headerless grey frames in two phases. The header phase turns the single size byte into one
 * of two fixed frame sizes with a 256-step grey palette and keeps the choice in the reader state.
 * The decode phase takes the frame size from that state and has raw_rows draw the rows in one pass
 * or two, so the header phase must run first on the same context.
 */
#include "viewer/readers/bif.h"

#include <array>
#include <span>

#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/screen_files.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint16_t kLargeWidth = 640, kLargeHeight = 480;
constexpr uint16_t kSmallWidth = 320, kSmallHeight = 240;

// Which frame the size byte gave (image_header's size may be doubled by
// the time the rows are read).
struct BifState : ReaderState {
    bool large = false;
};

}  // namespace

int16_t bif_header(DecodeContext& ctx) {
    std::array<uint8_t, 1> size{};
    if (ctx.read_exact(size) < 0) return FILE_ERROR;
    const bool large = size[0] == 0;
    ctx.state<BifState>().large = large;
    image_header.width = large ? kLargeWidth : kSmallWidth;
    image_header.height = large ? kLargeHeight : kSmallHeight;
    image_header.color_count = 256;
    // The file carries no colour table, so pixel value i is made to mean grey level i: entry 128
    // becomes Rgb{128, 128, 128}.
    for (std::size_t i = 0; i < image_header.file_palette.size(); ++i) {
        const auto level = static_cast<uint8_t>(i);
        image_header.file_palette[i] = Rgb{level, level, level};
    }
    set_text_cut(image_header.description, "gray BIF image");
    image_header.map_count = 1;
    image_header.palette_source = kPaletteFile;
    return 1;
}

int16_t bif_decode(DecodeContext& ctx) {
    ctx.attach_input();
    ctx.prepare();
    const bool large = ctx.state<BifState>().large;
    const uint16_t width = large ? kLargeWidth : kSmallWidth;
    const uint16_t height = large ? kLargeHeight : kSmallHeight;
    // The large frame is stored as two fields: even rows, then odd rows.
    const uint32_t step = large ? 2 : 1;
    int16_t result = 0;
    for (uint32_t first = 0; first < step; ++first) {
        const int16_t got = raw_rows(ctx, width, first, height, step);
        // A nonzero result from the even rows survives a 0 from the odd rows; an error or Escape
        // ends the loop early.
        if (got != 0) result = got;
        if (is_error(got) || is_escape(got)) break;
    }
    return result;
}

}  // namespace kavo
