// The pieces the screen-file readers share, with the sizes and places a
// hostile file can hand them: a palette of EGA register values or of 6-bit
// levels, a plane row written into display memory (doubled or not) and
// added into a picture buffer, and raw rows read on from the file. The
// first 16 bytes of the input choose the picture's size (and so the mode),
// the layout and the places; the rest is the file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/services/dos.h"
#include "tests/fuzz/reader_fuzz.h"
#include "tests/kit/reader_kit.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/readers/screen_files.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"

namespace {

using namespace kavo;

constexpr std::size_t kPlanSize = 16;
constexpr std::size_t kRowUnit = 16;  // the plane row's length is given in these
constexpr uint32_t kMostRawRows = 64;

struct Plan {
    uint16_t width = 0, height = 0;  // the picture's, which choose the mode
    uint16_t y = 0, column = 0;      // where the plane row goes
    uint16_t pixels = 0;             // pixels of the buffer row, width of the raw rows
    uint16_t palette_size = 0;       // bytes of the 6-bit palette
    uint8_t plane = 0;
    bool planar = false;      // a 16-colour picture (needs_planar)
    bool six_bit = false;     // a 6-bit palette instead of EGA values
    bool doubled = false;
    uint8_t raw_step = 1;
    uint8_t ega_values = 0;   // EGA values read (0 to 31)
    std::size_t row_bytes = 0;  // of the plane row
};

Plan plan_of(std::span<const uint8_t> b) {
    Plan p;
    p.width = static_cast<uint16_t>(std::max(1, le16(&b[0]) % 2048));
    p.height = static_cast<uint16_t>(std::max(1, le16(&b[2]) % 2048));
    p.y = le16(&b[4]);
    p.column = le16(&b[6]);
    p.pixels = le16(&b[8]);
    p.palette_size = le16(&b[10]);
    p.plane = b[12];
    p.planar = (b[13] & 1) != 0;
    p.six_bit = (b[13] & 2) != 0;
    p.doubled = (b[13] & 4) != 0;
    p.raw_step = static_cast<uint8_t>(1 + (b[13] >> 3 & 3));
    p.ega_values = static_cast<uint8_t>(b[14] & 31);
    p.row_bytes = b[15] * kRowUnit;
    return p;
}

// A DOS block for the picture buffer of the visible area; 0 when there is
// no room for it.
uint16_t picture_buffer() {
    const uint32_t paragraphs = (uint32_t{screen_mode.visible_width} * screen_mode.visible_height + 15) / 16;
    uint16_t segment = 0, largest = 0;
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    return pc::dos::allocate(static_cast<uint16_t>(paragraphs), segment, largest) == 0 ? segment : 0;
}

int16_t exercise(DecodeContext& ctx, const Plan& p) {
    image_header.width = p.width;
    image_header.height = p.height;
    if (p.planar) start_temporary_16_color();
    load_mode(*choose_mode(0));
    if (set_video_mode(screen_mode.reg_ax, screen_mode.reg_bx, screen_mode.reg_cx, screen_mode.reg_dx) != 0) return 0;

    if (p.six_bit) {
        read_six_bit_palette(ctx, p.palette_size);
    } else {
        std::array<uint8_t, 31> values{};
        use_ega_palette(std::span(values).first(ctx.read(std::span(values).first(p.ega_values))));
    }

    std::vector<uint8_t> row(p.row_bytes);
    row.resize(ctx.read(row));
    const bool planar_screen = !settings.color256 && !surface.packed16;
    if (planar_screen) {
        select_write_plane(p.plane);
        put_plane_row(p.y, p.column, row, p.doubled);
        select_write_planes(vga::kAllPlanes);
    }
    if (const uint16_t segment = picture_buffer(); segment != 0) {
        add_plane_row(segment, p.y, p.plane, row, p.pixels);
        pc::dos::release(segment);
    }

    if (take_decode_buffer() < 0) return 0;
    ctx.attach_input();
    ctx.prepare();
    const uint32_t first = p.y % kMostRawRows;
    return raw_rows(ctx, p.pixels, first, first + kMostRawRows, p.raw_step);
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    if (size < kPlanSize) return 0;
    const Plan plan = plan_of(std::span<const uint8_t>(data, kPlanSize));
    kit::Options options;
    options.color256 = plan.planar ? 0 : 1;
    const auto file = std::span<const uint8_t>(data + kPlanSize, size - kPlanSize);
    return kit::abort_if_stalled(
        kit::run_phase("SCG", file, [&](DecodeContext& ctx) { return exercise(ctx, plan); }, options).status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
