/*
 * Decodes EGA Paint and ColoRIX screen files in two calls on one DecodeContext. colorix_header
 * settles the kind, reads header and palette, and leaves kind and size in a ColorixState for
 * colorix_decode. Neither seeks, so the header has to stop exactly at the first picture byte.
 * Pictures of one byte a pixel go to raw_rows; bit planes go through plane_rows, straight to the
 * screen's planes or into the picture buffer.
 */
#include "viewer/readers/colorix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/screen_files.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

enum class ScKind : uint8_t { EgaPaint, Planar, Bytes };

constexpr uint16_t kEgaPaintWidth = 640;
constexpr std::size_t kEgaRegisters = 16;
constexpr std::array<uint8_t, 4> kEgaPaintPlanes{0, 2, 1, 3};
constexpr uint8_t kPlanes = 4;

struct ColorixState : ReaderState {
    ScKind kind = ScKind::Bytes;
    uint16_t width = 0, height = 0;  // the file's own (image_header's may be doubled)
};


// The exact lengths are tested first, because SCR and SCP would otherwise match the Planar line.
// Each length belongs to one extension: 16 + 4 * 80 * 350 = 112016 is EGA Paint as SCR, but the
// same length as SCP is Planar.
ScKind kind_of(std::string_view extension, uint32_t size) {
    if ((extension == "SCR" && size == kEgaPaintSize350) || (extension == "SCP" && size == kEgaPaintSize480)) {
        return ScKind::EgaPaint;
    }
    if (extension == "SCR" || extension == "SCP" || extension == "SCG" || extension == "SCU") return ScKind::Planar;
    return ScKind::Bytes;
}

// There is no signature to check here; the length matched in kind_of has to identify the format.
int16_t ega_paint_header(DecodeContext& ctx, ColorixState& s) {
    image_header.width = s.width = kEgaPaintWidth;
    image_header.height = s.height = ctx.size() == kEgaPaintSize350 ? 350 : 480;
    set_text_cut(image_header.description, "EGA Paint");
    std::array<uint8_t, kEgaRegisters> values{};
    if (ctx.read_exact(values) < 0) return FILE_ERROR;
    use_ega_palette(values);
    image_header.color_count = kEgaRegisters;
    return 0;
}

int16_t rix_header(DecodeContext& ctx, ColorixState& s) {
    std::array<uint8_t, kColorixHeaderSize> h{};
    if (ctx.read_exact(h) < 0) return FILE_ERROR;
    if (std::memcmp(h.data(), "RIX3", 4) != 0) return NOT_VALID;
    set_text_cut(image_header.description, "ColoRIX");
    image_header.width = s.width = le16(&h[4]);
    image_header.height = s.height = le16(&h[6]);
    // The count follows the kind, not the file's palette type: 48 palette bytes put the rows at
    // offset 58, 768 put them at 778.
    const std::size_t colors = s.kind == ScKind::Planar ? 16 : 256;
    if (const int16_t read = read_six_bit_palette(ctx, 3 * colors); read < 0) return read;
    image_header.color_count = static_cast<uint16_t>(colors);
    return 0;
}

// ---- Decode phase ----

// One plane row: into the screen's plane (at the top left of the screen),
// or added into the picture buffer.
void place_plane_row(const DecodeContext& ctx, uint32_t r, uint8_t plane, std::span<const uint8_t> bytes,
                     uint32_t pixels) {
    if (ctx.buffered) {
        add_plane_row(ctx.dest_segment, r, plane, bytes, pixels);
    } else {
        select_write_plane(plane);
        put_plane_row(r, 0, bytes, false);
    }
}

// EGA Paint: whole planes in the order of kEgaPaintPlanes, a poll after
// each. ColoRIX: four plane rows a picture row, a poll after each row.
// FILE_ERROR when the file ends first (the rows drawn stay).
int16_t plane_rows(DecodeContext& ctx, const ColorixState& s) {
    const uint32_t row_bytes = s.width / 8u;
    if (ctx.buffered && work_areas.decode_buffer.size() < row_bytes) return NO_MEMORY;
    // The picture lies at the top left of the screen whatever the margins;
    // the screen's placement says so (for the saves, and for a preloaded
    // picture shown later).
    settings.left_margin = settings.top_margin = 0;
    screen_mode.left = screen_mode.top = 0;
    image_header.origin_x = image_header.origin_y = 0;
    std::vector<uint8_t> row(row_bytes);
    if (ctx.buffered) {
        // add_plane_row builds pixels up from their plane bits, so the buffer must start empty:
        // bits in planes 0 and 2 make colour 5.
        clear_display(screen_mode.visible_width, screen_mode.visible_height, ctx.dest_segment);
    } else {
        set_plane_mode(0);
    }
    const auto next = [&](uint32_t r, uint8_t plane) {
        // A short read places nothing, so leftovers of the previous row in the shared buffer are
        // not drawn.
        if (read_bytes(row) < row.size()) return false;
        place_plane_row(ctx, r, plane, row, s.width);
        return true;
    };
    int16_t result = 0;
    if (s.kind == ScKind::EgaPaint) {
        // At 350 rows the second plane in the file starts at byte 16 + 28000 and belongs to
        // display plane 2.
        for (const uint8_t plane : kEgaPaintPlanes) {
            // A key kept in result from an earlier poll must not end the loop, so only FILE_ERROR
            // is tested.
            for (uint32_t r = 0; r < s.height && result != FILE_ERROR; ++r) {
                if (!next(r, plane)) result = FILE_ERROR;
            }
            if (result == FILE_ERROR || poll_stops(ctx.poll(), result)) break;
        }
    } else {
        for (uint32_t r = 0; r < s.height; ++r) {
            for (uint8_t plane = 0; plane < kPlanes && result != FILE_ERROR; ++plane) {
                if (!next(r, plane)) result = FILE_ERROR;
            }
            if (result == FILE_ERROR || poll_stops(ctx.poll(), result)) break;
        }
    }
    // Errors and stops leave the loops by break and reach this too; otherwise later drawing would
    // stay limited to the last plane selected.
    if (!ctx.buffered) select_write_planes(vga::kAllPlanes);
    return result;
}

}  // namespace

int16_t colorix_header(DecodeContext& ctx) {
    ColorixState& s = ctx.state<ColorixState>();
    s.kind = kind_of(text_of(std::span<const char>(image_header.extension)), ctx.size());
    if (s.kind != ScKind::Bytes && settings.color256) start_temporary_16_color();
    const int16_t read = s.kind == ScKind::EgaPaint ? ega_paint_header(ctx, s) : rix_header(ctx, s);
    if (read < 0) return read;
    if (s.kind != ScKind::Bytes) image_header.needs_planar = 1;
    image_header.map_count = 1;
    image_header.palette_source = kPaletteFile;
    return 1;
}

// The state must come from the header call on the same context: a freshly made one would be Bytes
// with size 0 x 0.
int16_t colorix_decode(DecodeContext& ctx) {
    const ColorixState& s = ctx.state<ColorixState>();
    ctx.attach_input();
    ctx.prepare();
    return s.kind == ScKind::Bytes ? raw_rows(ctx, s.width, 0, s.height) : plane_rows(ctx, s);
}

}  // namespace kavo
