// Scanout: display memory through the palette registers and the DAC into
// an RGB frame, from the CRT start address, per layout.
#include "pc/video/scanout.h"

#include <algorithm>
#include <array>
#include <span>

#include "pc/video/adapter.h"
#include "pc/video/ai8514.h"
#include "pc/video/rom_font.h"

namespace pc {
namespace {

using Lut256 = std::array<uint32_t, 256>;
using Lut16 = std::array<uint32_t, 16>;

// Packs as 0x00RRGGBB without masking, so each component must already be 0-255: rgb(0x12, 0x34,
// 0x56) is 0x123456.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

Lut256 dac_lut() {
    Lut256 lut;
    const Dac& d = adapter.dac;
    for (size_t i = 0; i < 256; ++i) {
        // The mask applies before the lookup, so pixel values can share an entry: with pel_mask
        // 0x0F, value 0x1F shows entry 0x0F.
        const auto& e = d.rgb[i & d.pel_mask];
        lut[i] = rgb(dac_to_8bit(e[0]), dac_to_8bit(e[1]), dac_to_8bit(e[2]));
    }
    return lut;
}

// The 16 colours of text and 16-colour modes: palette register, then the
// DAC on a VGA; on an EGA the palette register's rgbRGB value drives the
// monitor directly.
Lut16 sixteen_lut(const Lut256& dac) {
    Lut16 lut;
    for (uint8_t c = 0; c < 16; ++c) {
        if (board().vga) {
            lut[c] = dac[dac_index_for(c)];
        } else {
            uint8_t p = palette_register(c);
            lut[c] = rgb(dac_to_8bit(ega_component(p, 0)), dac_to_8bit(ega_component(p, 1)),
                         dac_to_8bit(ega_component(p, 2)));
        }
    }
    return lut;
}

// Bytes [address, address + n) of display memory (wrapping at its end):
// a pointer into memory, or into `scratch` when the run wraps.
const uint8_t* memory_run(uint32_t address, size_t n, std::vector<uint8_t>& scratch) {
    const ZeroedMemory& vram = adapter.vram;
    // Masking stands in for a modulo only while the memory size is a power of two and not zero;
    // scanout() turns away empty memory first.
    size_t mask = vram.size() - 1;
    address &= static_cast<uint32_t>(mask);
    // With 0x40000 bytes of memory, 80 bytes from 0x3FFF0 fail this test: 16 come from the end and
    // 64 from offset 0. A pointer into `scratch` holds only until the next call that uses the same
    // vector.
    if (address + n <= vram.size()) return vram.data() + address;
    scratch.resize(n);
    for (size_t i = 0; i < n; ++i) scratch[i] = vram[(address + i) & mask];
    return scratch.data();
}

// spread[b] holds bit i of b (bit 7 first) in byte i of the result, so four
// planes combine into eight 4-bit pixel indices with shifts and ORs.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[static_cast<size_t>(b)] |= uint64_t{1} << (8 * i);
    // For example, t[0x81] is 0x0100000000000001: the leftmost pixel in the lowest byte, the
    // rightmost in the highest.
    return t;
}
constexpr auto kSpread = make_spread();

// Writes kTextColumns * 8 by kTextRows * 16 pixels with no clipping, so the frame must be at least
// that large. The whole page is fetched as one run, so a wrap at the end of memory is handled
// once.
void scan_text(Frame& f, const Lut16& lut) {
    uint32_t start = display_start_bytes();
    std::vector<uint8_t> scratch;
    const uint8_t* cells = memory_run(start, kTextColumns * kTextRows * 2, scratch);
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const uint8_t* cell = cells + (row * kTextColumns + col) * 2;
            // All four high attribute bits choose the background, so bit 7 gives a bright
            // background and not blinking: 0x1E is colour 14 on colour 1.
            uint32_t fg = lut[cell[1] & 0x0F], bg = lut[cell[1] >> 4];
            // Glyphs come from the ROM font; fonts a program loads into display memory have no
            // effect here.
            const uint8_t* glyph = &rom_font_8x16[static_cast<size_t>(cell[0]) * 16];
            for (int line = 0; line < 16; ++line) {
                uint32_t* out = &f.rgb[static_cast<size_t>((row * 16 + line) * f.width + col * 8)];
                uint8_t bits = glyph[line];
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    }
}

void scan_planar(Frame& f, const Lut16& lut) {
    const ModeSpec& m = adapter.mode;
    uint32_t start = display_start_bytes();
    // Rounded up so that a width that is no multiple of 8 still gets its last partial byte; the
    // pixel loop then stops at the frame's width.
    size_t bytes = static_cast<size_t>((f.width + 7) / 8);
    std::vector<uint8_t> scratch;
    for (int y = 0; y < f.height; ++y) {
        // Planar offsets are 4 bytes apart in memory (planes interleaved).
        const uint8_t* src = memory_run((start + static_cast<uint32_t>(y) * m.pitch) * 4, bytes * 4, scratch);
        uint32_t* out = &f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width)];
        int x = 0;
        for (size_t i = 0; i < bytes; ++i, src += 4) {
            // Plane p supplies bit p of the index: plane bytes 0x80, 0, 0x80, 0 make the leftmost
            // pixel colour 5.
            uint64_t pix = kSpread[src[0]] | (kSpread[src[1]] << 1) | (kSpread[src[2]] << 2) | (kSpread[src[3]] << 3);
            for (int k = 0; k < 8 && x < f.width; ++k, ++x) out[x] = lut[(pix >> (8 * k)) & 0x0F];
        }
    }
}

// Linear layouts: each row is a run of bytes; `pixel` turns the bytes of
// one pixel into RGB.
template <int BytesPerPixel, typename Pixel>
void scan_linear(Frame& f, Pixel pixel) {
    const ModeSpec& m = adapter.mode;
    uint32_t start = display_start_bytes();
    size_t row_bytes = static_cast<size_t>(f.width) * BytesPerPixel;
    std::vector<uint8_t> scratch;
    for (int y = 0; y < f.height; ++y) {
        // Rows start `pitch` bytes apart, which may be more than the visible width. Each row is
        // fetched separately, so only a row that crosses the end of memory is copied.
        const uint8_t* src = memory_run(start + static_cast<uint32_t>(y) * m.pitch, row_bytes, scratch);
        uint32_t* out = &f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width)];
        for (int x = 0; x < f.width; ++x, src += BytesPerPixel) out[x] = pixel(src);
    }
}

void scan_packed4(Frame& f, const Lut16& lut) {
    const ModeSpec& m = adapter.mode;
    uint32_t start = display_start_bytes();
    size_t row_bytes = static_cast<size_t>(f.width + 1) / 2;
    std::vector<uint8_t> scratch;
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* src = memory_run(start + static_cast<uint32_t>(y) * m.pitch, row_bytes, scratch);
        uint32_t* out = &f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width)];
        // Byte 0xA3 shows as colours 10, 3 from left to right, or as 3, 10 when low_nibble_left is
        // set.
        const int left_shift = m.low_nibble_left ? 0 : 4, right_shift = 4 - left_shift;
        for (int x = 0; x < f.width; ++x) out[x] = lut[(src[x / 2] >> ((x & 1) ? right_shift : left_shift)) & 0x0F];
    }
}

// Repeating the top bits in the low ones makes the range reach both ends: 0 stays 0, 16 becomes
// 132 and 31 becomes 255.
constexpr uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
constexpr uint32_t expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// Every 15- or 16-bit pixel word as RGB, built on first use.
const std::vector<uint32_t>& word_lut(bool six_bit_green) {
    auto make = [](bool g6) {
        std::vector<uint32_t> lut(65536);
        for (uint32_t w = 0; w < 65536; ++w) {
            // The 15-bit form masks red as well, so bit 15 of the word has no effect on the
            // colour.
            lut[w] = g6 ? rgb(expand5(w >> 11), expand6((w >> 5) & 63), expand5(w & 31))
                        : rgb(expand5((w >> 10) & 31), expand5((w >> 5) & 31), expand5(w & 31));
        }
        return lut;
    };
    // Both tables are built on the first call, whichever is asked for, and live until the program
    // ends, so callers may keep pointers into them.
    static const std::vector<uint32_t> lut15 = make(false);
    static const std::vector<uint32_t> lut16 = make(true);
    return six_bit_green ? lut16 : lut15;
}

}  // namespace

void scanout(Frame& f) {
    if (adapter_display_on()) {
        scan_adapter_display(f);
        return;
    }
    const ModeSpec& m = adapter.mode;
    f.width = m.width;
    f.height = m.height;
    // Sized before the blanking test so that a blanked frame still has the mode's dimensions.
    f.rgb.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    if (adapter.vram.empty() || !(adapter.attr_index & attr::kPaletteSource)) {
        std::fill(f.rgb.begin(), f.rgb.end(), 0u);  // palette being loaded: the screen is blanked
        return;
    }
    // Rebuilt for every frame, so palette and DAC changes show in the next one without any notice
    // to this code.
    const Lut256 dac = dac_lut();
    const Lut16 sixteen = sixteen_lut(dac);
    switch (m.layout) {
        case Layout::Text: scan_text(f, sixteen); break;
        case Layout::Planar4: scan_planar(f, sixteen); break;
        case Layout::Packed4: scan_packed4(f, sixteen); break;
        case Layout::Bits8: scan_linear<1>(f, [&dac](const uint8_t* p) { return dac[p[0]]; }); break;
        case Layout::Bits15:
        case Layout::Bits16: {
            const uint32_t* words = word_lut(m.layout == Layout::Bits16).data();
            // The low byte comes first in memory: bytes 0x1F, 0x00 form word 0x001F, pure blue.
            scan_linear<2>(f, [words](const uint8_t* p) { return words[p[0] | (p[1] << 8)]; });
            break;
        }
        case Layout::Bits24:
            // red_pos 0 means red is in the first byte; any other value is taken as blue, green,
            // red order.
            if (m.red_pos == 0) scan_linear<3>(f, [](const uint8_t* p) { return rgb(p[0], p[1], p[2]); });
            else scan_linear<3>(f, [](const uint8_t* p) { return rgb(p[2], p[1], p[0]); });
            break;
        case Layout::Bits32:
            // The fourth byte of each pixel is ignored.
            if (m.red_pos == 0) scan_linear<4>(f, [](const uint8_t* p) { return rgb(p[0], p[1], p[2]); });
            else scan_linear<4>(f, [](const uint8_t* p) { return rgb(p[2], p[1], p[0]); });
            break;
    }
}

// `visible` is set only after every check has passed; the early returns leave it at its default.
TextCursor text_cursor() {
    TextCursor c;
    if (!text_mode_active()) return c;
    const auto& r = adapter.crtc.value;
    uint8_t start = r[crtc::kCursorStart], end = r[crtc::kCursorEnd] & 0x1F;
    // Bit 5 of the cursor start register switches the cursor off.
    if (start & 0x20) return c;
    uint32_t location = (static_cast<uint32_t>(r[crtc::kCursorHigh]) << 8) | r[crtc::kCursorLow];
    // The cursor location counts character cells while the display start is in bytes, two per
    // cell.
    uint32_t first = display_start_bytes() / 2;
    // The first comparison must come before the subtraction, which is unsigned and would wrap for
    // a cursor above the page. With 80 columns, location 165 and start 0 give row 2, column 5.
    if (location < first || location - first >= kTextColumns * kTextRows) return c;
    c.row = static_cast<int>((location - first) / kTextColumns);
    c.column = static_cast<int>((location - first) % kTextColumns);
    // Cells are 16 lines high, so both ends are clamped to 15: a cursor from 20 to 31 becomes a
    // single line at 15.
    c.first_line = std::min(start & 0x1F, 15);
    c.last_line = std::min<int>(end, 15);
    if (c.first_line > c.last_line) return c;
    c.visible = true;
    const Lut16 lut = sixteen_lut(dac_lut());
    // The cursor takes the foreground colour of the cell it stands on.
    c.rgb = lut[text_cell(c.row, c.column).attr & 0x0F];
    return c;
}

// The check for empty memory also keeps the size - 1 mask in text_cell() meaningful.
bool text_mode_active() { return adapter.mode.layout == Layout::Text && !adapter.vram.empty(); }

TextCell text_cell(int row, int column) {
    if (!text_mode_active() || row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return {};
    size_t mask = adapter.vram.size() - 1;
    uint32_t at = display_start_bytes() + static_cast<uint32_t>((row * kTextColumns + column) * 2);
    // Each byte wraps on its own, as in memory_run(), so the cell matches what scan_text() draws
    // at that place.
    return {adapter.vram[at & mask], adapter.vram[(at + 1) & mask]};
}

}  // namespace pc
