// Chip-set descriptors: what a chip adds to the generic VGA. Each chip is
// one table entry: its extended registers (writable masks and power-on
// values as data), its own I/O ports (bank registers), the high bits of the
// CRT start address, and how a VESA window position reaches its bank
// registers. A chip that does not decode a port or register falls through
// to the generic VGA.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/video/board.h"

namespace pc {

enum class RegGroup : uint8_t { Seq, Gc, Crtc, Attr };

struct RegisterBits {
    RegGroup group;
    uint8_t index;
    uint8_t writable;  // bits a write changes
    uint8_t reset;     // power-on value
};

struct ChipSet {
    ChipKind kind;
    std::string_view name;
    std::span<const RegisterBits> registers;
    // Chip ports; return false when the port is not the chip's.
    bool (*write_port)(uint16_t port, uint8_t v);
    bool (*read_port)(uint16_t port, uint8_t& v);
    // CRT start address bits 16 and up, in CRTC units.
    uint32_t (*start_high)();
    // Register values that depend on the board (memory size); may be null.
    void (*configure)(const BoardProfile& board);
    // A VESA window now shows display memory from `base` (bytes, a multiple
    // of 64 KB for chips with 64 KB banks): program the bank registers.
    void (*set_window)(int window, uint32_t base);
    // Chip ports whose value belongs to the saved display state; restoring
    // writes them back (after the registers) through write_port.
    std::span<const uint16_t> state_ports;
};

const ChipSet& chipset_for(ChipKind kind);
const ChipSet& chipset();  // the active board's

}  // namespace pc
