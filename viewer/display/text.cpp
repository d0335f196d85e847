// The text-line renderer: each font row becomes one pixel row in line_buffer
// and goes out through put_line, vscale times.
#include "viewer/display/text.h"

#include <algorithm>
#include <cstring>

#include "viewer/display/font.h"
#include "viewer/display/surface.h"

namespace kavo {

namespace {

constexpr uint8_t kHiColorForeground = 0xFF;
constexpr uint8_t kFifteenBitForeground = 0x7F;  // keeps the unused top bit of 5-5-5 clear
constexpr uint8_t kFifteenBitKind = 2;

// Writes the set bits of glyph row g, hscale pixels each, from pixel `start`;
// pixels beyond the row are dropped.
void draw_glyph(std::span<uint8_t> row, uint8_t g, std::size_t start, int hscale,
                std::span<const uint8_t> foreground) {
    const std::size_t b = foreground.size();
    std::size_t pixel = start;
    for (int bit = 7; bit >= 0; --bit) {
        for (int k = 0; k < hscale; ++k, ++pixel) {
            const std::size_t at = pixel * b;
            if (at + b > row.size()) return;
            if (g & (1u << bit))
                std::copy(foreground.begin(), foreground.end(),
                          row.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

// Lays out font row r of `text` in `row` (already filled with background).
void draw_glyph_row(std::span<uint8_t> row, const char* text, std::size_t length, uint16_t r,
                    int hscale, int cell_width, std::span<const uint8_t> foreground) {
    const std::size_t pixels = row.size() / foreground.size();
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t start = i * static_cast<std::size_t>(std::max(cell_width, 0));
        if (start >= pixels) break;  // this cell and the ones after it lie beyond the line
        draw_glyph(row, font_row(static_cast<uint8_t>(text[i]), r), start, hscale, foreground);
    }
}

}  // namespace

int16_t render_text_line(const char* text, int16_t vscale, int16_t hscale, int16_t x, int16_t y,
                         int16_t width, int16_t cell_width, uint8_t foreground,
                         uint8_t background, int16_t translate) {
    const std::size_t b = std::max<uint8_t>(screen_mode.bytes_per_pixel, 1);
    const uint16_t height = current_font.char_height;
    const int rows = std::max<int16_t>(vscale, 1);
    const int across = std::max<int16_t>(hscale, 1);
    const std::size_t length = std::strlen(text);

    std::array<uint8_t, 4> fg_bytes{};
    fg_bytes.fill(b == 1                                ? foreground
                  : screen_mode.kind == kFifteenBitKind ? kFifteenBitForeground
                                                        : kHiColorForeground);
    const std::span<const uint8_t> fg(fg_bytes.data(), std::min<std::size_t>(b, 4));

    // The row in bytes, bounded by the line buffer.
    const std::size_t bytes =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<int16_t>(width, 0)) * b,
                              kLineBufferSize);
    const auto x_bytes = static_cast<uint16_t>(static_cast<uint16_t>(x) * b);
    std::array<uint8_t, kLineBufferSize> row{};
    const std::span<uint8_t> pixels(row.data(), bytes);

    for (uint16_t r = 0; r < height; ++r) {
        std::fill(pixels.begin(), pixels.end(), background);
        draw_glyph_row(pixels, text, length, r, across, cell_width, fg);
        for (int v = 0; v < rows; ++v) {
            // put_line may translate, double or pack line_buffer in place, so
            // every screen row starts again from the untranslated glyph row
            // and is translated once, like the first.
            std::copy(pixels.begin(), pixels.end(), surface.line_buffer.begin());
            const int16_t t = b == 1 ? translate : 0;
            const auto screen_row = static_cast<uint16_t>(y + r * rows + v);
            put_line(surface.dest_segment, x_bytes, screen_row, surface.buffered,
                     static_cast<uint16_t>(bytes), t);
        }
    }
    return static_cast<int16_t>(y + height * rows);
}

}  // namespace kavo
