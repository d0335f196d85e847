// Genoa GVGA.
//
// Modelled: SEQ 6 bank select (bit 6 turns 64 KB banks on; write bank in
// bits 0-2, read bank in bits 3-5; per plane in planar modes); CR 0x23
// bit 1 = start address bit 16, with bit 7 a read-only 1 (so the register
// does not pass for an ET-3000's); the ROM signature: the word at
// C000:0037 points at the bytes 4Dh 0Bh 63h 42h.
// Not modelled: the other extended registers.
//
// Board: `genoa` (512 KB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"
#include "pc/video/rom.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kBank = 0x06;
constexpr uint8_t kBanksOn = 0x40;
constexpr uint16_t kSignature = rom::kChipArea + 0x20;

constexpr std::array kGenoaRegisters{
    seq_reg(kBank, 0xFF, 0x00).banked(),
    crtc_reg(0x23, 0x02, 0x80),
};
constexpr std::array kGenoaRom{
    RomBytes{0x0037, std::string_view("\x20\x04", 2)},  // -> kSignature
    RomBytes{kSignature, "\x4D\x0B\x63\x42"},
};
static_assert(kSignature == 0x0420);

void genoa_decode() {
    const uint8_t v = adapter.seq.value[kBank];
    const bool on = v & kBanksOn;
    adapter.write_base = on ? static_cast<uint32_t>(v & 7) << 16 : 0;
    adapter.read_base = on ? static_cast<uint32_t>((v >> 3) & 7) << 16 : 0;
}

constexpr std::array kGenoaModes{
    bios_mode(0x79, 800, 600, L::Planar4, 100), bios_mode(0x7F, 1024, 768, L::Planar4, 128),
    bios_mode(0x7C, 640, 400, L::Bits8, 640),   bios_mode(0x7D, 640, 480, L::Bits8, 640),
    bios_mode(0x7E, 800, 600, L::Bits8, 800),
};

}  // namespace

constexpr ChipSet kGenoa{
    .kind = ChipKind::Genoa,
    .name = "GENOA",
    .registers = kGenoaRegisters,
    .start_bits = {RegGroup::Crtc, 0x23, 0x02, 1},
    .rom = kGenoaRom,
    .decode = genoa_decode,
};

constexpr BoardProfile kGenoaBoard{
    .name = "genoa",
    .description = "Genoa GVGA, 512 KB, 256 colours up to 800x600",
    .chip = ChipKind::Genoa,
    .memory_kb = 512,
    .extended_modes = kGenoaModes,
    .rom_id = "Genoa SuperVGA BIOS",
};

}  // namespace pc::chips
