#include "viewer/display/surface.h"

namespace kavo {

ScreenMode screen_mode;
SurfaceState surface;

namespace {

// Little-endian field access into the 38-byte record.
void put16(std::span<uint8_t, kScreenModeBytes> out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(std::span<const uint8_t, kScreenModeBytes> in, std::size_t at) {
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

}  // namespace

void to_bytes(const ScreenMode& m, std::span<uint8_t, kScreenModeBytes> out) {
    put16(out, 0, m.screen_height);
    put16(out, 2, m.screen_width);
    put16(out, 4, m.bytes_per_line);
    put16(out, 6, m.visible_width);
    put16(out, 8, m.visible_height);
    out[10] = m.bits_per_pixel;
    out[11] = m.bytes_per_pixel;
    out[12] = m.kind;
    out[13] = m.component_bits;
    out[14] = m.odd_banks_high;
    out[15] = m.granularity_factor;
    out[16] = m.dac_palette;
    out[17] = m.planes;
    out[18] = m.bank_count;
    out[19] = m.unused;
    put16(out, 20, static_cast<uint16_t>(m.left));
    put16(out, 22, static_cast<uint16_t>(m.top));
    put16(out, 24, m.line_limit);
    put16(out, 26, m.shown_lines);
    put16(out, 28, static_cast<uint16_t>(m.order_321));
    put16(out, 30, m.reg_ax);
    put16(out, 32, m.reg_bx);
    put16(out, 34, m.reg_cx);
    put16(out, 36, m.reg_dx);
}

void from_bytes(std::span<const uint8_t, kScreenModeBytes> in, ScreenMode& m) {
    m.screen_height = get16(in, 0);
    m.screen_width = get16(in, 2);
    m.bytes_per_line = get16(in, 4);
    m.visible_width = get16(in, 6);
    m.visible_height = get16(in, 8);
    m.bits_per_pixel = in[10];
    m.bytes_per_pixel = in[11];
    m.kind = in[12];
    m.component_bits = in[13];
    m.odd_banks_high = in[14];
    m.granularity_factor = in[15];
    m.dac_palette = in[16];
    m.planes = in[17];
    m.bank_count = in[18];
    m.unused = in[19];
    m.left = static_cast<int16_t>(get16(in, 20));
    m.top = static_cast<int16_t>(get16(in, 22));
    m.line_limit = get16(in, 24);
    m.shown_lines = get16(in, 26);
    m.order_321 = static_cast<int16_t>(get16(in, 28));
    m.reg_ax = get16(in, 30);
    m.reg_bx = get16(in, 32);
    m.reg_cx = get16(in, 34);
    m.reg_dx = get16(in, 36);
}

}  // namespace kavo
