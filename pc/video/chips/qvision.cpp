// Compaq QVision.
//
// Modelled: BIOS functions AX=BF03h (DX comes back changed: the board is
// there) and AX=BF11h (ES:DI points at a byte whose high nibble is the
// memory size in 256 KB units, minus one); GC 0x0F as the key (low three
// bits 5 open the extended graphics registers, which read FFh while
// closed); GC 0x45 bank select in 4 KB units. A mode set closes the key,
// so a driver unlocks it after every mode set.
// Not modelled: the second page register, the accelerator, the 128 KB
// window's upper half as a separate page (both halves follow GC 0x45).
//
// Board: `qvision` (1 MB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"
#include "pc/video/rom.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kKey = 0x0F, kPage = 0x45;
constexpr uint16_t kMemoryInfo = rom::kChipArea + 0x10;

constexpr std::array kQVisionLocks{Lock{RegGroup::Gc, kKey, 0x07, 0x05, 0xFF}};
constexpr std::array kQVisionRegisters{
    gc_reg(kKey, 0xFF, 0x00),
    gc_reg(kPage, 0xFF, 0x00).banked().locked(),
};
// Memory byte for BF11h: (4 x 256 KB - 1) in the high nibble.
constexpr std::array kQVisionRom{RomBytes{kMemoryInfo, "\x30"}};

void qvision_decode() { adapter.read_base = adapter.write_base = static_cast<uint32_t>(adapter.gc.value[kPage]) << 12; }

bool qvision_bios(Regs& r) {
    if (r.ax == 0xBF03) {
        r.bx = 0x0000;
        r.dx = 0x3107;  // board identification
        return true;
    }
    if (r.ax == 0xBF11) {
        r.es = rom::kSegment;
        r.di = kMemoryInfo;
        return true;
    }
    return false;
}

constexpr std::array kQVisionModes{
    bios_mode(0x29, 800, 600, L::Planar4, 100), bios_mode(0x37, 1024, 768, L::Planar4, 128),
    bios_mode(0x32, 640, 480, L::Bits8, 640),   bios_mode(0x34, 800, 600, L::Bits8, 800),
    bios_mode(0x38, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kQVision{
    .kind = ChipKind::QVision,
    .name = "QVISION",
    .registers = kQVisionRegisters,
    .locks = kQVisionLocks,
    .rom = kQVisionRom,
    .decode = qvision_decode,
    .bios_call = qvision_bios,
};

constexpr BoardProfile kQVisionBoard{
    .name = "qvision",
    .description = "Compaq QVision, 1 MB, 4 KB bank granularity, 256 colours up to 1024x768",
    .chip = ChipKind::QVision,
    .memory_kb = 1024,
    .extended_modes = kQVisionModes,
    .rom_id = "Compaq QVision VGA BIOS",
};

}  // namespace pc::chips
