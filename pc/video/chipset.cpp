#include "pc/video/chipset.h"

#include <array>

#include "pc/video/adapter.h"

namespace pc {
namespace {

// ---- Generic VGA: no extended registers, no bank ports. A VESA window
// position moves the window base directly (the VESA BIOS of a generic board
// is modelled as reaching the bank logic itself).

bool generic_write_port(uint16_t, uint8_t) { return false; }
bool generic_read_port(uint16_t, uint8_t&) { return false; }
uint32_t generic_start_high() { return 0; }

void generic_set_window(int window, uint32_t base) {
    if (window == 0) {
        adapter.read_base = base;
        adapter.write_base = base;
    } else {
        adapter.read_base = base;  // window B: the read window on two-window boards
    }
}

// ---- Tseng ET-4000.
// Modelled: segment select 0x3CD (write bank bits 0-3, read bank bits 4-7,
// 64 KB banks); CR 0x33 start address bits 16-19; CR 0x37 memory size bit 3
// (read only here); the other extended CRTC and sequencer registers as plain
// storage. Not modelled: the key register sequence that unlocks the extended
// registers (they are always unlocked), hardware cursor, accelerator.

constexpr uint16_t kEt4000SegmentSelect = 0x3CD;
constexpr uint8_t kEt4000StartHigh = 0x33;
constexpr uint8_t kEt4000Config2 = 0x37;
constexpr uint8_t kEt4000Mem1M = 0x08;  // CR 0x37 bit 3: 1 MB fitted

constexpr std::array kEt4000Registers{
    RegisterBits{RegGroup::Seq, 0x06, 0xFF, 0x00},  // TS state control
    RegisterBits{RegGroup::Seq, 0x07, 0xFF, 0xBC},  // TS auxiliary mode
    RegisterBits{RegGroup::Crtc, 0x31, 0xFF, 0x00}, // general purpose
    RegisterBits{RegGroup::Crtc, 0x32, 0xFF, 0x00}, // RAS/CAS configuration
    RegisterBits{RegGroup::Crtc, kEt4000StartHigh, 0x0F, 0x00},
    RegisterBits{RegGroup::Crtc, 0x34, 0xFF, 0x00}, // 6845 compatibility
    RegisterBits{RegGroup::Crtc, 0x35, 0xFF, 0x00}, // overflow high
    RegisterBits{RegGroup::Crtc, 0x36, 0xFF, 0x53}, // video system configuration 1
    RegisterBits{RegGroup::Crtc, kEt4000Config2, 0x00, 0x07},
    RegisterBits{RegGroup::Attr, 0x16, 0xFF, 0x00}, // miscellaneous
};

uint8_t g_segment_select = 0;

void et4000_apply_segment(uint8_t v) {
    g_segment_select = v;
    adapter.write_base = static_cast<uint32_t>(v & 0x0F) << 16;
    adapter.read_base = static_cast<uint32_t>(v >> 4) << 16;
}

bool et4000_write_port(uint16_t port, uint8_t v) {
    if (port != kEt4000SegmentSelect) return false;
    et4000_apply_segment(v);
    return true;
}

bool et4000_read_port(uint16_t port, uint8_t& v) {
    if (port != kEt4000SegmentSelect) return false;
    v = g_segment_select;
    return true;
}

uint32_t et4000_start_high() {
    return static_cast<uint32_t>(adapter.crtc.value[kEt4000StartHigh] & 0x0F) << 16;
}

void et4000_configure(const BoardProfile& board) {
    g_segment_select = 0;
    if (board.memory_kb >= 1024) adapter.crtc.value[kEt4000Config2] |= kEt4000Mem1M;
}

void et4000_set_window(int window, uint32_t base) {
    auto bank = static_cast<uint8_t>((base >> 16) & 0x0F);
    if (window == 0) et4000_apply_segment(static_cast<uint8_t>(bank * 0x11));
    else et4000_apply_segment(static_cast<uint8_t>((g_segment_select & 0x0F) | (bank << 4)));
}

constexpr std::array<uint16_t, 1> kEt4000StatePorts{kEt4000SegmentSelect};

constexpr std::array kChipSets{
    ChipSet{ChipKind::Generic, "GENERIC", {}, generic_write_port, generic_read_port, generic_start_high,
            nullptr, generic_set_window, {}},
    ChipSet{ChipKind::Tseng4000, "TS4000", kEt4000Registers, et4000_write_port, et4000_read_port,
            et4000_start_high, et4000_configure, et4000_set_window, kEt4000StatePorts},
};

}  // namespace

const ChipSet& chipset_for(ChipKind kind) {
    for (const auto& c : kChipSets)
        if (c.kind == kind) return c;
    return kChipSets[0];
}

const ChipSet& chipset() { return chipset_for(board().chip); }

}  // namespace pc
