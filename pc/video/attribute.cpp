// Attribute controller (0x3C0 index/data with a flip-flop, 0x3C1 read):
// 16 palette registers, mode control, overscan, colour plane enable,
// colour select. Reading input status 1 resets the flip-flop to "index".
#include "pc/video/adapter.h"

namespace pc {

uint8_t attribute_read(uint16_t port) {
    if (port == 0x3C0) return adapter.attr_index;
    return adapter.attr.value[adapter.attr_index & 0x1F];
}

void attribute_write(uint8_t v) {
    if (!adapter.attr_data_next) {
        adapter.attr_index = static_cast<uint8_t>(v & 0x3F);
    } else {
        uint8_t i = adapter.attr_index & 0x1F;
        // Palette registers only change while the palette source bit is off.
        if (i >= attr::kPaletteCount || !(adapter.attr_index & attr::kPaletteSource)) adapter.attr.set(i, v);
    }
    adapter.attr_data_next = !adapter.attr_data_next;
}

uint8_t palette_register(int i) { return adapter.attr.value[static_cast<size_t>(i & 15)] & 0x3F; }

void set_palette_register(int i, uint8_t v) { adapter.attr.set(static_cast<uint8_t>(i & 15), v); }

uint8_t dac_index_for(uint8_t color) {
    const auto& a = adapter.attr.value;
    uint8_t c = color & a[attr::kPlaneEnable] & 0x0F;
    uint8_t p = a[c];
    uint8_t select = a[attr::kColorSelect];
    if (a[attr::kModeControl] & attr::kP54Select) p = static_cast<uint8_t>((p & 0x0F) | ((select & 0x03) << 4));
    return static_cast<uint8_t>((p & 0x3F) | ((select & 0x0C) << 4));
}

uint8_t ega_component(uint8_t value, int c) {
    // rgbRGB: bits 2,1,0 are red, green, blue at 2/3; bits 5,4,3 add 1/3.
    int high = (value >> (2 - c)) & 1;
    int low = (value >> (5 - c)) & 1;
    return static_cast<uint8_t>(high * 42 + low * 21);
}

}  // namespace pc
