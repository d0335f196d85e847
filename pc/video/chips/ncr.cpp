// NCR 77C22.
//
// Modelled: SEQ 5 bit 0 opens the extended sequencer registers (those
// below read 0 while closed); SEQ 0x1E bits 3-4 both set turn the bank
// offset on; SEQ 0x18 (high) and 0x19 (low) hold the window offset in
// 64-byte units (1024 per 64 KB bank, per plane in planar modes); CR 0x31
// bits 0-3 = start address bits 16-19. A mode set closes SEQ 5.
// Not modelled: the second window, the other extended registers.
//
// Board: `ncr` (1 MB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kEnable = 0x05, kOffsetHigh = 0x18, kOffsetLow = 0x19, kExtendedMode = 0x1E;
constexpr uint8_t kOffsetOn = 0x18;

constexpr std::array kNcrLocks{Lock{RegGroup::Seq, kEnable, 0x01, 0x01, 0x00}};
constexpr std::array kNcrRegisters{
    seq_reg(kEnable, 0x01, 0x00),
    seq_reg(kOffsetHigh, 0xFF, 0x00).banked().locked(),
    seq_reg(kOffsetLow, 0xFF, 0x00).banked().locked(),
    seq_reg(kExtendedMode, 0xFF, 0x00).banked().locked(),
    crtc_reg(0x31, 0x0F, 0x00),
};

void ncr_decode() {
    const auto& s = adapter.seq.value;
    const bool on = (s[kExtendedMode] & kOffsetOn) == kOffsetOn;
    const uint32_t offset = on ? ((static_cast<uint32_t>(s[kOffsetHigh]) << 8) | s[kOffsetLow]) * 64 : 0;
    adapter.read_base = adapter.write_base = offset;
}

constexpr std::array kNcrModes{
    bios_mode(0x58, 800, 600, L::Planar4, 100), bios_mode(0x5D, 1024, 768, L::Planar4, 128),
    bios_mode(0x5E, 640, 400, L::Bits8, 640),   bios_mode(0x5F, 640, 480, L::Bits8, 640),
    bios_mode(0x5C, 800, 600, L::Bits8, 800),   bios_mode(0x62, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kNcr{
    .kind = ChipKind::Ncr,
    .name = "NCR",
    .registers = kNcrRegisters,
    .locks = kNcrLocks,
    .start_bits = {RegGroup::Crtc, 0x31, 0x0F, 0},
    .decode = ncr_decode,
};

constexpr BoardProfile kNcrBoard{
    .name = "ncr",
    .description = "NCR 77C22, 1 MB, bank offset in 64-byte units, 256 colours up to 1024x768",
    .chip = ChipKind::Ncr,
    .memory_kb = 1024,
    .extended_modes = kNcrModes,
    .rom_id = "NCR 77C22 VGA BIOS",
};

}  // namespace pc::chips
