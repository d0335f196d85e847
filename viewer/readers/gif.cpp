#include "viewer/readers/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/services/console.h"
#include "pc/services/timer.h"
#include "viewer/display/font.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/display/text.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kPlainText = 0x01;
constexpr uint8_t kComment = 0xFE;

// Block kinds the scanner returns.
constexpr int16_t kTextBlock = 1;
constexpr int16_t kCommentBlock = 0xFE;
constexpr int16_t kImageBlock = 0x2C;

constexpr uint8_t kGraphicControlSize = 4;
constexpr uint8_t kPlainTextSize = 12;


uint16_t clamp16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

uint8_t byte_or_zero() { return static_cast<uint8_t>(std::max(next_byte(), 0)); }

bool double_rows() { return settings.double_size && !settings.color256; }

uint16_t screen_x(uint16_t left) {
    return clamp16((settings.double_size ? 2u * left : left) + uint32_t{image_header.origin_x});
}

uint16_t screen_y(uint16_t top) {
    return clamp16((double_rows() ? 2u * top : top) + uint32_t{image_header.origin_y});
}

// ---- Header phase: straight from the file ----

void set_description(const GifState& g, bool global_map) {
    const std::string text = std::string(g.version89 ? "GIF89a" : "GIF87a") + " file with " +
                             (global_map ? "a " : "no ") + "global color map";
    set_text_cut(image_header.description, text);
}

int16_t read_header(DecodeContext& ctx, GifState& g) {
    std::array<uint8_t, kGifHeaderSize> h{};
    if (ctx.read(h) < h.size()) return FILE_ERROR;
    if (std::memcmp(h.data(), "GIF", 3) != 0) {
        if (!ctx.seek(kMacHeaderSize) || ctx.read(h) < h.size()) return FILE_ERROR;
        if (std::memcmp(h.data(), "GIF", 3) != 0) return NOT_VALID;
        image_header.mac_header = 1;
    }
    if (std::memcmp(h.data() + 3, "87a", 3) == 0) {
        g.version89 = 0;
    } else if (std::memcmp(h.data() + 3, "89a", 3) == 0) {
        g.version89 = 1;
    } else {
        return NOT_VALID;
    }

    g.delay = 0;
    image_header.width = le16(&h[6]);
    image_header.height = le16(&h[8]);
    g.screen_flags = h[10];
    g.background = h[11];
    palette_state.gif_background = g.background;
    image_header.color_count = static_cast<uint16_t>(2u << (g.screen_flags & 7));

    image_header.palette_source = kPaletteNone;
    if (g.screen_flags & 0x80) {
        std::array<uint8_t, 3 * 256> map{};
        const size_t bytes = 3u * image_header.color_count;
        if (ctx.read(std::span(map).first(bytes)) < bytes) return FILE_ERROR;
        std::memcpy(image_header.file_palette.data(), map.data(), bytes);
        image_header.palette_source = kPaletteFile;
        ++image_header.map_count;
    }
    if (g.screen_flags == 0) ++image_header.map_count;
    set_description(g, image_header.palette_source == kPaletteFile);
    return image_header.palette_source;
}

// ---- Decode phase: bytes through the buffered reader ----

// The text of a plain text block, one character at a time across its
// sub-blocks; -1 after the terminator.
class TextStream {
public:
    int next() {
        if (left_ == 0) {
            const int length = done_ ? -1 : next_byte();
            if (length <= 0) {
                done_ = true;
                return -1;
            }
            left_ = length;
        }
        --left_;
        const int c = next_byte();
        if (c < 0) done_ = true;
        return c;
    }

private:
    int left_ = 0;
    bool done_ = false;
};

// One decode of a file: the blocks in turn, each drawn and then waited on
// and disposed of as its graphic control says.
class GifDecoder {
public:
    GifDecoder(DecodeContext& ctx) : ctx_(ctx), g_(ctx.state<GifState>()) {}

    int16_t run();

private:
    // The graphic control extension after its label.
    int16_t read_graphic_control() {
        if (next_byte() != kGraphicControlSize) return FILE_ERROR;
        const uint8_t flags = byte_or_zero();
        g_.user_input = (flags >> 1) & 1;
        g_.transparent = flags & 1;
        g_.disposal = (flags >> 2) & 7;
        const uint8_t low = byte_or_zero();
        g_.delay = low + 256u * byte_or_zero();
        g_.transparent_index = byte_or_zero();
        g_.transparent_value = g_.transparent_index;
        if (next_byte() != 0) return FILE_ERROR;
        return 0;
    }

    int16_t read_plain_text_header() {
        if (next_byte() != kPlainTextSize) return FILE_ERROR;
        std::array<uint8_t, kPlainTextSize> p{};
        for (uint8_t& b : p) b = byte_or_zero();
        GifTextBlock& t = g_.text;
        t.left = le16(&p[0]);
        t.top = le16(&p[2]);
        t.width = le16(&p[4]);
        t.height = le16(&p[6]);
        t.cell_width = p[8];
        t.cell_height = p[9];
        t.foreground = p[10];
        t.background = p[11];
        return kTextBlock;
    }

    // Looks for the next image, plain text or comment block. 0 at the
    // trailer or the end of the file; a negative code for a broken extension.
    int16_t scan_for_block() {
        g_.disposal = 0;
        for (;;) {
            const uint16_t v = get_byte();
            if (is_end(v) || v == kTrailer) return 0;
            if (v == kImage) return kImageBlock;
            if (v != kExtension) continue;  // stray bytes are passed over
            const int label = next_byte();
            if (label < 0) return 0;
            if (g_.version89) {
                if (label == kGraphicControl) {
                    if (const int16_t r = read_graphic_control(); is_error(r)) return r;
                    continue;
                }
                if (label == kPlainText) return read_plain_text_header();
                if (label == kComment && !settings.slide_show) return kCommentBlock;
            }
            skip_sub_blocks();
        }
    }

    void limit_lines(uint16_t y, uint16_t height) {
        uint32_t limit = std::min<uint32_t>(g_.saved_line_limit, uint32_t{y} + height);
        if (double_rows()) limit *= 2;
        screen_mode.line_limit = clamp16(limit);
    }

    // Remembers where the block goes, for the disposal at its end.
    void set_block(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t fill) {
        g_.block_x = x;
        g_.block_y = y;
        g_.block_width = width;
        g_.block_height = height;
        g_.area_width = clamp16(settings.double_size ? 2u * width : width);
        g_.area_height = clamp16(double_rows() ? 2u * height : height);
        g_.fill_color = fill;
    }

    // Paragraphs for the saved rectangle: (width x height) / 16 + 1, or what
    // save_area copies for it when that is more.
    uint32_t area_paragraphs(uint16_t x1, uint16_t x2, uint16_t rows) const {
        const uint32_t w = g_.area_width, h = g_.area_height;
        uint32_t bytes = 0;
        if (!surface.linear_screen) {
            bytes = (uint32_t{x2} / 8 - x1 / 8 + 1) * rows * 4;
        } else if (surface.packed16) {
            bytes = ((uint32_t{x2} - x1 + 2) / 2) * rows;
        } else {
            bytes = (uint32_t{x2} - x1 + 1) * rows * std::max<uint32_t>(screen_mode.bytes_per_pixel, 1);
        }
        return std::max(w * h / 16 + 1, (bytes + 15) / 16);
    }

    // Disposal method 3: keeps the screen under the block for its end.
    void save_block_area() {
        if (g_.area_width == 0 || g_.area_height == 0) return;
        const uint16_t x2 = clamp16(uint32_t{g_.block_x} + g_.area_width - 1);
        const uint16_t y2 = clamp16(uint32_t{g_.block_y} + g_.area_height - 1);
        const uint32_t paragraphs =
            area_paragraphs(g_.block_x, x2, static_cast<uint16_t>(y2 - g_.block_y + 1));
        const uint16_t segment = paragraphs <= 0xFFFF ? alloc_paragraphs(static_cast<uint16_t>(paragraphs)) : 0;
        if (segment == 0) {
            print_line({"Not enough memory"});
            return;
        }
        work_areas.saved_area_segment = segment;
        save_area(segment, 0, g_.block_x, g_.block_y, x2, y2);
        g_.area_saved = 1;
    }

public:
    void release_saved_area() {
        if (work_areas.saved_area_segment != 0) free_paragraphs(work_areas.saved_area_segment);
        work_areas.saved_area_segment = 0;
        g_.area_saved = 0;
    }

private:
    // Puts back what disposal 3 saved, or fills the block with its fill
    // colour for disposal 2 (and for 3 when there was no memory to save).
    void dispose_block() {
        if (g_.area_saved) {
            restore_area(work_areas.saved_area_segment, 0, g_.block_x, g_.block_y,
                         clamp16(uint32_t{g_.block_x} + g_.area_width - 1),
                         clamp16(uint32_t{g_.block_y} + g_.area_height - 1));
            release_saved_area();
            return;
        }
        if (g_.disposal != 2 && g_.disposal != 3) return;
        // put_line translates the row in place: only the first call translates.
        const auto width = static_cast<uint16_t>(std::min<size_t>(g_.block_width, kLineBufferSize));
        std::fill_n(surface.line_buffer.begin(), width, g_.fill_color);
        for (uint16_t i = 0; i < g_.block_height; ++i) {
            ctx_.put_row(g_.block_x, clamp16(uint32_t{g_.block_y} + i), width, static_cast<int16_t>(i == 0));
            if (uint32_t{g_.block_y} + i >= 0xFFFF) break;
        }
    }

    // Transparency for the block being drawn: put_line's overlay skips the
    // transparent colour (after translation in byte-per-pixel modes).
    void begin_transparency() {
        if (!g_.transparent) return;
        if (settings.color256) g_.transparent_value = surface.translate_table[g_.transparent_index];
        surface.overlay_mode = 1;
        surface.transparent_color = g_.transparent_value;
    }

public:
    void end_transparency() {
        surface.overlay_mode = g_.overlay_before;
        surface.transparent_color = g_.transparent_before;
    }

private:
    void read_local_map(uint8_t flags) {
        const auto entries = static_cast<uint16_t>(2u << (flags & 7));
        std::array<uint8_t, 3 * 256> map{};
        read_bytes(std::span(map).first(3u * entries));
        std::memcpy(image_header.file_palette.data(), map.data(), 3u * entries);
        image_header.color_count = std::max(image_header.color_count, entries);
        ++image_header.map_count;
    }

    // A local map joins the palette on the screen. The first image of a file
    // without a global map has only its own map: the palette is built from
    // it rather than merged into the invented one.
    static void use_local_map(uint16_t entries) {
        if (image_header.first_image && image_header.palette_source == kPaletteNone) {
            build_palette(image_header.file_palette, entries, kPaletteFile);
            palette_state.current_palette = image_header.file_palette;
        } else {
            image_header.first_image = 0;
            build_palette(image_header.file_palette, entries, kPaletteMerge);
        }
        load_palette();
    }

    // Wait mode (/W): before every image after the first (in a redisplay
    // before every image), the viewing loop runs on the picture drawn so far.
    // Enter goes on; anything else ends the file with 13 (a negative result
    // with itself). The loop's commands close the picture file and free the
    // read buffer, or show another picture; the decode can only go on when
    // the loop ended without a command.
    bool wait_for_next_image(int16_t& result) {
        if (!settings.wait_between_images || !(g_.display_prepared || redisplay_running)) return true;
        if (viewing_loop == nullptr) return true;
        const int16_t r = viewing_loop(settings.file_spec.data(), image_header.width);
        if (r == KEY_ENTER && ctx_.input_intact()) return true;
        result = is_error(r) ? r : KEY_ENTER;
        return false;
    }

    int16_t draw_image() {
        if (int16_t result = 0; !wait_for_next_image(result)) return result;
        std::array<uint8_t, 9> d{};
        for (uint8_t& b : d) b = byte_or_zero();
        const uint16_t width = le16(&d[4]), height = le16(&d[6]);
        const uint8_t flags = d[8];
        const uint16_t x = screen_x(le16(&d[0]));
        const uint16_t y = screen_y(le16(&d[2]));
        limit_lines(y, height);
        set_block(x, y, width, height, g_.background);

        if (width > image_header.width || height > image_header.height) {
            if (ctx_.buffered) return SIZE_CONFLICT;
            report_error(SIZE_CONFLICT, settings.file_spec.data());
        }
        if (g_.version89 && g_.disposal == 3) save_block_area();

        const bool local_map = (flags & 0x80) != 0;
        if (local_map) read_local_map(flags);
        if (!g_.display_prepared) {
            ctx_.prepare();
            g_.display_prepared = 1;
        }
        if (local_map) {
            use_local_map(static_cast<uint16_t>(2u << (flags & 7)));
        } else {
            surface.translate_table = g_.global_translate;
        }
        begin_transparency();

        // A file that ends before the image data ends like one at the trailer.
        const int code_size = next_byte();
        if (code_size < 0) {
            end_transparency();
            return 0;
        }
        lzw.code_size = static_cast<uint16_t>(code_size);
        row_source.bits_per_plane = static_cast<uint8_t>(code_size);
        lzw.row_count = height;
        lzw.interlaced = (flags & 0x40) ? 1 : 0;
        lzw.bytes_per_pixel = std::max<uint16_t>(screen_mode.bytes_per_pixel, 1);
        lzw.output = ctx_.output;
        lzw.row = {};
        const int16_t r = lzw_decode(width, x, y, kLzwGif);
        lzw.output = RowOutput{};
        end_transparency();
        image_header.first_image = 0;
        if (r != 0) return r;
        skip_gif_data();
        return 0;
    }

    void gather_comment() {
        auto& buffer = work_areas.comment_buffer;
        if (!g_.comment_tried && buffer.empty()) {
            g_.comment_tried = 1;
            reserve_near(buffer, kGifCommentMax + 1);
        }
        for (int length = next_byte(); length > 0; length = next_byte()) {
            g_.comment_length += static_cast<uint32_t>(length);
            if (buffer.empty() || g_.comment_length > kGifCommentMax) {
                skip_bytes(static_cast<uint32_t>(length));
                skip_sub_blocks();
                break;
            }
            g_.comment_fill = static_cast<uint16_t>(
                g_.comment_fill +
                read_bytes(std::span(buffer).subspan(g_.comment_fill, static_cast<size_t>(length))));
        }
        if (!buffer.empty()) buffer[g_.comment_fill] = 0;
        set_block(0, 0, 0, 0, g_.background);
    }

    int16_t draw_text_block() {
        const GifTextBlock& t = g_.text;
        const uint16_t x = screen_x(t.left);
        const uint16_t y = screen_y(t.top);
        if (t.width > image_header.width) return SIZE_CONFLICT;
        limit_lines(y, t.height);
        set_block(x, y, t.width, t.height, t.background);
        if (g_.disposal == 3) save_block_area();

        const uint16_t font_height = std::max<uint16_t>(current_font.char_height, 1);
        const uint16_t b = std::max<uint16_t>(screen_mode.bytes_per_pixel, 1);
        const auto grid_width = static_cast<uint16_t>(std::min<size_t>(t.width, kLineBufferSize / b));
        uint16_t hscale = t.cell_width / 8, vscale = t.cell_height / font_height;
        uint16_t extra = t.cell_height % font_height;
        if (hscale == 0) hscale = 1;
        if (vscale == 0) vscale = 1, extra = 0;
        // Characters per line; a grid without cells draws nothing.
        const auto per_line =
            static_cast<uint16_t>(t.cell_width == 0 || t.cell_height == 0 ? 0 : t.width / t.cell_width);

        begin_transparency();
        // The text is one stream cut into lines of per_line characters; a
        // zero byte ends the drawn part of a line. Characters beyond what the
        // line buffer holds are counted but not kept.
        TextStream text;
        std::vector<char> line(std::min<size_t>(per_line, kLineBufferSize) + 1, 0);
        const uint32_t bottom = uint32_t{y} + t.height;
        uint32_t row = y;
        size_t count = 0;
        for (int c = text.next();; c = text.next()) {
            if (c >= 0) {
                if (per_line == 0) continue;
                if (count < line.size() - 1) line[count] = static_cast<char>(c);
                if (++count < per_line) continue;
            }
            if (count > 0 && row < screen_mode.line_limit && x < screen_mode.screen_width) {
                line[std::min(count, line.size() - 1)] = 0;
                render_text_line(line.data(), static_cast<int16_t>(vscale), static_cast<int16_t>(hscale),
                                 static_cast<int16_t>(x), static_cast<int16_t>(row),
                                 static_cast<int16_t>(grid_width), t.cell_width, t.foreground, t.background, 1);
                if (!g_.transparent) {
                    // The rows of the cell below the glyphs, in the background colour.
                    const uint32_t first = row + uint32_t{font_height} * vscale;
                    const uint32_t last = std::min(first + extra, bottom);
                    std::fill_n(surface.line_buffer.begin(), grid_width * b, t.background);
                    for (uint32_t r = first; r < last; ++r) {
                        ctx_.put_row(static_cast<uint16_t>(x * b), clamp16(r), static_cast<uint16_t>(grid_width * b),
                                     static_cast<int16_t>(r == first));
                    }
                }
            }
            if (count > 0) row += t.cell_height;
            count = 0;
            if (c < 0) break;
        }
        end_transparency();
        return 0;
    }

    // Waits `ticks` timer ticks; with the user-input flag a key or click
    // ends the wait early and is its result.
    int16_t wait_delay(uint32_t ticks) {
        const uint16_t start = static_cast<uint16_t>(pc::ticks());
        const auto passed = [&] { return static_cast<uint16_t>(pc::ticks() - start) >= ticks; };
        if (!g_.user_input) {
            pc::wait_ticks(ticks);
            return 0;
        }
        while (!passed()) {
            if (const int16_t k = get_input(INPUT_POLL); k != 0) {
                g_.user_input = 0;
                return k;
            }
            pc::wait_ticks_or_key(1);
        }
        return 0;
    }

    // What follows a block in a version 89a file: the bell and the wait for
    // a key, the delay, then the disposal. 27 when the user stopped the file.
    int16_t after_block() {
        if (g_.version89 && !ctx_.buffered) {
            if (g_.user_input) pc::console_out('\a');
            if (g_.delay != 0) {
                const int16_t k = wait_delay(g_.delay * 18 / 100);
                g_.delay = 0;
                if (k == KEY_ESCAPE) return KEY_ESCAPE;
            } else if (g_.user_input) {
                const int16_t k = get_input(INPUT_WAIT_SCAN);
                if (k == KEY_ESCAPE || k == -KEY_ESCAPE) return KEY_ESCAPE;
            }
            g_.user_input = 0;
            dispose_block();
        }
        return 0;
    }

    int16_t draw_block(int16_t kind) {
        switch (kind) {
        case kTextBlock:
            return draw_text_block();
        case kCommentBlock:
            gather_comment();
            return 0;
        default:
            return draw_image();
        }
    }

    DecodeContext& ctx_;
    GifState& g_;
};

// Counts GIF decodes. A decode that the wait mode's viewing loop ended may
// have had another decode run inside it (a redisplay or an overlay), which
// left the screen's line limit and overlay as its picture needs them.
uint32_t decode_generation = 0;

int16_t GifDecoder::run() {
    const uint32_t generation = ++decode_generation;
    g_.saved_line_limit = screen_mode.line_limit;
    g_.block_count = 0;
    g_.comment_length = 0;
    g_.comment_fill = 0;
    g_.comment_tried = 0;
    g_.disposal = 0;
    g_.transparent = g_.user_input = g_.area_saved = 0;
    g_.display_prepared = 0;
    g_.global_translate = surface.translate_table;
    release_resources(RELEASE_COMMENT);
    g_.overlay_before = surface.overlay_mode;
    g_.transparent_before = surface.transparent_color;

    int16_t r = ctx_.attach_input() == 0 ? FILE_ERROR : 0;
    while (r == 0) {
        r = scan_for_block();
        if (r <= 0) break;
        ++g_.block_count;
        r = draw_block(r);
        if (r == 0) r = after_block();
        g_.transparent = 0;
    }
    if (is_escape(r)) release_saved_area();
    g_.disposal = 0;
    if (generation == decode_generation) {
        screen_mode.line_limit = g_.saved_line_limit;
        end_transparency();
    }
    return r;
}

}  // namespace

int16_t gif_header(DecodeContext& ctx) { return read_header(ctx, ctx.state<GifState>()); }

int16_t gif_decode(DecodeContext& ctx) { return GifDecoder(ctx).run(); }

}  // namespace kavo
