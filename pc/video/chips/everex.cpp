// Everex board (board number 673) whose BIOS offers a bank routine.
//
// Modelled: the BIOS functions AX=7000h (BX=0: AL=70h, the board number in
// DX bits 4-15, the memory size in CH bits 6-7; BX=4: the far address of the
// bank routine in ES:DI), the extended mode set AX=0070h with the mode in
// BL, and the bank routine itself (called far with the bank in DL). The
// bank is three bits: bit 0 in SEQ 8 bit 7, bit 1 inverted in the misc
// output page bit (5), bit 2 in SEQ 8 bit 6, 64 KB banks in every layout;
// a driver that only knows bits 0-1 reaches the first 256 KB. CR 0x23 bit 1
// = start address bit 16.
// Not modelled: the rest of the chip's registers.
//
// Board: `everex` (512 KB).
#include <array>

#include "pc/core/far_call.h"
#include "pc/video/adapter.h"
#include "pc/video/bios.h"
#include "pc/video/chips/chips.h"
#include "pc/video/ports.h"
#include "pc/video/rom.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kBankRegister = 0x08;  // SEQ 8: bit 7 = bank bit 0, bit 6 = bank bit 2
constexpr uint16_t kBankRoutine = rom::kChipArea;
constexpr FarPtr kBankRoutineAddress{kBankRoutine, rom::kSegment};

constexpr std::array kEverexRegisters{
    seq_reg(kBankRegister, 0xC0, 0x00).banked(),
    crtc_reg(0x23, 0x02, 0x00),
};
constexpr std::array kEverexRom{RomBytes{kBankRoutine, "\xCB"}};  // RETF where the routine sits

void everex_decode() {
    const uint8_t s = adapter.seq.value[kBankRegister];
    uint32_t bank = (s >> 7) & 1;
    if (!(adapter.misc_output & misc::kPageBit)) bank |= 2;
    if (s & 0x40) bank |= 4;
    adapter.read_base = adapter.write_base = bank << 16;
}

// The BIOS bank routine: DL = bank. Keeps the sequencer index.
void bank_routine(Regs& r) {
    const uint8_t bank = r.dl();
    const uint8_t index = in8(0x3C4);
    out8(0x3C4, kBankRegister);
    uint8_t v = static_cast<uint8_t>(in8(0x3C5) & 0x3F);
    if (bank & 1) v |= 0x80;
    if (bank & 4) v |= 0x40;
    out8(0x3C5, v);
    out8(0x3C4, index);
    uint8_t m = in8(0x3CC);
    m = (bank & 2) ? static_cast<uint8_t>(m & ~misc::kPageBit) : static_cast<uint8_t>(m | misc::kPageBit);
    out8(0x3C2, m);
}

uint8_t memory_code() {
    switch (board().memory_kb) {
        case 256: return 0;
        case 512: return 1;
        case 1024: return 2;
        default: return 3;
    }
}

bool everex_bios(Regs& r) {
    if (r.ax == 0x7000 && r.bx == 0) {
        r.set_al(0x70);
        r.dx = static_cast<uint16_t>(board().model_number << 4);
        r.set_ch(static_cast<uint8_t>(memory_code() << 6));
        return true;
    }
    if (r.ax == 0x7000 && r.bx == 4) {
        r.es = kBankRoutineAddress.seg;
        r.di = kBankRoutineAddress.off;
        return true;
    }
    if (r.ax == 0x0070) {
        set_chip_mode(r.bl(), false);
        return true;
    }
    return false;
}

void everex_install() { register_far_routine(kBankRoutineAddress, bank_routine); }

constexpr std::array kEverexModes{
    chip_mode(0x02, 800, 600, L::Planar4, 100), chip_mode(0x14, 640, 400, L::Bits8, 640),
    chip_mode(0x16, 640, 480, L::Bits8, 640),   chip_mode(0x18, 800, 600, L::Bits8, 800),
};

}  // namespace

constexpr ChipSet kEverex{
    .kind = ChipKind::Everex,
    .name = "EVEREX",
    .registers = kEverexRegisters,
    .start_bits = {RegGroup::Crtc, 0x23, 0x02, 1},
    .rom = kEverexRom,
    .decode = everex_decode,
    .bios_call = everex_bios,
    .install = everex_install,
};

constexpr BoardProfile kEverexBoard{
    .name = "everex",
    .description = "Everex EV-673, 512 KB, BIOS bank routine, modes set by AX=0070h",
    .chip = ChipKind::Everex,
    .memory_kb = 512,
    .extended_modes = kEverexModes,
    .rom_id = "Everex Viewpoint VGA BIOS",
    .model_number = 673,
};

}  // namespace pc::chips
