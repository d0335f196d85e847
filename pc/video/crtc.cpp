// CRT controller (0x3D4/0x3D5, or 0x3B4/0x3B5 with monochrome addressing).
// Scanout uses the start address (with the chip's high bits) for panning;
// timing registers are plain storage.
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {

uint8_t crtc_read_data() { return chip_register_read(RegGroup::Crtc); }
void crtc_write_data(uint8_t v) { chip_register_write(RegGroup::Crtc, v); }

// Start address in bytes: CRTC units are words in text modes, bytes per
// plane in planar modes, 8 bytes in the packed 16-colour layout, and in the
// byte-per-pixel layouts double words (quad words on chips that count so).
uint32_t display_start_bytes() {
    const auto& c = adapter.crtc.value;
    uint32_t units = (static_cast<uint32_t>(c[crtc::kStartHigh]) << 8) | c[crtc::kStartLow];
    units |= chip_start_high();
    switch (adapter.mode.layout) {
        case Layout::Text: return units * 2;
        case Layout::Planar4: return units;
        case Layout::Packed4: return units * 8;
        default: return units * chipset().linear_start_unit;
    }
}

}  // namespace pc
