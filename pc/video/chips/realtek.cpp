// Realtek RTG3106.
//
// Modelled: port 0x3D7 bank select (bits 0-3, 64 KB, read and write
// alike, per plane in planar modes).
// Not modelled: the separate read bank port 0x3D6, the extended CRTC
// registers.
//
// Board: `realtek` (1 MB; no probe tells it apart).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr std::array kRealtekPorts{PortBits{0x3D7, 0x0F, 0x00, true}};

void realtek_decode() { adapter.read_base = adapter.write_base = static_cast<uint32_t>(adapter.chip_ports[0]) << 16; }

constexpr std::array kRealtekModes{
    bios_mode(0x20, 800, 600, L::Planar4, 100), bios_mode(0x21, 1024, 768, L::Planar4, 128),
    bios_mode(0x24, 640, 400, L::Bits8, 640),   bios_mode(0x25, 640, 480, L::Bits8, 640),
    bios_mode(0x26, 800, 600, L::Bits8, 800),   bios_mode(0x27, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kRealtek{
    .kind = ChipKind::Realtek,
    .name = "REALTEK",
    .ports = kRealtekPorts,
    .decode = realtek_decode,
};

constexpr BoardProfile kRealtekBoard{
    .name = "realtek",
    .description = "Realtek RTG3106, 1 MB, bank port 0x3D7 (detected as nothing in particular)",
    .chip = ChipKind::Realtek,
    .memory_kb = 1024,
    .extended_modes = kRealtekModes,
    .rom_id = "Realtek VGA BIOS",
};

}  // namespace pc::chips
