// Chip-set descriptors: what a chip adds to the generic VGA. Each chip is
// one descriptor, mostly data: its extended registers (writable masks and
// power-on values), the locks that hide them until a key value is written,
// its own ports and its own index/data register pair, where the high bits
// of the CRT start address live and in what unit the start counts, and the
// bytes it puts into the video ROM. Small functions add what data cannot say:
// how the bank registers map onto the bank windows (`decode`), registers
// with side effects, the chip's own BIOS calls, and mode-set details.
// A chip that does not decode a port or register falls through to the
// generic VGA. The descriptors live in pc/video/chips/, one file per family.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/core/regs.h"
#include "pc/video/board.h"
#include "pc/video/register_bits.h"

namespace pc {

// A single chip port; its value is the chip's port register `slot` (the
// position in ChipSet::ports). Reading gives the value back.
struct PortBits {
    uint16_t port;
    uint8_t writable;
    uint8_t reset;
    bool bank = false;
    uint8_t lock = 0;
};

// The chip's own index/data register pair (index_port, index_port + 1).
// Reading the index port gives the index with `index_id` ORed in (a chip
// identification in the bits the index does not use).
struct ExtPair {
    uint16_t index_port = 0;  // 0: the chip has none
    uint8_t index_mask = 0xFF;
    uint8_t index_id = 0;
};

// CRT start address bits 16 and up: ((register AND mask) >> shift) << 16.
struct StartBits {
    RegGroup group = RegGroup::Crtc;
    uint8_t index = 0;
    uint8_t mask = 0;  // 0: the chip has no high start bits
    uint8_t shift = 0;
};

// Bytes the chip's BIOS carries at fixed ROM offsets (signatures that
// detection looks for, the extended-register port).
struct RomBytes {
    uint16_t offset;
    std::string_view bytes;
};

struct ChipSet {
    ChipKind kind = ChipKind::Generic;
    std::string_view name{};
    std::span<const RegisterBits> registers{};
    std::span<const Lock> locks{};
    std::span<const PortBits> ports{};
    ExtPair ext{};
    StartBits start_bits{};
    // Bytes per CRT start unit in the byte-per-pixel (256-colour and
    // hi-colour) layouts: 4 on most chips, 8 where the chip counts in
    // quad words.
    uint8_t linear_start_unit = 4;
    std::span<const RomBytes> rom{};
    // Sets adapter.read_base and adapter.write_base from the chip's bank
    // registers. Runs after a write to a `bank` register or port, to the
    // misc output register, and after a mode set. nullptr: the windows stay
    // at 0 (no banking).
    void (*decode)() = nullptr;
    // Registers whose behaviour goes beyond masks and locks (a read that
    // switches register banks, one index with two meanings). Return false
    // to leave the access to the data-driven path.
    bool (*read_register)(RegGroup group, uint8_t index, uint8_t& value) = nullptr;
    bool (*write_register)(RegGroup group, uint8_t index, uint8_t value) = nullptr;
    // The chip's own video BIOS functions; false = not the chip's.
    bool (*bios_call)(Regs& r) = nullptr;
    // After the BIOS has programmed a mode (registers already at reset).
    void (*mode_set)(const ModeSpec& m) = nullptr;
    // At boot, after the ROM image is written: far routines, ROM hooks.
    void (*install)() = nullptr;
    // A VESA BIOS (or the chip's BIOS bank call) positions window 0 (A) or
    // 1 (B) at `base` bytes of the mode's address space. nullptr: the chip
    // has no BIOS way to move its banks.
    void (*set_window)(int window, uint32_t base) = nullptr;
};

const ChipSet& chipset_for(ChipKind kind);
const ChipSet& chipset();  // the active board's

// ---- The generic machinery (chipset.cpp), used by the register files.

// Data port access of an indexed group at its current index, through the
// chip's hooks, locks and masks.
uint8_t chip_register_read(RegGroup group);
void chip_register_write(RegGroup group, uint8_t value);
// What the active chip set decodes at an I/O port: its index/data pair or
// one of its single ports. The port decoding (ports.cpp) looks each port up
// once per chip set and keeps the answer in a table.
struct ChipPort {
    enum Kind : uint8_t { kNone, kExtIndex, kExtData, kSingle };
    Kind kind = kNone;
    uint8_t slot = 0;  // kSingle: position in ChipSet::ports
};
ChipPort chip_port(uint16_t port);
uint8_t chip_port_read(ChipPort port);
void chip_port_write(ChipPort port, uint8_t value);
void misc_output_written();
// Registers to power-on values (reset_adapter) or mode-set values.
void reset_chip_registers();
// Re-runs the chip's decode.
void decode_banks();
// The CRT start address bits 16 and up, in CRTC units.
uint32_t chip_start_high();

}  // namespace pc
