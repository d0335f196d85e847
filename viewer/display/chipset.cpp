// Chip-set routines for bank selection, display start and mode-set fix-ups.
#include "viewer/display/chipset.h"

#include <algorithm>

#include "pc/core/regs.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"

namespace kavo {

ChipsetState chipset_state;

namespace {

constexpr uint16_t kTsengSegmentSelect = 0x3CD;
constexpr uint8_t kCrTseng4000StartBits = 0x33;
constexpr uint8_t kCrTseng3000StartBits = 0x23;

void write_crtc(uint8_t index, uint8_t value) { vga::write_register(vga::kCrtIndex, index, value); }

// VESA function 4F05h, set window position in granularity units.
void vesa_window(uint16_t window, uint16_t position) {
    pc::Regs r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    pc::int10(r);
}

}  // namespace

int16_t find_chipset(std::string_view name) {
    const auto it = std::find(chipset_names.begin(), chipset_names.end(), name);
    if (it == chipset_names.end()) return GENERIC;
    return static_cast<int16_t>(it - chipset_names.begin());
}

void program_bank(uint8_t bank) {
    switch (mode_selection.chipset_index) {
        case TS3000:  // read and write bank in bits 3-5 and 0-2
            pc::out8(kTsengSegmentSelect, static_cast<uint8_t>(0x40 | (bank & 7) * 9));
            break;
        case TS4000:
        case TS4000HI:  // write bank in bits 0-3, read bank in bits 4-7
            pc::out8(kTsengSegmentSelect, static_cast<uint8_t>((bank & 0x0F) * 17));
            break;
        case VESA: {
            const auto position =
                static_cast<uint16_t>(bank * screen_mode.granularity_factor);
            if (chipset_state.window_a) vesa_window(0, position);
            if (chipset_state.window_b) vesa_window(1, position);
            break;
        }
        default:  // GENERIC and CIRRUS need nothing; the other chips are not modelled yet
            break;
    }
}

void set_display_start(uint32_t address) {
    write_crtc(vga::kStartAddressLow, static_cast<uint8_t>(address));
    write_crtc(vga::kStartAddressHigh, static_cast<uint8_t>(address >> 8));
    const auto high = static_cast<uint8_t>((address >> 16) & 7);
    switch (mode_selection.chipset_index) {
        case TS4000:
        case TS4000HI:
            write_crtc(kCrTseng4000StartBits, high);
            break;
        case TS3000:
            write_crtc(kCrTseng3000StartBits, static_cast<uint8_t>((high & 1) * 2));
            break;
        default:
            break;
    }
}

void after_mode_set(uint16_t ax) {
    // Only S3, NCR and QVISION need fix-ups after a mode set; none of them is
    // modelled yet.
    (void)ax;
}

}  // namespace kavo
