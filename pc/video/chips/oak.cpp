// OAK OTI-067.
//
// Modelled: the extended register pair 0x3DE/0x3DF; reading 0x3DE gives
// the index (bits 0-4) with 011b in bits 5-7; register 0x11 bank select
// (write bank bits 0-3, read bank bits 4-7, 64 KB banks, per plane in
// planar modes); register 0x0D bit 7 = 512 KB (a board strap).
// Not modelled: the other extended registers.
//
// Board: `oak` (512 KB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kConfiguration = 0x0D, kBank = 0x11;

constexpr std::array kOakRegisters{
    ext_reg(kConfiguration, 0x7F, 0x00),
    ext_reg(kBank, 0xFF, 0x00).banked(),
};
constexpr std::array kMemory512{ext_reg(kConfiguration, 0x7F, 0x80)};

void oak_decode() {
    const uint8_t v = adapter.ext.value[kBank];
    adapter.write_base = static_cast<uint32_t>(v & 0x0F) << 16;
    adapter.read_base = static_cast<uint32_t>(v >> 4) << 16;
}

constexpr std::array kOakModes{
    bios_mode(0x52, 800, 600, L::Planar4, 100), bios_mode(0x56, 1024, 768, L::Planar4, 128),
    bios_mode(0x5A, 640, 400, L::Bits8, 640),   bios_mode(0x53, 640, 480, L::Bits8, 640),
    bios_mode(0x54, 800, 600, L::Bits8, 800),
};

}  // namespace

constexpr ChipSet kOak{
    .kind = ChipKind::Oak,
    .name = "OAK",
    .registers = kOakRegisters,
    .ext = {0x3DE, 0x1F, 0x60},
    .decode = oak_decode,
};

constexpr BoardProfile kOakBoard{
    .name = "oak",
    .description = "OAK OTI-067, 512 KB, 256 colours up to 800x600",
    .chip = ChipKind::Oak,
    .memory_kb = 512,
    .extended_modes = kOakModes,
    .rom_id = "OAK Technology VGA BIOS",
    .straps = kMemory512,
};

}  // namespace pc::chips
