// Acumos AVGA2.
//
// Modelled: SEQ 6 as the key (0x12 opens the extended graphics registers,
// which read FFh while closed); GC 0x09 bank offset (bits 0-3, 64 KB units
// on this board, read and write alike, per plane in planar modes). A mode
// set closes the key.
// Not modelled: the granularity bits (the offset always counts 64 KB), the
// other extended registers.
//
// Board: `acumos` (512 KB; no probe tells it apart).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kKey = 0x06, kOffset = 0x09;

constexpr std::array kAcumosLocks{Lock{RegGroup::Seq, kKey, 0xFF, 0x12, 0xFF}};
constexpr std::array kAcumosRegisters{
    seq_reg(kKey, 0xFF, 0x00),
    gc_reg(kOffset, 0xFF, 0x00).banked().locked(),
};

void acumos_decode() {
    adapter.read_base = adapter.write_base = static_cast<uint32_t>(adapter.gc.value[kOffset] & 0x0F) << 16;
}

constexpr std::array kAcumosModes{
    bios_mode(0x58, 800, 600, L::Planar4, 100), bios_mode(0x5D, 1024, 768, L::Planar4, 128),
    bios_mode(0x5E, 640, 400, L::Bits8, 640),   bios_mode(0x5F, 640, 480, L::Bits8, 640),
    bios_mode(0x5C, 800, 600, L::Bits8, 800),
};

}  // namespace

constexpr ChipSet kAcumos{
    .kind = ChipKind::Acumos,
    .name = "ACUMOS",
    .registers = kAcumosRegisters,
    .locks = kAcumosLocks,
    .decode = acumos_decode,
};

constexpr BoardProfile kAcumosBoard{
    .name = "acumos",
    .description = "Acumos AVGA2, 512 KB, bank offset in GC 9 (detected as nothing in particular)",
    .chip = ChipKind::Acumos,
    .memory_kb = 512,
    .extended_modes = kAcumosModes,
    .rom_id = "Acumos VGA BIOS",
};

}  // namespace pc::chips
