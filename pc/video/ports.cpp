// Port decoding of the board: the VGA register ports, then the chip set's
// own ports. The CRT controller and input status 1 answer at 0x3Dx with
// colour addressing (misc output bit 0) and at 0x3Bx otherwise. An EGA has
// no DAC and no readable misc output.
#include "pc/video/ports.h"

#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {
namespace {

constexpr uint8_t kFloatingBus = 0xFF;

uint16_t crtc_base() { return (adapter.misc_output & misc::kColorIo) ? 0x3D4 : 0x3B4; }
uint16_t status_port() { return (adapter.misc_output & misc::kColorIo) ? 0x3DA : 0x3BA; }
bool is_dac_port(uint16_t port) { return port >= 0x3C6 && port <= 0x3C9; }

}  // namespace

uint8_t in8(uint16_t port) {
    uint8_t v = kFloatingBus;
    if (chip_port_read(port, v)) return v;
    if (port == crtc_base()) return adapter.crtc.index;
    if (port == crtc_base() + 1) return crtc_read_data();
    if (port == status_port()) return input_status_1();
    if (is_dac_port(port)) return board().vga ? dac_read(port) : kFloatingBus;
    switch (port) {
        case 0x3C0:
        case 0x3C1: return attribute_read(port);
        case 0x3C2: return 0x10;  // input status 0: switch sense
        case 0x3C4: return adapter.seq.index;
        case 0x3C5: return sequencer_read_data();
        case 0x3CA: return adapter.feature;
        case 0x3CC: return board().vga ? adapter.misc_output : kFloatingBus;
        case 0x3CE: return adapter.gc.index;
        case 0x3CF: return graphics_read_data();
        default: return kFloatingBus;
    }
}

void out8(uint16_t port, uint8_t v) {
    if (chip_port_write(port, v)) return;
    if (port == crtc_base()) {
        adapter.crtc.index = static_cast<uint8_t>(v & adapter.crtc.index_mask);
        return;
    }
    if (port == crtc_base() + 1) return crtc_write_data(v);
    if (port == status_port()) {
        adapter.feature = v;  // feature control is written at the status port
        return;
    }
    if (is_dac_port(port)) {
        if (board().vga) dac_write(port, v);
        return;
    }
    switch (port) {
        case 0x3C0: attribute_write(v); break;
        case 0x3C2: misc_output_write(v); break;
        case 0x3C4: adapter.seq.index = static_cast<uint8_t>(v & adapter.seq.index_mask); break;
        case 0x3C5: sequencer_write_data(v); break;
        case 0x3CE: adapter.gc.index = static_cast<uint8_t>(v & adapter.gc.index_mask); break;
        case 0x3CF: graphics_write_data(v); break;
        default: break;
    }
}

void out16(uint16_t port, uint16_t value) {
    out8(port, static_cast<uint8_t>(value));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
