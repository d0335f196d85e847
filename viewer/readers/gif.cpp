#include "viewer/readers/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "viewer/display/font.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/display/text.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

GifState gif_state;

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

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint16_t clamp16(uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); }

// ---- Header phase: direct reads from the file ----

uint16_t read_direct(std::span<uint8_t> dst) {
    uint16_t count = 0;
    if (pc::dos::read(static_cast<uint16_t>(image_header.file_handle), dst, count) != pc::dos::kOk) return 0;
    return count;
}

void set_description(bool global_map) {
    std::string text = gif_state.version89 ? "GIF89a" : "GIF87a";
    text += " file with ";
    text += global_map ? "a " : "no ";
    text += "global color map";
    auto& d = image_header.description;
    d.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), d.size() - 1), d.begin());
}

int16_t read_header() {
    GifState& g = gif_state;
    std::array<uint8_t, kGifHeaderSize> h{};
    if (read_direct(h) < h.size()) return FILE_ERROR;
    if (std::memcmp(h.data(), "GIF", 3) != 0) {
        uint32_t position = 0;
        const auto handle = static_cast<uint16_t>(image_header.file_handle);
        if (pc::dos::seek(handle, kMacHeaderSize, pc::dos::kSeekSet, position) != pc::dos::kOk ||
            read_direct(h) < h.size()) {
            return FILE_ERROR;
        }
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
    image_header.width = word(&h[6]);
    image_header.height = word(&h[8]);
    g.screen_flags = h[10];
    g.background = h[11];
    palette_state.gif_background = g.background;
    image_header.color_count = static_cast<uint16_t>(2u << (g.screen_flags & 7));

    image_header.palette_source = kPaletteNone;
    if (g.screen_flags & 0x80) {
        std::array<uint8_t, 3 * 256> map{};
        const size_t bytes = 3u * image_header.color_count;
        if (read_direct(std::span(map).first(bytes)) < bytes) return FILE_ERROR;
        std::memcpy(image_header.file_palette.data(), map.data(), bytes);
        image_header.palette_source = kPaletteFile;
        ++image_header.map_count;
    }
    if (g.screen_flags == 0) ++image_header.map_count;
    set_description(image_header.palette_source == kPaletteFile);
    return image_header.palette_source;
}

// ---- Decode phase: bytes through the buffered reader ----

// The next byte of the file, or -1 when there is none (the last byte of the
// file is returned as it is, without its end mark).
int next_byte() {
    if (read_buffer.count == 0 && read_buffer.at_end) return -1;
    return get_byte() & 0xFF;
}

uint8_t byte_or_zero() { return static_cast<uint8_t>(std::max(next_byte(), 0)); }

void skip_bytes(int n) {
    for (; n > 0; --n) {
        if (next_byte() < 0) return;
    }
}

void skip_sub_blocks() {
    for (int length = next_byte(); length > 0; length = next_byte()) skip_bytes(length);
}

// The graphic control extension after its label.
int16_t read_graphic_control() {
    GifState& g = gif_state;
    if (next_byte() != kGraphicControlSize) return FILE_ERROR;
    const uint8_t flags = byte_or_zero();
    g.user_input = (flags >> 1) & 1;
    g.transparent = flags & 1;
    g.disposal = (flags >> 2) & 7;
    const uint8_t low = byte_or_zero();
    g.delay = low + 256u * byte_or_zero();
    g.transparent_index = byte_or_zero();
    g.transparent_value = g.transparent_index;
    if (next_byte() != 0) return FILE_ERROR;
    return 0;
}

int16_t read_plain_text_header() {
    if (next_byte() != kPlainTextSize) return FILE_ERROR;
    std::array<uint8_t, kPlainTextSize> p{};
    for (uint8_t& b : p) b = byte_or_zero();
    GifTextBlock& t = gif_state.text;
    t.left = word(&p[0]);
    t.top = word(&p[2]);
    t.width = word(&p[4]);
    t.height = word(&p[6]);
    t.cell_width = p[8];
    t.cell_height = p[9];
    t.foreground = p[10];
    t.background = p[11];
    return kTextBlock;
}

// Looks for the next image, plain text or comment block. 0 at the trailer
// or the end of the file; a negative code for a broken extension.
int16_t scan_for_block() {
    GifState& g = gif_state;
    g.disposal = 0;
    for (;;) {
        const uint16_t v = get_byte();
        if (is_end(v) || v == kTrailer) return 0;
        if (v == kImage) return kImageBlock;
        if (v != kExtension) continue;  // stray bytes are passed over
        const int label = next_byte();
        if (label < 0) return 0;
        if (g.version89) {
            if (label == kGraphicControl) {
                if (const int16_t r = read_graphic_control(); r < 0) return r;
                continue;
            }
            if (label == kPlainText) return read_plain_text_header();
            if (label == kComment && !settings.slide_show) return kCommentBlock;
        }
        skip_sub_blocks();
    }
}

// ---- Drawing helpers ----

bool double_rows() { return settings.double_size && !settings.color256; }

uint16_t screen_x(uint16_t left) {
    return clamp16((settings.double_size ? 2u * left : left) + uint32_t{image_header.origin_x});
}

uint16_t screen_y(uint16_t top) {
    return clamp16((double_rows() ? 2u * top : top) + uint32_t{image_header.origin_y});
}

void limit_lines(uint16_t y, uint16_t height) {
    uint32_t limit = std::min<uint32_t>(gif_state.saved_line_limit, uint32_t{y} + height);
    if (double_rows()) limit *= 2;
    screen_mode.line_limit = clamp16(limit);
}

// Remembers where the block goes, for the disposal at its end.
void set_block(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t fill) {
    GifState& g = gif_state;
    g.block_x = x;
    g.block_y = y;
    g.block_width = width;
    g.block_height = height;
    g.area_width = clamp16(settings.double_size ? 2u * width : width);
    g.area_height = clamp16(double_rows() ? 2u * height : height);
    g.fill_color = fill;
}

// Paragraphs for the saved rectangle: (width x height) / 16 + 1, or what
// save_area copies for it when that is more.
uint32_t area_paragraphs(uint16_t x1, uint16_t x2, uint16_t rows) {
    const uint32_t w = gif_state.area_width, h = gif_state.area_height;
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
    GifState& g = gif_state;
    if (g.area_width == 0 || g.area_height == 0) return;
    const uint16_t x2 = clamp16(uint32_t{g.block_x} + g.area_width - 1);
    const uint16_t y2 = clamp16(uint32_t{g.block_y} + g.area_height - 1);
    const uint32_t paragraphs = area_paragraphs(g.block_x, x2, static_cast<uint16_t>(y2 - g.block_y + 1));
    const uint16_t segment = paragraphs <= 0xFFFF ? alloc_paragraphs(static_cast<uint16_t>(paragraphs)) : 0;
    if (segment == 0) {
        print_line({"Not enough memory"});
        return;
    }
    work_areas.saved_area_segment = segment;
    save_area(segment, 0, g.block_x, g.block_y, x2, y2);
    g.area_saved = 1;
}

void release_saved_area() {
    GifState& g = gif_state;
    if (work_areas.saved_area_segment != 0) free_paragraphs(work_areas.saved_area_segment);
    work_areas.saved_area_segment = 0;
    g.area_saved = 0;
}

// Puts back what disposal 3 saved, or fills the block with its fill colour
// for disposal 2 (and for 3 when there was no memory to save).
void dispose_block(uint16_t dest_segment, int16_t buffered) {
    GifState& g = gif_state;
    if (g.area_saved) {
        restore_area(work_areas.saved_area_segment, 0, g.block_x, g.block_y,
                     clamp16(uint32_t{g.block_x} + g.area_width - 1),
                     clamp16(uint32_t{g.block_y} + g.area_height - 1));
        release_saved_area();
        return;
    }
    if (g.disposal != 2 && g.disposal != 3) return;
    // put_line translates the row in place: only the first call translates.
    const auto width = static_cast<uint16_t>(std::min<size_t>(g.block_width, kLineBufferSize));
    std::fill_n(surface.line_buffer.begin(), width, g.fill_color);
    for (uint16_t i = 0; i < g.block_height; ++i) {
        put_line(dest_segment, g.block_x, clamp16(uint32_t{g.block_y} + i), buffered, width,
                 static_cast<int16_t>(i == 0));
        if (uint32_t{g.block_y} + i >= 0xFFFF) break;
    }
}

// Transparency for the block being drawn: put_line's overlay skips the
// transparent colour (after translation in byte-per-pixel modes).
struct Overlay {
    int16_t mode;
    uint8_t color;
};
Overlay overlay_before{};

void begin_transparency() {
    GifState& g = gif_state;
    if (!g.transparent) return;
    if (settings.color256) g.transparent_value = surface.translate_table[g.transparent_index];
    surface.overlay_mode = 1;
    surface.transparent_color = g.transparent_value;
}

void end_transparency() {
    surface.overlay_mode = overlay_before.mode;
    surface.transparent_color = overlay_before.color;
}

// ---- Blocks ----

void read_local_map(uint8_t flags) {
    const auto entries = static_cast<uint16_t>(2u << (flags & 7));
    std::array<uint8_t, 3 * 256> map{};
    read_bytes(std::span(map).first(3u * entries));
    std::memcpy(image_header.file_palette.data(), map.data(), 3u * entries);
    image_header.color_count = std::max(image_header.color_count, entries);
    ++image_header.map_count;
}

// A local map joins the palette on the screen. The first image of a file
// without a global map has only its own map: the palette is built from it
// rather than merged into the invented one.
void use_local_map(uint16_t entries) {
    if (image_header.first_image && image_header.palette_source == kPaletteNone) {
        build_palette(image_header.file_palette, entries, kPaletteFile);
        palette_state.current_palette = image_header.file_palette;
    } else {
        image_header.first_image = 0;
        build_palette(image_header.file_palette, entries, kPaletteMerge);
    }
    load_palette();
}

// The decoder's rows go to SurfaceState.dest_segment, which the framework
// passes as dest_segment.
// Wait mode (/W): before every image after the first (in a redisplay before
// every image), the viewing loop runs on the picture drawn so far. Enter goes on; anything else ends the file
// with 13 (a negative result with itself). The loop's commands close the
// picture file and free the read buffer, or show another picture; the
// decode can only go on when the loop ended without a command.
bool wait_for_next_image(int16_t& result) {
    if (!settings.wait_between_images || !(gif_state.display_prepared || redisplay_running)) return true;
    if (viewing_loop == nullptr) return true;
    const int16_t r = viewing_loop(settings.file_spec.data(), image_header.width);
    const bool intact = image_header.file_handle != NO_FILE && !work_areas.decode_buffer.empty() &&
                        read_buffer.data == work_areas.decode_buffer.data();
    if (r == KEY_ENTER && intact) return true;
    result = r < 0 ? r : KEY_ENTER;
    return false;
}

int16_t draw_image(uint16_t /*dest_segment*/, int16_t buffered) {
    GifState& g = gif_state;
    if (int16_t result = 0; !wait_for_next_image(result)) return result;
    std::array<uint8_t, 9> d{};
    for (uint8_t& b : d) b = byte_or_zero();
    const uint16_t width = word(&d[4]), height = word(&d[6]);
    const uint8_t flags = d[8];
    const uint16_t x = screen_x(word(&d[0]));
    const uint16_t y = screen_y(word(&d[2]));
    limit_lines(y, height);
    set_block(x, y, width, height, g.background);

    if (width > image_header.width || height > image_header.height) {
        if (buffered) return SIZE_CONFLICT;
        report_error(SIZE_CONFLICT, settings.file_spec.data());
    }
    if (g.version89 && g.disposal == 3) save_block_area();

    const bool local_map = (flags & 0x80) != 0;
    if (local_map) read_local_map(flags);
    if (!g.display_prepared) {
        prepare_display(buffered);
        g.display_prepared = 1;
    }
    if (local_map) {
        use_local_map(static_cast<uint16_t>(2u << (flags & 7)));
    } else {
        surface.translate_table = g.global_translate;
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
    lzw.output = RowOutput{};
    lzw.row = {};
    const int16_t r = lzw_decode(width, x, y, kLzwGif);
    end_transparency();
    image_header.first_image = 0;
    if (r != 0) return r;
    skip_gif_data();
    return 0;
}

void gather_comment() {
    GifState& g = gif_state;
    auto& buffer = work_areas.comment_buffer;
    if (!g.comment_tried && buffer.empty()) {
        g.comment_tried = 1;
        reserve_near(buffer, kGifCommentMax + 1);
    }
    for (int length = next_byte(); length > 0; length = next_byte()) {
        g.comment_length += static_cast<uint32_t>(length);
        if (buffer.empty() || g.comment_length > kGifCommentMax) {
            skip_bytes(length);
            skip_sub_blocks();
            break;
        }
        g.comment_fill = static_cast<uint16_t>(
            g.comment_fill + read_bytes(std::span(buffer).subspan(g.comment_fill, static_cast<size_t>(length))));
    }
    if (!buffer.empty()) buffer[g.comment_fill] = 0;
    set_block(0, 0, 0, 0, g.background);
}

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

int16_t draw_text_block(uint16_t dest_segment, int16_t buffered) {
    GifState& g = gif_state;
    const GifTextBlock& t = g.text;
    const uint16_t x = screen_x(t.left);
    const uint16_t y = screen_y(t.top);
    if (t.width > image_header.width) return SIZE_CONFLICT;
    limit_lines(y, t.height);
    set_block(x, y, t.width, t.height, t.background);
    if (g.disposal == 3) save_block_area();

    const uint16_t font_height = std::max<uint16_t>(current_font.char_height, 1);
    const uint16_t b = std::max<uint16_t>(screen_mode.bytes_per_pixel, 1);
    const auto grid_width = static_cast<uint16_t>(std::min<size_t>(t.width, kLineBufferSize / b));
    uint16_t hscale = t.cell_width / 8, vscale = t.cell_height / font_height;
    uint16_t extra = t.cell_height % font_height;
    if (hscale == 0) hscale = 1;
    if (vscale == 0) vscale = 1, extra = 0;
    // Characters per line; a grid without cells draws nothing.
    const auto per_line = static_cast<uint16_t>(t.cell_width == 0 || t.cell_height == 0 ? 0 : t.width / t.cell_width);

    begin_transparency();
    // The text is one stream cut into lines of per_line characters; a zero
    // byte ends the drawn part of a line. Characters beyond what the line
    // buffer holds are counted but not kept.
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
                             static_cast<int16_t>(x), static_cast<int16_t>(row), static_cast<int16_t>(grid_width),
                             t.cell_width, t.foreground, t.background, 1);
            if (!g.transparent) {
                // The rows of the cell below the glyphs, in the background colour.
                const uint32_t first = row + uint32_t{font_height} * vscale;
                const uint32_t last = std::min(first + extra, bottom);
                std::fill_n(surface.line_buffer.begin(), grid_width * b, t.background);
                for (uint32_t r = first; r < last; ++r) {
                    put_line(dest_segment, static_cast<uint16_t>(x * b), clamp16(r), buffered,
                             static_cast<uint16_t>(grid_width * b), static_cast<int16_t>(r == first));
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

// Waits `ticks` timer ticks; with the user-input flag a key or click ends
// the wait early and is its result.
int16_t wait_delay(uint32_t ticks) {
    GifState& g = gif_state;
    const uint16_t start = static_cast<uint16_t>(pc::ticks());
    const auto passed = [&] { return static_cast<uint16_t>(pc::ticks() - start) >= ticks; };
    if (!g.user_input) {
        pc::wait_ticks(ticks);
        return 0;
    }
    while (!passed()) {
        if (const int16_t k = get_input(INPUT_POLL); k != 0) {
            g.user_input = 0;
            return k;
        }
        pc::wait_ticks_or_key(1);
    }
    return 0;
}

// What follows a block in a version 89a file: the bell and the wait for a
// key, the delay, then the disposal. 27 when the user stopped the file.
int16_t after_block(uint16_t dest_segment, int16_t buffered) {
    GifState& g = gif_state;
    if (g.version89 && !buffered) {
        if (g.user_input) pc::console_out('\a');
        if (g.delay != 0) {
            const int16_t k = wait_delay(g.delay * 18 / 100);
            g.delay = 0;
            if (k == KEY_ESCAPE) return KEY_ESCAPE;
        } else if (g.user_input) {
            const int16_t k = get_input(INPUT_WAIT_SCAN);
            if (k == KEY_ESCAPE || k == -KEY_ESCAPE) return KEY_ESCAPE;
        }
        g.user_input = 0;
        dispose_block(dest_segment, buffered);
    }
    return 0;
}

int16_t draw_block(int16_t kind, uint16_t dest_segment, int16_t buffered) {
    switch (kind) {
    case kTextBlock:
        return draw_text_block(dest_segment, buffered);
    case kCommentBlock:
        gather_comment();
        return 0;
    default:
        return draw_image(dest_segment, buffered);
    }
}

int16_t decode(uint16_t dest_segment, int16_t buffered) {
    GifState& g = gif_state;
    g.saved_line_limit = screen_mode.line_limit;
    g.block_count = 0;
    g.comment_length = 0;
    g.comment_fill = 0;
    g.comment_tried = 0;
    g.disposal = 0;
    g.transparent = g.user_input = g.area_saved = 0;
    g.display_prepared = 0;
    g.global_translate = surface.translate_table;
    release_resources(RELEASE_COMMENT);
    overlay_before = Overlay{surface.overlay_mode, surface.transparent_color};

    attach_decode_buffer();
    int16_t r = refill_read_buffer() == 0 ? FILE_ERROR : 0;
    while (r == 0) {
        r = scan_for_block();
        if (r <= 0) break;
        ++g.block_count;
        r = draw_block(r, dest_segment, buffered);
        if (r == 0) r = after_block(dest_segment, buffered);
        g.transparent = 0;
    }
    if (r == KEY_ESCAPE) release_saved_area();
    g.disposal = 0;
    screen_mode.line_limit = g.saved_line_limit;
    end_transparency();
    return r;
}

}  // namespace

int16_t read_gif(int16_t phase, uint16_t dest_segment, int16_t buffered) {
    return phase == 0 ? read_header() : decode(dest_segment, buffered);
}

}  // namespace kavo
