// Ahead V5000 A and B.
//
// Modelled: GC 0x0F: bits 4-7 writable, bits 0-3 the chip version (0 = A,
// 1 = B); bit 5 opens the extended registers (GC 0x0D reads 0 while
// closed) and turns extended paging on. A: bank bit 0 in the misc output
// page bit (5), bits 1-3 in GC 0x0D. B: GC 0x0D write bank in bits 0-3,
// read bank in bits 4-7. 64 KB banks, per plane in planar modes. A mode set
// closes GC 0x0F.
// Not modelled: the other extended registers.
//
// Boards: `aheada` (512 KB), `aheadb` (1 MB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kBank = 0x0D, kEnable = 0x0F;
constexpr uint8_t kExtended = 0x20;

constexpr std::array kAheadLocks{Lock{RegGroup::Gc, kEnable, kExtended, kExtended, 0x00}};
constexpr std::array kAheadARegisters{
    gc_reg(kEnable, 0xF0, 0x00).banked(),
    gc_reg(kBank, 0xFF, 0x00).banked().locked(),
};
constexpr std::array kAheadBRegisters{
    gc_reg(kEnable, 0xF0, 0x01).banked(),
    gc_reg(kBank, 0xFF, 0x00).banked().locked(),
};

bool paging_on() { return adapter.gc.value[kEnable] & kExtended; }

void ahead_a_decode() {
    uint32_t bank = 0;
    if (paging_on()) bank = (adapter.gc.value[kBank] & 0x07u) * 2 + ((adapter.misc_output & misc::kPageBit) ? 1 : 0);
    adapter.read_base = adapter.write_base = bank << 16;
}

void ahead_b_decode() {
    const uint8_t v = paging_on() ? adapter.gc.value[kBank] : 0;
    adapter.write_base = static_cast<uint32_t>(v & 0x0F) << 16;
    adapter.read_base = static_cast<uint32_t>(v >> 4) << 16;
}

constexpr std::array kAheadAModes{
    bios_mode(0x6A, 800, 600, L::Planar4, 100), bios_mode(0x74, 1024, 768, L::Planar4, 128),
    bios_mode(0x60, 640, 400, L::Bits8, 640),   bios_mode(0x61, 640, 480, L::Bits8, 640),
    bios_mode(0x62, 800, 600, L::Bits8, 800),
};
constexpr std::array kAheadBModes{
    bios_mode(0x6A, 800, 600, L::Planar4, 100), bios_mode(0x74, 1024, 768, L::Planar4, 128),
    bios_mode(0x60, 640, 400, L::Bits8, 640),   bios_mode(0x61, 640, 480, L::Bits8, 640),
    bios_mode(0x62, 800, 600, L::Bits8, 800),   bios_mode(0x63, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kAheadA{
    .kind = ChipKind::AheadA,
    .name = "AHEADA",
    .registers = kAheadARegisters,
    .locks = kAheadLocks,
    .decode = ahead_a_decode,
};

constexpr ChipSet kAheadB{
    .kind = ChipKind::AheadB,
    .name = "AHEADB",
    .registers = kAheadBRegisters,
    .locks = kAheadLocks,
    .decode = ahead_b_decode,
};

constexpr BoardProfile kAheadABoard{
    .name = "aheada",
    .description = "Ahead V5000 A, 512 KB, bank bit 0 in the misc output register",
    .chip = ChipKind::AheadA,
    .memory_kb = 512,
    .extended_modes = kAheadAModes,
    .rom_id = "Ahead Systems VGA BIOS",
};

constexpr BoardProfile kAheadBBoard{
    .name = "aheadb",
    .description = "Ahead V5000 B, 1 MB, separate read and write banks",
    .chip = ChipKind::AheadB,
    .memory_kb = 1024,
    .extended_modes = kAheadBModes,
    .rom_id = "Ahead Systems VGA BIOS",
};

}  // namespace pc::chips
