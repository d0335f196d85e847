// Video Seven V7VGA and Headland HT208: one register model, with and
// without the Video 7 BIOS extension.
//
// Modelled: SEQ 6 as the key (0xEA opens the extension registers SEQ 0x80
// and up, which read 0 while closed); SEQ 0xFC bit 2 turns extended paging
// on (a mode set turns it off, and the bank is then 0); the bank: in
// 256-colour modes bit 0 in SEQ 0xF9 bit 0, bit 1 in the misc output page
// bit (5), bits 2-3 in SEQ 0xF6 bits 2-3 (write) and 0-1 (read); in planar
// modes SEQ 0xF6 bits 2-3 (write) and 0-1 (read) alone, 64 KB per plane.
// Video 7 BIOS: AX=6F00h answers BX=3756h ("V7"), AX=6F07h gives the memory
// in AH bits 0-6 (256 KB units; bit 7 = VRAM), AX=6F05h sets the extended
// mode in BL, and in graphics modes AH=05h selects bank AL.
// Not modelled: the other extension registers (clocks, cursor, timing).
//
// Boards: `video7` (1 MB, the V7 BIOS), `headland` (1 MB, the same modes
// through AH=00h, no BIOS extension).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/bios.h"
#include "pc/video/chips/chips.h"
#include "pc/video/ports.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kKey = 0x06, kBankHigh = 0xF6, kBankLow = 0xF9, kCompatibility = 0xFC;
constexpr uint8_t kUnlock = 0xEA;
constexpr uint8_t kPagingOn = 0x04;  // SEQ 0xFC bit 2

constexpr std::array kV7Locks{Lock{RegGroup::Seq, kKey, 0xFF, kUnlock, 0x00}};
constexpr std::array kV7Registers{
    seq_reg(kKey, 0xFF, 0x00),
    seq_reg(kBankHigh, 0xFF, 0x00).banked().locked(),
    seq_reg(kBankLow, 0x01, 0x00).banked().locked(),
    seq_reg(kCompatibility, 0xFF, 0x00).banked().locked(),
};

void v7_decode() {
    const auto& s = adapter.seq.value;
    uint32_t write = 0, read = 0;
    if (s[kCompatibility] & kPagingOn) {
        write = (s[kBankHigh] >> 2) & 3;
        read = s[kBankHigh] & 3;
        if (memory_linear()) {
            const uint32_t low = (s[kBankLow] & 1) | ((adapter.misc_output & misc::kPageBit) ? 2 : 0);
            write = (write << 2) | low;
            read = (read << 2) | low;
        }
    }
    adapter.write_base = write << 16;
    adapter.read_base = read << 16;
}

void write_seq(uint8_t index, uint8_t value) {
    out8(0x3C4, index);
    out8(0x3C5, value);
}

uint8_t read_seq(uint8_t index) {
    out8(0x3C4, index);
    return in8(0x3C5);
}

// The BIOS bank call (AH=05h in graphics modes): the bank in AL, written
// as a Headland driver writes it. Keeps the sequencer index.
void bios_bank(uint8_t bank) {
    const uint8_t index = in8(0x3C4);
    write_seq(kKey, kUnlock);
    write_seq(kCompatibility, static_cast<uint8_t>((read_seq(kCompatibility) & 0xF9) | kPagingOn));
    uint8_t t = static_cast<uint8_t>(bank * 4);
    if (memory_linear()) {
        uint8_t m = in8(0x3CC);
        out8(0x3C2, (bank & 2) ? static_cast<uint8_t>(m | misc::kPageBit) : static_cast<uint8_t>(m & ~misc::kPageBit));
        write_seq(kBankLow, static_cast<uint8_t>((read_seq(kBankLow) & 0xFE) | (bank & 1)));
        t = bank;
    }
    const uint8_t high = static_cast<uint8_t>(t & 0x0C);
    write_seq(kBankHigh, static_cast<uint8_t>((read_seq(kBankHigh) & 0x70) | 0xC0 | high | (high >> 2)));
    out8(0x3C4, index);
}

bool video7_bios(Regs& r) {
    switch (r.ax) {
        case 0x6F00: r.bx = 0x3756; return true;
        case 0x6F07:
            r.set_ah(static_cast<uint8_t>(0x80 | (board().memory_kb / 256)));
            r.set_al(0x6F);
            return true;
        case 0x6F05: set_chip_mode(r.bl(), false); return true;
        default: break;
    }
    if (r.ah() == 0x05 && adapter.mode.layout != Layout::Text) {
        bios_bank(r.al());
        return true;
    }
    return false;
}

constexpr std::array kVideo7Modes{
    chip_mode(0x62, 800, 600, L::Planar4, 100), chip_mode(0x65, 1024, 768, L::Planar4, 128),
    chip_mode(0x66, 640, 400, L::Bits8, 640),   chip_mode(0x67, 640, 480, L::Bits8, 640),
    chip_mode(0x69, 800, 600, L::Bits8, 800),   chip_mode(0x6A, 1024, 768, L::Bits8, 1024),
};

constexpr std::array kHeadlandModes{
    bios_mode(0x62, 800, 600, L::Planar4, 100), bios_mode(0x65, 1024, 768, L::Planar4, 128),
    bios_mode(0x66, 640, 400, L::Bits8, 640),   bios_mode(0x67, 640, 480, L::Bits8, 640),
    bios_mode(0x69, 800, 600, L::Bits8, 800),   bios_mode(0x6A, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kVideo7{
    .kind = ChipKind::Video7,
    .name = "VIDEO7",
    .registers = kV7Registers,
    .locks = kV7Locks,
    .decode = v7_decode,
    .bios_call = video7_bios,
};

constexpr ChipSet kHeadland{
    .kind = ChipKind::Headland,
    .name = "HEADLAND",
    .registers = kV7Registers,
    .locks = kV7Locks,
    .decode = v7_decode,
};

constexpr BoardProfile kVideo7Board{
    .name = "video7",
    .description = "Video Seven V7VGA, 1 MB, BIOS bank call, modes set by AX=6F05h",
    .chip = ChipKind::Video7,
    .memory_kb = 1024,
    .extended_modes = kVideo7Modes,
    .rom_id = "Video Seven VGA BIOS",
};

constexpr BoardProfile kHeadlandBoard{
    .name = "headland",
    .description = "Headland HT208, 1 MB, Video 7 registers without the V7 BIOS calls",
    .chip = ChipKind::Headland,
    .memory_kb = 1024,
    .extended_modes = kHeadlandModes,
    .rom_id = "Headland VGA BIOS",
};

}  // namespace pc::chips
