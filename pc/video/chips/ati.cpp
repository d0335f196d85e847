// ATI 18800 (ATIOLD) and 28800 (ATINEW), both with a revision-1 ROM: the
// bytes "13" at C000:0040 and the extended-register port 0x1CE at C000:0010.
//
// Modelled: the extended register pair 0x1CE/0x1CF; register 0xB2 bank
// select (write bank in bits 1-4; in dual-bank mode the read bank in bits
// 5-7 and 0); register 0xBE bit 3 dual-bank mode, which the BIOS turns on
// for mode 55h (1024x768 packed 16 colours); register 0xBB bit 5 = 512 KB;
// start address bit 16 in register 0xB0 bit 6 (18800) or bits 16-17 in
// bits 6-7 (28800); start addresses count 8 bytes in 256-colour modes.
// Not modelled: the other extended registers (clock, CRT timing, cursor).
//
// Boards: `atiold`, `atinew` (512 KB each).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kStartBits = 0xB0, kBank = 0xB2, kMemory = 0xBB, kDualBank = 0xBE;
constexpr uint8_t kDualBankOn = 0x08;
constexpr uint8_t kMemory512 = 0x20;
constexpr uint8_t kDualBankMode = 0x55;

constexpr std::array kAtiOldRegisters{
    ext_reg(kStartBits, 0x7F, 0x00),
    ext_reg(kBank, 0xFF, 0x00).banked(),
    ext_reg(kMemory, 0x00, kMemory512),
    ext_reg(kDualBank, 0xFF, 0x00).banked(),
};
constexpr std::array kAtiNewRegisters{
    ext_reg(kStartBits, 0xFF, 0x00),
    ext_reg(kBank, 0xFF, 0x00).banked(),
    ext_reg(kMemory, 0x00, kMemory512),
    ext_reg(kDualBank, 0xFF, 0x00).banked(),
};

constexpr std::array kAtiRom{
    RomBytes{0x0010, "\xCE\x01"},       // extended register port
    RomBytes{0x0040, "13"},             // ROM revision 1
};

void ati_decode() {
    const uint8_t v = adapter.ext.value[kBank];
    const uint32_t write = (v >> 1) & 0x0F;
    const uint32_t read = (adapter.ext.value[kDualBank] & kDualBankOn) ? ((v >> 5) & 7) | ((v & 1) << 3) : write;
    adapter.write_base = write << 16;
    adapter.read_base = read << 16;
}

void ati_mode_set(const ModeSpec& m) {
    if (m.bios == kDualBankMode) adapter.ext.value[kDualBank] |= kDualBankOn;
}

constexpr std::array kAtiModes{
    bios_mode(0x54, 800, 600, L::Planar4, 100), bios_mode(0x55, 1024, 768, L::Packed4, 512),
    bios_mode(0x61, 640, 400, L::Bits8, 640),   bios_mode(0x62, 640, 480, L::Bits8, 640),
    bios_mode(0x63, 800, 600, L::Bits8, 800),
};

}  // namespace

constexpr ChipSet kAtiOld{
    .kind = ChipKind::AtiOld,
    .name = "ATIOLD",
    .registers = kAtiOldRegisters,
    .ext = {0x1CE},
    .start_bits = {RegGroup::Ext, kStartBits, 0x40, 6},
    .linear_start_unit = 8,
    .rom = kAtiRom,
    .decode = ati_decode,
    .mode_set = ati_mode_set,
};

constexpr ChipSet kAtiNew{
    .kind = ChipKind::AtiNew,
    .name = "ATINEW",
    .registers = kAtiNewRegisters,
    .ext = {0x1CE},
    .start_bits = {RegGroup::Ext, kStartBits, 0xC0, 6},
    .linear_start_unit = 8,
    .rom = kAtiRom,
    .decode = ati_decode,
    .mode_set = ati_mode_set,
};

constexpr BoardProfile kAtiOldBoard{
    .name = "atiold",
    .description = "ATI 18800 (VGA Wonder), 512 KB, 256 colours up to 800x600, 1024x768 packed 16 colours",
    .chip = ChipKind::AtiOld,
    .memory_kb = 512,
    .extended_modes = kAtiModes,
    .rom_id = "ATI VGA Wonder compatible BIOS",
};

constexpr BoardProfile kAtiNewBoard{
    .name = "atinew",
    .description = "ATI 28800, 512 KB, the same modes; start address bits 16-17",
    .chip = ChipKind::AtiNew,
    .memory_kb = 512,
    .extended_modes = kAtiModes,
    .rom_id = "ATI VGA Wonder compatible BIOS",
};

}  // namespace pc::chips
