// Trident TVGA 8800 BR, 8800 CS, 8900, and the ZyMOS Poach 51 (a Trident
// compatible).
//
// Modelled: SEQ 0x0B reads the chip version (1 = 8800 BR, 2 = 8800 CS or
// ZyMOS, 4 = 8900) and switches the sequencer to its "new" register
// definitions; writing it switches to the "old" ones. SEQ 0x0E is one
// register in each set. 8800 BR (old set): 128 KB pages, page bit 0 the
// inverted misc output page bit (5), page bit 1 in old SEQ 0x0E bit 1;
// with the graphics controller's 128 KB map at A000 even banks show at
// A000 and odd ones at B000. 8800 CS, 8900, ZyMOS (new set): 64 KB banks,
// bank = new SEQ 0x0E bits 0-3 with bit 1 inverted. Planar modes count per
// plane. ZyMOS: CR 0x1E bit 5 = start address bit 16, and "ZyMOS Poach 51"
// in the ROM.
// Not modelled: the other old/new registers (clock, mode control 1 and 2),
// the 8900's own extended modes beyond those listed.
//
// Boards: `tri88br`, `tri88cs`, `tri89`, `zymos` (512 KB each).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kVersion = 0x0B, kModeControl2 = 0x0E;
// adapter.chip_state: [0] new register set selected, [1] new SEQ 0x0E,
// [2] old SEQ 0x0E.
constexpr size_t kNewSet = 0, kNewBank = 1, kOldBank = 2;

uint8_t chip_version() {
    switch (board().chip) {
        case ChipKind::Trident88br: return 1;
        case ChipKind::Trident89: return 4;
        default: return 2;
    }
}

bool trident_read(RegGroup g, uint8_t index, uint8_t& value) {
    if (g != RegGroup::Seq) return false;
    auto& st = adapter.chip_state;
    if (index == kVersion) {
        st[kNewSet] = 1;
        value = chip_version();
        return true;
    }
    if (index == kModeControl2) {
        value = st[kNewSet] ? st[kNewBank] : st[kOldBank];
        return true;
    }
    return false;
}

bool trident_write(RegGroup g, uint8_t index, uint8_t value) {
    if (g != RegGroup::Seq) return false;
    auto& st = adapter.chip_state;
    if (index == kVersion) {
        st[kNewSet] = 0;
        return true;
    }
    if (index == kModeControl2) {
        st[st[kNewSet] ? kNewBank : kOldBank] = value;
        decode_banks();
        return true;
    }
    return false;
}

// After a mode set the new bank register holds bank 0 (bit 1 inverted).
void trident_mode_set(const ModeSpec&) { adapter.chip_state[kNewBank] = 0x02; }

void tri88br_decode() {
    const uint32_t page = ((adapter.misc_output & misc::kPageBit) ? 0 : 1) | (adapter.chip_state[kOldBank] & 0x02);
    adapter.read_base = adapter.write_base = page << 17;
}

void new_set_decode() {
    const uint32_t bank = (adapter.chip_state[kNewBank] ^ 0x02) & 0x0F;
    adapter.read_base = adapter.write_base = bank << 16;
}

constexpr std::array kZymosRegisters{crtc_reg(0x1E, 0x20, 0x00)};

constexpr std::array kTridentModes{
    bios_mode(0x5B, 800, 600, L::Planar4, 100), bios_mode(0x5F, 1024, 768, L::Planar4, 128),
    bios_mode(0x5C, 640, 400, L::Bits8, 640),   bios_mode(0x5D, 640, 480, L::Bits8, 640),
    bios_mode(0x5E, 800, 600, L::Bits8, 800),
};

constexpr ChipSet trident(ChipKind kind, std::string_view name, void (*decode)()) {
    return ChipSet{
        .kind = kind,
        .name = name,
        .decode = decode,
        .read_register = trident_read,
        .write_register = trident_write,
        .mode_set = trident_mode_set,
    };
}

constexpr BoardProfile trident_board(std::string_view name, std::string_view description, ChipKind chip,
                                     std::string_view rom_id) {
    return BoardProfile{
        .name = name,
        .description = description,
        .chip = chip,
        .memory_kb = 512,
        .extended_modes = kTridentModes,
        .rom_id = rom_id,
    };
}

}  // namespace

constexpr ChipSet kTrident88br = trident(ChipKind::Trident88br, "TRI88BR", tri88br_decode);
constexpr ChipSet kTrident88cs = trident(ChipKind::Trident88cs, "TRI88CS", new_set_decode);
constexpr ChipSet kTrident89 = trident(ChipKind::Trident89, "TRI89", new_set_decode);
constexpr ChipSet kZymos{
    .kind = ChipKind::Zymos,
    .name = "ZYMOS",
    .registers = kZymosRegisters,
    .start_bits = {RegGroup::Crtc, 0x1E, 0x20, 5},
    .decode = new_set_decode,
    .read_register = trident_read,
    .write_register = trident_write,
    .mode_set = trident_mode_set,
};

constexpr BoardProfile kTri88brBoard = trident_board(
    "tri88br", "Trident TVGA 8800 BR, 512 KB, 128 KB pages (odd banks at B000)", ChipKind::Trident88br,
    "Trident TVGA 8800 BR BIOS");
constexpr BoardProfile kTri88csBoard = trident_board("tri88cs", "Trident TVGA 8800 CS, 512 KB, 64 KB banks",
                                                     ChipKind::Trident88cs, "Trident TVGA 8800 CS BIOS");
constexpr BoardProfile kTri89Board =
    trident_board("tri89", "Trident TVGA 8900, 512 KB, 64 KB banks", ChipKind::Trident89, "Trident TVGA 8900 BIOS");
constexpr BoardProfile kZymosBoard = trident_board("zymos", "ZyMOS Poach 51 (Trident compatible), 512 KB",
                                                   ChipKind::Zymos, "ZyMOS Poach 51 VGA BIOS");

}  // namespace pc::chips
