// Paradise PVGA1A and Western Digital WD90C00/10/11 (the same register
// model; the WD chips take a full byte of bank and 1 MB).
//
// Modelled: CR 0x29 as the key of CR 0x2A-0x2F (low three bits 5 open
// them; closed they read FFh; CR 0x2B is a scratch register); GC 0x0F as
// the key of GC 0x09-0x0E (low three bits 5); GC 0x09 (PR0A) bank offset in
// 4 KB units, per plane in planar modes; GC 0x0B bits 6-7 memory size (0 =
// 256 KB, 2 = 512 KB, 3 = 1 MB, a board strap). A mode set closes both keys.
// Not modelled: the second offset register PR0B and its window split, the
// other PR registers' effects.
//
// Boards: `paradise` (512 KB), `wd90c` (1 MB; detected as Paradise).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kBank = 0x09, kMemory = 0x0B, kGcKey = 0x0F, kCrtcKey = 0x29;

constexpr std::array kParadiseLocks{
    Lock{RegGroup::Crtc, kCrtcKey, 0x07, 0x05, 0xFF},
    Lock{RegGroup::Gc, kGcKey, 0x07, 0x05, 0xFF},
};

constexpr std::array<RegisterBits, 13> paradise_registers(uint8_t bank_bits) {
    return {
        crtc_reg(kCrtcKey, 0x8F, 0x00),
        crtc_reg(0x2A, 0xFF, 0x00).locked(1),
        crtc_reg(0x2B, 0xFF, 0x00).locked(1),
        crtc_reg(0x2C, 0xFF, 0x00).locked(1),
        crtc_reg(0x2D, 0xFF, 0x00).locked(1),
        crtc_reg(0x2E, 0xFF, 0x00).locked(1),
        crtc_reg(0x2F, 0xFF, 0x00).locked(1),
        gc_reg(kGcKey, 0x17, 0x00),
        gc_reg(kBank, bank_bits, 0x00).banked().locked(2),
        gc_reg(0x0A, bank_bits, 0x00).locked(2),
        gc_reg(kMemory, 0x3F, 0x00).locked(2),
        gc_reg(0x0C, 0xFF, 0x00).locked(2),
        gc_reg(0x0E, 0xFF, 0x00).locked(2),
    };
}
constexpr auto kParadiseRegisters = paradise_registers(0x7F);
constexpr auto kWd90cRegisters = paradise_registers(0xFF);

void paradise_decode() { adapter.read_base = adapter.write_base = static_cast<uint32_t>(adapter.gc.value[kBank]) << 12; }

constexpr std::array kMemory512{gc_reg(kMemory, 0x3F, 0x80)};
constexpr std::array kMemory1M{gc_reg(kMemory, 0x3F, 0xC0)};

constexpr std::array kParadiseModes{
    bios_mode(0x58, 800, 600, L::Planar4, 100), bios_mode(0x5D, 1024, 768, L::Planar4, 128),
    bios_mode(0x5E, 640, 400, L::Bits8, 640),   bios_mode(0x5F, 640, 480, L::Bits8, 640),
    bios_mode(0x5C, 800, 600, L::Bits8, 800),
};
constexpr std::array kWd90cModes{
    bios_mode(0x58, 800, 600, L::Planar4, 100), bios_mode(0x5D, 1024, 768, L::Planar4, 128),
    bios_mode(0x5E, 640, 400, L::Bits8, 640),   bios_mode(0x5F, 640, 480, L::Bits8, 640),
    bios_mode(0x5C, 800, 600, L::Bits8, 800),   bios_mode(0x60, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kParadise{
    .kind = ChipKind::Paradise,
    .name = "PARADISE",
    .registers = kParadiseRegisters,
    .locks = kParadiseLocks,
    .decode = paradise_decode,
};

constexpr ChipSet kWd90c{
    .kind = ChipKind::Wd90c,
    .name = "WD90C",
    .registers = kWd90cRegisters,
    .locks = kParadiseLocks,
    .decode = paradise_decode,
};

constexpr BoardProfile kParadiseBoard{
    .name = "paradise",
    .description = "Paradise PVGA1A, 512 KB, 4 KB bank granularity",
    .chip = ChipKind::Paradise,
    .memory_kb = 512,
    .extended_modes = kParadiseModes,
    .rom_id = "Paradise VGA BIOS",
    .straps = kMemory512,
};

constexpr BoardProfile kWd90cBoard{
    .name = "wd90c",
    .description = "Western Digital WD90C11, 1 MB, Paradise registers, 256 colours up to 1024x768",
    .chip = ChipKind::Wd90c,
    .memory_kb = 1024,
    .extended_modes = kWd90cModes,
    .rom_id = "Western Digital VGA BIOS",
    .straps = kMemory1M,
};

}  // namespace pc::chips
