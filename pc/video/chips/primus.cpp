// Primus P2000.
//
// Modelled: port 0x3D6 read bank and port 0x3D7 write bank (bits 0-3,
// 64 KB, per plane in planar modes); GC 0x21 bits 0-2 = start address bits
// 16-18.
// Not modelled: the accelerator and the other extended registers.
//
// Board: `primus` (1 MB; no probe tells it apart).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr std::array kPrimusPorts{
    PortBits{0x3D6, 0x0F, 0x00, true},  // read bank
    PortBits{0x3D7, 0x0F, 0x00, true},  // write bank
};
constexpr std::array kPrimusRegisters{gc_reg(0x21, 0x07, 0x00)};

void primus_decode() {
    adapter.read_base = static_cast<uint32_t>(adapter.chip_ports[0]) << 16;
    adapter.write_base = static_cast<uint32_t>(adapter.chip_ports[1]) << 16;
}

constexpr std::array kPrimusModes{
    bios_mode(0x2A, 800, 600, L::Planar4, 100), bios_mode(0x37, 1024, 768, L::Planar4, 128),
    bios_mode(0x2D, 640, 400, L::Bits8, 640),   bios_mode(0x2E, 640, 480, L::Bits8, 640),
    bios_mode(0x30, 800, 600, L::Bits8, 800),   bios_mode(0x38, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kPrimus{
    .kind = ChipKind::Primus,
    .name = "PRIMUS",
    .registers = kPrimusRegisters,
    .ports = kPrimusPorts,
    .start_bits = {RegGroup::Gc, 0x21, 0x07, 0},
    .decode = primus_decode,
};

constexpr BoardProfile kPrimusBoard{
    .name = "primus",
    .description = "Primus P2000, 1 MB, read and write bank ports 0x3D6/0x3D7 (detected as nothing in particular)",
    .chip = ChipKind::Primus,
    .memory_kb = 1024,
    .extended_modes = kPrimusModes,
    .rom_id = "Primus VGA BIOS",
};

}  // namespace pc::chips
