// Makes the sample pictures: draws each one on the virtual PC's screen and
// saves it with the viewer's own GIF writer. The animation and the picture
// with comments are GIF89a files put together here from images the writer
// made, with graphic control and comment blocks added between them.
//
//   kavo_samples OUTPUT_DIR
//
// Pictures: GRADIENT (256 colours), ILACE (the same, interlaced), CUBE
// (6 x 6 x 6 colour cube and greys), TALL (640 x 1200 for panning), TEXT
// and LINES (16 colours), MONO (2 colours), ANIM (four images with delays
// and a transparent colour), COMMENT (with two comment blocks).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "pc/video/bios.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/writer.h"

namespace {

namespace fs = std::filesystem;
using kavo::Rgb;

// Answers every question of the save dialog with Y; time passes instantly.
class SaveHost final : public pc::Host {
public:
    // The clock moves on by 55 ms per idle call and stands still in between, so a wait gets its
    // time by calling idle. When the wait is for a key, a Y is typed in, which lets a dialog go on
    // without a person.
    void idle(pc::Idle why) override {
        now_ += 55;
        if (why == pc::Idle::Key) pc::type_key('Y', 0x15);
    }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
};

// A picture drawn in memory first, then put on the screen row by row.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // The width is widened to size_t before the multiply, so the product is not worked out in int.
    // Pixels lie row by row, with pixel (x, y) at y * width + x.
    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    // Points outside the canvas are dropped here. The shape and text methods draw through this and
    // do no clipping of their own.
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
    }
    void fill(const std::function<uint8_t(int, int)>& f) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) set(x, y, f(x, y));
        }
    }
    // Both corners are included: rect(0, 0, 639, 1, c) colours 640 x 2 pixels. If x1 < x0 or y1 <
    // y0 nothing is drawn.
    void rect(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) set(x, y, c);
        }
    }
    // Bresenham's line for all directions, with both end points drawn. dy is held as a negative
    // number so that one error term serves both axes. From (0, 0) to (2, 1), dx = 2, dy = -1 and
    // err starts at 1; the pixels are (0, 0), (1, 1) and (2, 1).
    void line(int x0, int y0, int x1, int y1, uint8_t c) {
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            set(x0, y0, c);
            if (x0 == x1 && y0 == y1) return;
            // Both tests below use this one value, taken before err changes, so a single pass can
            // step in x and y together and make a diagonal move.
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // Walks the full turn in 8 * r steps. Neighbouring points are pi / 4, about 0.79 pixel, apart
    // along the arc whatever the radius, so the outline has no gaps. A radius of 0 draws nothing.
    void circle(int cx, int cy, int r, uint8_t c) {
        for (int a = 0; a < 8 * r; ++a) {
            const double t = a * M_PI / (4.0 * r);
            set(cx + static_cast<int>(std::lround(r * std::cos(t))), cy + static_cast<int>(std::lround(r * std::sin(t))), c);
        }
    }
    // Text in the built-in 8 x 16 font, each glyph bit scale x scale pixels.
    void text(int x, int y, std::string_view s, uint8_t c, int scale = 1) {
        const auto& font = kavo::builtin_font();
        for (size_t i = 0; i < s.size(); ++i) {
            // The cast keeps characters above 127 from becoming negative indices where char is
            // signed; text_page draws codes up to 255.
            const auto ch = static_cast<uint8_t>(s[i]);
            for (int r = 0; r < 16; ++r) {
                const uint8_t bits = font[ch * 16u + static_cast<unsigned>(r)];
                for (int b = 0; b < 8; ++b) {
                    // The top bit of a glyph byte is its leftmost pixel; clear bits leave the
                    // canvas as it was, so text has no background of its own.
                    if (!(bits & (0x80 >> b))) continue;
                    // At scale 2, bit 3 of the second character starts at x + (8 + 3) * 2 = x +
                    // 22.
                    const int px = x + (static_cast<int>(i) * 8 + b) * scale;
                    rect(px, y + r * scale, px + scale - 1, y + r * scale + scale - 1, c);
                }
            }
        }
    }
};

// A 640-wide screen in 256 colours (ET-4000 mode 2Eh, lines up to 1638) or
// 16 colours (planar mode 12h).
bool set_screen(bool colors256) {
    using namespace kavo;
    // The mode is set first, so if that fails the viewer's state below has not been touched.
    if (!pc::set_mode(colors256 ? 0x2E : 0x12, false)) return false;
    // Starts from a fresh state so that nothing set for the previous picture carries over. The
    // translate table is part of it and has to be filled after this line.
    surface = SurfaceState{};
    settings.color256 = colors256 ? 1 : 0;
    mode_selection.graphics_on = 1;
    mode_selection.chipset_index = TS4000;
    screen_mode = ScreenMode{};
    screen_mode.screen_width = 640;
    screen_mode.screen_height = 480;
    screen_mode.bytes_per_pixel = 1;
    for (size_t i = 0; i < 256; ++i) surface.translate_table[i] = static_cast<uint8_t>(i);
    if (colors256) {
        screen_mode.bytes_per_line = 640;
        screen_mode.bits_per_pixel = 8;
        screen_mode.kind = 1;
        screen_mode.planes = 1;
        screen_mode.bank_count = 16;
        // 1638 lines of 640 bytes are 1,048,320 bytes, the most whole lines that fit in 1 MB. The
        // 1200 rows of the TALL picture stay below this limit.
        screen_mode.line_limit = 1638;
        surface.banks_needed = 16;
        surface.banking_enabled = 1;
        surface.linear_screen = 1;
        surface.bank_set = kBankUnknown;
    } else {
        // One bit per pixel in each of four planes: 640 / 8 = 80 bytes. The line limit follows
        // from 64 KB per plane, as 819 * 80 = 65,520.
        screen_mode.bytes_per_line = 80;
        screen_mode.bits_per_pixel = 1;
        screen_mode.planes = 4;
        screen_mode.bank_count = 1;
        screen_mode.line_limit = 819;
        surface.banks_needed = 1;
    }
    return true;
}

struct Sample {
    std::string name;  // without extension
    bool colors256;
    uint16_t color_count;
    // The palette and the drawing are held as functions and called when the picture's turn comes,
    // so the table in main holds no pixels.
    std::function<std::array<Rgb, 256>()> palette;
    std::function<Canvas()> draw;
    int16_t interlaced = 0;
};

// Fills the first 16 entries from the standard EGA registers; the others stay black.
std::array<Rgb, 256> ega_colors() {
    std::array<Rgb, 256> p{};
    const auto regs = kavo::standard_ega_registers();
    for (size_t i = 0; i < 16; ++i) p[i] = kavo::ega_to_rgb(regs[i]);
    return p;
}

// Goes round the colour wheel in six sections. In each, one channel is full, one is zero and one
// rises with f or falls with g. Entry 64 has h = 1.5, so k = 1, f = 127, g = 128 and the colour is
// (128, 255, 0).
std::array<Rgb, 256> rainbow() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 256; ++i) {
        const double h = i / 256.0 * 6.0;
        const int k = static_cast<int>(h);
        const auto f = static_cast<uint8_t>((h - k) * 255);
        const auto g = static_cast<uint8_t>(255 - f);
        const Rgb table[6] = {{255, f, 0}, {g, 255, 0}, {0, 255, f}, {0, g, 255}, {f, 0, 255}, {255, 0, g}};
        p[static_cast<size_t>(i)] = table[k % 6];
    }
    return p;
}

// The index is red * 36 + green * 6 + blue with levels 0 to 5, and a level times 51 reaches 255.
// Entry 100 has levels 2, 4, 4 and becomes (102, 204, 204). colour_cube and make_commented build
// their indices by the same formula.
std::array<Rgb, 256> cube() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 216; ++i) {
        p[static_cast<size_t>(i)] = Rgb{static_cast<uint8_t>(i / 36 * 51), static_cast<uint8_t>(i / 6 % 6 * 51),
                                        static_cast<uint8_t>(i % 6 * 51)};
    }
    for (int i = 216; i < 256; ++i) {
        // Spreads 40 greys evenly over the full range: entry 216 is black and entry 255, at 39 *
        // 255 / 39, is white.
        const auto v = static_cast<uint8_t>((i - 216) * 255 / 39);
        p[static_cast<size_t>(i)] = Rgb{v, v, v};
    }
    return p;
}

std::array<Rgb, 256> black_and_white() {
    std::array<Rgb, 256> p{};
    p[1] = Rgb{255, 255, 255};
    return p;
}

Canvas gradient() {
    Canvas c(640, 480);
    c.fill([](int x, int y) {
        const double dx = x - 320, dy = y - 240;
        // The sum can pass 255, so it is wrapped: at (639, 479) it is 378, which becomes index
        // 122. The palette is a closed wheel, so the wrap shows no hard edge.
        return static_cast<uint8_t>(static_cast<int>(x / 5 + y / 4 + std::sqrt(dx * dx + dy * dy) / 3) & 0xFF);
    });
    c.rect(200, 200, 440, 280, 0);
    c.text(220, 224, "GRADIENT", 128, 2);
    return c;
}

Canvas colour_cube() {
    // Index 215 is the last cube entry, white, and serves as the page colour.
    Canvas c(640, 480, 215);
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                // Red picks one of six blocks across, blue the column inside a block and green the
                // row. The last cell ends at x = 629 and y = 370, clear of the caption at 380 and
                // the grey bars at 400.
                const int x = 10 + r * 105 + b * 16, y = 20 + g * 60;
                c.rect(x, y, x + 14, y + 50, static_cast<uint8_t>(r * 36 + g * 6 + b));
            }
        }
    }
    for (int i = 0; i < 40; ++i) c.rect(i * 16, 400, i * 16 + 15, 479, static_cast<uint8_t>(216 + i));
    c.text(10, 380, "216-colour cube and 40 greys", 0);
    return c;
}

Canvas tall() {
    Canvas c(640, 1200);
    // Colours change every 5 rows, and each 80-pixel column is shifted by 8 entries from the one
    // on its left, so movement shows when panning either way.
    c.fill([](int x, int y) { return static_cast<uint8_t>((y / 5 + (x / 80) * 8) & 0xFF); });
    for (int y = 0; y < 1200; y += 100) {
        c.rect(0, y, 639, y + 1, 0);
        c.text(8, y + 6, "row " + std::to_string(y), 0, 2);
    }
    return c;
}

Canvas text_page() {
    Canvas c(640, 480, 1);
    c.text(16, 16, "kavo sample pictures", 15, 3);
    c.text(16, 80, "Sixteen colours on a planar screen:", 14);
    for (int i = 0; i < 16; ++i) c.rect(16 + i * 38, 104, 48 + i * 38, 136, static_cast<uint8_t>(i));
    for (int row = 0; row < 7; ++row) {
        std::string line;
        // Seven rows of 32 characters cover codes 32 to 255; the last row starts at 32 + 6 * 32 =
        // 224.
        for (int k = 0; k < 32; ++k) line += static_cast<char>(32 + row * 32 + k);
        c.text(16, 160 + row * 24, line, static_cast<uint8_t>(9 + row % 7), 1);
    }
    c.text(16, 340, "Keys while viewing: g i m u < > save as GIF", 10);
    c.text(16, 364, "Enter: next picture   Esc: back to the menu", 11);
    return c;
}

Canvas line_art() {
    Canvas c(640, 480, 0);
    // 64 spokes, pi / 32 apart, make one full turn. Their colours run from 1 to 15, leaving out 0,
    // which is the background.
    for (int i = 0; i < 64; ++i) {
        const double t = i * M_PI / 32;
        c.line(320, 240, 320 + static_cast<int>(220 * std::cos(t)), 240 + static_cast<int>(220 * std::sin(t)),
               static_cast<uint8_t>(1 + i % 15));
    }
    for (int r = 20; r < 240; r += 20) c.circle(320, 240, r, static_cast<uint8_t>(r / 20 % 15 + 1));
    c.rect(0, 0, 639, 1, 15);
    c.rect(0, 478, 639, 479, 15);
    c.rect(0, 0, 1, 479, 15);
    c.rect(638, 0, 639, 479, 15);
    c.text(8, 8, "LINES", 15, 2);
    return c;
}

Canvas mono() {
    Canvas c(320, 200, 0);
    for (int y = 0; y < 200; y += 20) {
        for (int x = 0; x < 320; x += 20) {
            // Squares whose column and row numbers add up to an odd number are set, which gives a
            // checkerboard.
            if ((x / 20 + y / 20) % 2) c.rect(x, y, x + 19, y + 19, 1);
        }
    }
    c.rect(60, 80, 260, 120, 0);
    c.text(100, 84, "2 COLOURS", 1, 2);
    return c;
}

// Draws the canvas at the top left and saves it as OUT\<name>.GIF.
bool save(const fs::path& out, const std::string& name, const Canvas& c, bool colors256, uint16_t color_count,
          const std::array<Rgb, 256>& palette, int16_t interlaced = 0) {
    using namespace kavo;
    // Must come first: it resets the surface and the screen mode, and the lines below then fill in
    // the picture's own palette, rows and visible size.
    if (!set_screen(colors256)) return false;
    palette_state = PaletteState{};
    std::copy(palette.begin(), palette.end(), palette_state.current_palette.begin());
    image_header.color_count = color_count;
    for (int y = 0; y < c.height; ++y) {
        // Rows travel through the shared line buffer, one at a time, and put_line takes them from
        // there to the screen.
        std::copy_n(c.pixels.begin() + static_cast<long>(y) * c.width, c.width, surface.line_buffer.begin());
        put_line(kWindowSegment, 0, static_cast<uint16_t>(y), 0, static_cast<uint16_t>(c.width), 0);
    }
    // A picture taller than the screen is kept in display memory below it;
    // the writer takes all of its rows.
    screen_mode.visible_width = static_cast<uint16_t>(c.width);
    screen_mode.visible_height = static_cast<uint16_t>(c.height);
    settings.left_margin = settings.top_margin = 0;
    // An older file of this name is removed so that the check at the end finds a file only if this
    // call made one.
    fs::remove(out / (name + ".GIF"));
    std::array<char, kOutputNameSize> dos_name{};
    // The name goes in without an extension. The virtual PC is started with the output directory
    // as its start directory, and the finished file is looked for there.
    std::snprintf(dos_name.data(), dos_name.size(), "C:\\%s", name.c_str());
    write_gif(dos_name, interlaced, GIF_NORMAL);
    restore_all_areas();
    return fs::exists(out / (name + ".GIF"));
}

std::vector<uint8_t> read_file(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, which split_gif turns down by its size.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The parts of a GIF87a file as the writer makes it.
struct GifParts {
    std::vector<uint8_t> screen;   // 13 bytes
    std::vector<uint8_t> table;    // global colour table
    std::vector<uint8_t> image;    // "," descriptor, code size, sub-blocks, terminator
};

// Does not walk the blocks: it expects one image directly after the colour table and takes
// everything up to the final ';' as that image. On false, parts is left unchanged.
bool split_gif(const std::vector<uint8_t>& f, GifParts& parts) {
    if (f.size() < 13 + 11 || std::memcmp(f.data(), "GIF87a", 6) != 0) return false;
    // The top bit of the flags says a global table is present, and the low three bits n give 2 <<
    // n entries of 3 bytes. With n = 7 that is 256 entries, 768 bytes.
    const size_t table = (f[10] & 0x80) ? 3u * (2u << (f[10] & 7)) : 0;
    const size_t image = 13 + table;
    if (f.size() < image + 12 || f[image] != ',' || f.back() != ';') return false;
    parts.screen.assign(f.begin(), f.begin() + 13);
    parts.table.assign(f.begin() + 13, f.begin() + static_cast<long>(image));
    parts.image.assign(f.begin() + static_cast<long>(image), f.end() - 1);
    return true;
}

// Overwrites two existing bytes, low byte first, so the vector must already reach past at + 1. 320
// is stored as 0x40, 0x01.
void put16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void append_sub_blocks(std::vector<uint8_t>& out, std::string_view text) {
    // A sub-block's length is a single byte, so text is cut into pieces of at most 255: 600
    // characters give 255, 255 and 90. The zero length after the loop ends the chain, and is all
    // that empty text produces.
    for (size_t i = 0; i < text.size(); i += 255) {
        const size_t n = std::min<size_t>(255, text.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
}

struct Frame {
    Canvas canvas;
    int left, top;
    int delay;        // 1/100 s
    int transparent;  // index, or -1
};

// Four images on a 320 x 200 screen: a background, then sprites with a
// transparent colour, each shown for a while.
bool make_animation(const fs::path& out) {
    // All frames are saved with this one palette, which is why the first frame's global table can
    // serve for the later images too.
    const auto palette = rainbow();
    std::vector<Frame> frames;
    Canvas back(320, 200);
    back.fill([](int x, int y) { return static_cast<uint8_t>((x + y) / 3 & 0xFF); });
    back.text(8, 8, "ANIMATION", 0, 2);
    frames.push_back({back, 0, 0, 60, -1});
    for (int k = 0; k < 3; ++k) {
        Canvas sprite(64, 64, 255);  // 255 is transparent
        // Ring colours go up to 40 + 2 * 60 + 30 = 190 and the centre square up to 160, so no
        // drawn pixel takes the transparent index 255.
        for (int r = 30; r > 0; r -= 6) sprite.circle(32, 32, r, static_cast<uint8_t>(40 + k * 60 + r));
        sprite.rect(28, 28, 36, 36, static_cast<uint8_t>(k * 80));
        frames.push_back({sprite, 40 + k * 90, 60 + (k % 2) * 50, 50, 255});
    }
    std::vector<uint8_t> file{'G', 'I', 'F', '8', '9', 'a'};
    bool first = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const std::string name = "FRAME" + std::to_string(i);
        if (!save(out, name, f.canvas, true, 256, palette)) return false;
        GifParts parts;
        const bool ok = split_gif(read_file(out / (name + ".GIF")), parts);
        // Removed before the result is tested, so the temporary frame goes away even when it could
        // not be split.
        fs::remove(out / (name + ".GIF"));
        if (!ok) return false;
        if (first) {
            // Leaves out the 6-byte signature, since the new file has its own. The offsets below
            // therefore count from the width: 0 is the width, 2 the height.
            std::vector<uint8_t> screen(parts.screen.begin() + 6, parts.screen.end());
            put16(screen, 0, 320);
            put16(screen, 2, 200);
            file.insert(file.end(), screen.begin(), screen.end());
            file.insert(file.end(), parts.table.begin(), parts.table.end());
            // Loop forever (application extension understood by most viewers).
            const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                    3, 1, 0, 0, 0};
            file.insert(file.end(), std::begin(loop), std::end(loop));
            first = false;
        }
        // The disposal code starts at bit 2, and 1 leaves the image standing, so sprites add up
        // over the background. Bit 0 turns the transparent index on. The background gets 4 and the
        // sprites 5.
        const uint8_t flags = static_cast<uint8_t>((1 << 2) | (f.transparent >= 0 ? 1 : 0));  // do not dispose
        // A control block applies to the image that follows it, so it goes in just before. For the
        // background, -1 is written as 0, which has no effect while bit 0 of the flags is clear.
        const uint8_t control[] = {0x21, 0xF9, 4, flags, static_cast<uint8_t>(f.delay), static_cast<uint8_t>(f.delay >> 8),
                                   static_cast<uint8_t>(std::max(f.transparent, 0)), 0};
        file.insert(file.end(), std::begin(control), std::end(control));
        std::vector<uint8_t> image = parts.image;
        // Byte 0 of the descriptor is the ',', so left is at 1 and top at 3.
        put16(image, 1, f.left);
        put16(image, 3, f.top);
        file.insert(file.end(), image.begin(), image.end());
    }
    // split_gif cut the trailer off each frame, so one is added for the whole file.
    file.push_back(';');
    std::ofstream(out / "ANIM.GIF", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                           static_cast<std::streamsize>(file.size()));
    return true;
}

// A picture with two comment blocks before its image.
bool make_commented(const fs::path& out) {
    Canvas c(320, 200);
    // Integer division, left to right, makes the steps. At (200, 100) red is 135 / 36 = 3, giving
    // 108, green gives 18 and blue 22 % 6 = 4: index 130. The largest result is 215, so the greys
    // are not touched.
    c.fill([](int x, int y) { return static_cast<uint8_t>(x * 216 / 320 / 36 * 36 + y * 6 / 200 * 6 + (x / 9) % 6); });
    c.rect(40, 80, 280, 120, 255);
    c.text(56, 92, "has comments", 0, 1);
    if (!save(out, "CMNTTMP", c, true, 256, cube())) return false;
    GifParts parts;
    const bool ok = split_gif(read_file(out / "CMNTTMP.GIF"), parts);
    fs::remove(out / "CMNTTMP.GIF");
    if (!ok) return false;
    std::vector<uint8_t> file{'G', 'I', 'F', '8', '9', 'a'};
    file.insert(file.end(), parts.screen.begin() + 6, parts.screen.end());
    file.insert(file.end(), parts.table.begin(), parts.table.end());
    // 0x21, 0xFE opens a comment extension. Both comments go between the colour table and the
    // image, the point where split_gif divided the file.
    file.insert(file.end(), {0x21, 0xFE});
    append_sub_blocks(file, "A sample picture made by the kavo sample maker. ");
    file.insert(file.end(), {0x21, 0xFE});
    append_sub_blocks(file, "Its colours are a 6 x 6 x 6 cube and 40 greys.");
    file.insert(file.end(), parts.image.begin(), parts.image.end());
    file.push_back(';');
    std::ofstream(out / "COMMENT.GIF", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                              static_cast<std::streamsize>(file.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavo_samples OUTPUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    // With ec this does not throw on failure; the directory test below decides, and a directory
    // that already exists is fine.
    fs::create_directories(out, ec);
    if (!fs::is_directory(out)) {
        std::fprintf(stderr, "kavo_samples: cannot make %s\n", out.c_str());
        return 1;
    }
    pc::MachineConfig config;
    config.start_dir = out;
    config.data_dir = out / ".kavo-data";
    std::string error;
    if (!pc::boot(config, error)) {
        std::fprintf(stderr, "kavo_samples: %s\n", error.c_str());
        return 1;
    }
    SaveHost host;
    // Has to be in place before the first save, whose dialog waits for keys that this host
    // supplies.
    pc::set_host(&host);
    kavo::use_builtin_font();

    const std::vector<Sample> samples = {
        {"GRADIENT", true, 256, rainbow, gradient},
        {"ILACE", true, 256, rainbow, gradient, 1},
        {"CUBE", true, 256, cube, colour_cube},
        {"TALL", true, 256, rainbow, tall},
        {"TEXT", false, 16, ega_colors, text_page},
        {"LINES", false, 16, ega_colors, line_art},
        {"MONO", false, 2, black_and_white, mono},
    };
    int made = 0, failed = 0;
    // Prints and counts a result without stopping, so one failed picture does not keep the others
    // from being made; the exit code turns to 1 at the end.
    auto report = [&](const std::string& name, bool ok) {
        std::printf("%s %s\n", ok ? "made" : "FAILED", (out / (name + ".GIF")).c_str());
        (ok ? made : failed)++;
    };
    try {
        for (const Sample& s : samples) {
            report(s.name, save(out, s.name, s.draw(), s.colors256, s.color_count, s.palette(), s.interlaced));
        }
        report("ANIM", make_animation(out));
        report("COMMENT", make_commented(out));
    } catch (const pc::ProgramExit& e) {
        std::fprintf(stderr, "kavo_samples: the virtual PC stopped (%d)\n", e.code);
        return 1;
    }
    // The virtual PC's data directory was put inside the output directory and is cleared away,
    // leaving the pictures.
    fs::remove_all(out / ".kavo-data", ec);
    std::printf("%d sample pictures in %s\n", made, out.c_str());
    return failed == 0 ? 0 : 1;
}
