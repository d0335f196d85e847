// Chips & Technologies 82C452.
//
// Modelled: the set-up sequence that opens the extension registers: port
// 0x46E8 bit 4 (set-up mode) lets port 0x103 take writes, and 0x103 bit 7
// opens the XR registers at 0x3D6/0x3D7 (they read FFh while closed); XR
// 0x0B bit 0 turns paging on; XR 0x10 bits 0-5 select the bank in 16 KB
// units of display memory (so 64 KB per plane takes four units times four
// in planar modes). BIOS: AX=5F00h answers AL=5Fh with the memory in BH
// (256 KB units).
// Not modelled: the other XR registers (clocks, timing, dual paging).
//
// Board: `chipstech` (1 MB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kPaging = 0x0B, kBank = 0x10;

// Ports: 0x46E8 (slot 0), 0x103 (slot 1).
constexpr std::array kChipsLocks{
    Lock{RegGroup::Port, 0, 0x10, 0x10, 0xFF},  // 0x103 takes writes in set-up mode
    Lock{RegGroup::Port, 1, 0x80, 0x80, 0xFF},  // XR registers open
};
constexpr std::array kChipsPorts{
    PortBits{0x46E8, 0x1F, 0x08},
    PortBits{0x0103, 0x80, 0x00, false, 1},
};
constexpr std::array kChipsRegisters{
    ext_reg(kPaging, 0xFF, 0x00).banked().locked(2),
    ext_reg(kBank, 0xFF, 0x00).banked().locked(2),
};

void chips_decode() {
    const auto& x = adapter.ext.value;
    const uint32_t base = (x[kPaging] & 1) ? (x[kBank] & 0x3Fu) * 0x4000 : 0;
    adapter.read_base = adapter.write_base = base / planar_divisor();
}

bool chips_bios(Regs& r) {
    if (r.ax != 0x5F00) return false;
    r.set_al(0x5F);
    r.set_bh(static_cast<uint8_t>(board().memory_kb / 256));
    r.set_bl(0x11);  // chip revision
    return true;
}

constexpr std::array kChipsModes{
    bios_mode(0x70, 800, 600, L::Planar4, 100), bios_mode(0x72, 1024, 768, L::Planar4, 128),
    bios_mode(0x78, 640, 400, L::Bits8, 640),   bios_mode(0x79, 640, 480, L::Bits8, 640),
    bios_mode(0x7B, 800, 600, L::Bits8, 800),   bios_mode(0x7C, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kChipsTech{
    .kind = ChipKind::ChipsTech,
    .name = "CHIPSTECH",
    .registers = kChipsRegisters,
    .locks = kChipsLocks,
    .ports = kChipsPorts,
    .ext = {0x3D6},
    .decode = chips_decode,
    .bios_call = chips_bios,
};

constexpr BoardProfile kChipsTechBoard{
    .name = "chipstech",
    .description = "Chips & Technologies 82C452, 1 MB, 16 KB bank granularity",
    .chip = ChipKind::ChipsTech,
    .memory_kb = 1024,
    .extended_modes = kChipsModes,
    .rom_id = "Chips and Technologies VGA BIOS",
};

}  // namespace pc::chips
