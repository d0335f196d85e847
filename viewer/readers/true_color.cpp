/*
 * Turns decoded picture rows into pixels on the screen, one row at a time through a shared line
 * buffer. display_pass lets the output prepare the display, has set_row_screen settle the mode
 * and, when a direct-colour picture finds no fitting mode, runs quantize_picture over the file
 * before its own loop. Both passes fetch through row_source, so its restart and rows_left are set
 * anew before each one. Quantizing leaves an inverse table behind, which display_pass releases
 * after its loop.
 */
#include "viewer/readers/true_color.h"

#include "viewer/color/convert.h"
#include "viewer/color/median_cut.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint16_t kBiosMode13 = 0x13;
constexpr uint16_t kOrder321 = 321;  // colours field of modes that store red, green, blue
constexpr uint8_t kDirectWhite = 0xFF;

// A quantized row: each 15-bit word becomes the palette index the inverse
// table holds for it. Returns the row's length (one byte a pixel).
uint16_t map_through(std::span<const uint8_t> inverse, std::span<uint8_t> row, uint16_t width) {
    // A pixel takes two bytes here, so a 1000-byte buffer limits the row to 500 pixels whatever
    // the width says.
    const std::size_t n = std::min<std::size_t>(width, row.size() / 2);
    // Packing in place works because index x is written no later in the buffer than the word at 2x
    // it was read from. Bit 15 is masked off: bytes 0x1F, 0x80 form 0x801F and look up entry
    // 0x001F.
    for (std::size_t x = 0; x < n; ++x) row[x] = inverse[(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF];
    return static_cast<uint16_t>(n);
}

bool entry_fits(const ModeEntry& e) {
    const ScreenMode& m = screen_mode;
    // Without a lock, a 640x480 screen mode accepts an 800x600 entry but not a 640x400 one; with a
    // lock only 640x480 passes.
    bool fits = settings.locked_resolution
                    ? e.width == m.screen_width && e.height == m.screen_height
                    : (e.width >= m.screen_width && e.height >= m.screen_height) || m.reg_ax == kBiosMode13;
    if (settings.hicolor_mode != 0 && e.kind != settings.hicolor_mode) fits = false;
    return fits;
}

}  // namespace

const ModeEntry* find_hicolor_entry() {
    const ModeList& list = mode_structures().list_hi;
    if (!settings.color256 || list[0].width == 0 || image_header.palette_source != kPaletteNone ||
        row_source.bytes_per_pixel <= 1 || surface.buffered) {
        return nullptr;
    }
    for (const ModeEntry& e : list) {
        // Width 0 marks the first unused slot, so the used entries must stand together at the
        // front of the list.
        if (e.width == 0) break;
        if (entry_fits(e)) return &e;
    }
    return nullptr;
}

int16_t set_hicolor_mode(const ModeEntry& entry) {
    // Rows of several bytes a pixel are not doubled: the picture is shown
    // at its own size.
    if (settings.double_size) {
        settings.double_size = 0;
        // The undoubled width has to be back before place_margins runs below.
        image_header.width = source_width(row_source);
    }
    load_mode(entry);
    row_source.target_kind = entry.kind;
    place_margins();
    // From load_mode on, screen_mode describes the new mode, so this tests the entry just loaded
    // and not the mode it replaced.
    if (screen_mode.bytes_per_pixel > 1) {
        palette_state.text_fg = kDirectWhite;
        palette_state.text_bg = 0;
        pointer.outline_color = 0;
    }
    screen_mode.order_321 = entry.colors == kOrder321 ? 1 : 0;
    set_video_mode(entry.reg_ax, entry.reg_bx, entry.reg_cx, entry.reg_dx);
    if (entry.kind > KIND_256) clear_display(screen_mode.bytes_per_line, screen_mode.line_limit, kWindowSegment);
    surface.bank_set = kBankUnknown;
    return screen_mode.bytes_per_pixel;
}

int16_t choose_hicolor_mode() {
    row_source.target_kind = settings.color256 ? KIND_256 : KIND_16;
    const ModeEntry* entry = find_hicolor_entry();
    return entry != nullptr ? set_hicolor_mode(*entry) : 1;
}

int16_t quantize_picture() {
    RowSource& rs = row_source;
    const uint16_t wanted = settings.color256 ? 256 : 16;
    // Kept so that the rows can return to their own kind if the quantizer gets no memory.
    const uint16_t own_mode = rs.mode;
    rs.mode = ROW_MODE_15BIT;
    rs.palette = palette_state.current_palette.data();
    const PictureRows rows{[] { return fetch_row(row_source); }, row_span(rs), source_width(rs),
                           source_height(rs)};
    const int16_t made = median_cut(0, wanted, {}, &rows);
    // Lack of memory is the one error that does not end the display; it falls through to the
    // branch that restores the row mode.
    if (is_error(made) && made != NO_MEMORY) return made;
    if (made > 0) {
        adopt_palette(std::span<const Rgb>(palette_state.screen_palette.data(), static_cast<std::size_t>(made)));
        ++image_header.map_count;
        ++image_header.load_palette_early;
        if (!surface.buffered) load_palette();
    } else {
        // No quantizer: rows are converted to the screen's kind as they are.
        rs.mode = own_mode;
    }
    // The first pass has used up the rows; without this rewind the display loop would find none
    // left.
    rs.restart = 1;
    rs.rows_left = source_height(rs);
    return 1;
}

int16_t set_row_screen(bool& quantize) {
    RowSource& rs = row_source;
    const bool direct = rs.bytes_per_pixel > 1;
    const ModeEntry* entry = direct ? find_hicolor_entry() : nullptr;
    quantize = direct && entry == nullptr;
    const uint16_t screen_kind = entry != nullptr ? entry->kind : settings.color256 ? KIND_256 : KIND_16;
    // Checked before set_hicolor_mode, so a refused picture leaves the current video mode alone.
    if (!rows_fit_line_buffer(rs, screen_kind, quantize)) return SIZE_CONFLICT;
    int16_t b = 1;
    if (entry != nullptr) {
        b = set_hicolor_mode(*entry);
        if (!settings.no_file_name) show_file_name(settings.file_spec.data());
    }
    rs.target_kind = screen_kind;
    return b;
}

namespace {

int16_t display_pass(const RowOutput& out, int16_t buffered, RowDecoder decode) {
    RowSource& rs = row_source;
    if (decode != nullptr) rs.decode = decode;
    if (out.prepare != nullptr) out.prepare(buffered);

    const bool direct = rs.bytes_per_pixel > 1;
    bool quantize = false;
    const int16_t b = set_row_screen(quantize);
    if (is_error(b)) return b;
    // Set before quantizing, whose pass already fetches rows through this same row_source.
    rs.row_buffer = surface.line_buffer.data();
    rs.restart = 1;
    rs.rows_left = source_height(rs);
    rs.translate = direct ? 0 : 1;
    if (quantize) {
        if (const int16_t q = quantize_picture(); is_error(q)) return q;
    }
    // Fetched only after quantize_picture, which builds the table. It is empty when memory ran
    // out, and rows then go through convert_row instead.
    const std::span<const uint8_t> inverse = inverse_table();
    const bool mapped = quantize && !inverse.empty();

    const std::span<uint8_t> row(surface.line_buffer);
    const uint16_t width = source_width(rs);
    // The column is a byte offset: origin_x 10 at 2 bytes a pixel gives 20.
    const uint16_t x = static_cast<uint16_t>(image_header.origin_x * b);
    const int32_t step = rs.row_step != 0 ? rs.row_step : 1;
    // Signed and wider than a screen row, so a bottom-first file can step below zero without
    // wrapping: first_row 199 with step -1 runs 199, 198 and on to 0.
    int32_t y = image_header.origin_y + (rs.row_step != 0 ? rs.first_row : 0);
    int16_t result = 0;
    while (rs.rows_left != 0) {
        const int16_t got = fetch_row(rs);
        // A negative count is a failed read, while 0 ends the picture quietly and keeps the last
        // key as the result.
        if (got < 0) result = FILE_ERROR;
        if (got <= 0) break;
        const uint16_t length = mapped ? map_through(inverse, row, width)
                                       : convert_row(row, rs.target_kind, rs.source_kind, width,
                                                     rs.rgb_order, static_cast<uint16_t>(screen_mode.order_321));
        // Rows outside the range are skipped but still fetched, which keeps later rows in their
        // places.
        if (y >= 0 && y <= 0xFFFF && out.put != nullptr) out.put(x, static_cast<uint16_t>(y), length, rs.translate);
        // A poll that gives 0 leaves an earlier key in result.
        if (const int16_t key = out.poll != nullptr ? out.poll() : 0; key != 0) result = key;
        if (is_escape(result)) break;
        y += step;
    }
    release_inverse_table();
    return result;
}

}  // namespace

int16_t show_true_color(DecodeContext& ctx, RowDecoder decode) {
    return display_pass(ctx.output, ctx.buffered, decode);
}

int16_t show_true_color(RowDecoder decode) { return display_pass(screen_row_output(), surface.buffered, decode); }

}  // namespace kavo
