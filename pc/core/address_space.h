// The 1 MiB real-mode address space of the virtual PC.
//
//   0000:0000  interrupt vector table (256 far pointers)
//   0040:0000  BIOS data area (tick count at 006C, character height at 0085)
//   0050:0000  conventional memory, up to A000:0000
//   A000:0000  display memory windows A000-BFFF, decoded by the board
//   C000:0000  video BIOS ROM image (32 KB, written by the board)
//   F000:0000  system ROM area (plain bytes)
//
// Everything outside the display windows and the video ROM is plain memory.
// Accesses to A0000-BFFFF go to the DisplayBus that the board installs, so
// that writes through the window land in banked or planar display memory.
// The video ROM is read-only once the board has written its image
// (protect_rom); a board whose registers sit in the ROM window installs a
// RomHook that answers for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kDisplayStart = 0xA0000;
constexpr uint32_t kDisplayEnd = 0xC0000;  // one past the last display byte
constexpr uint32_t kRomStart = 0xC0000;
constexpr uint32_t kRomEnd = 0xC8000;      // one past the video ROM

constexpr uint32_t linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & (kMemorySize - 1);
}

// What the board provides for A0000-BFFFF. Offsets are relative to A0000.
class DisplayBus {
public:
    virtual ~DisplayBus() = default;
    virtual uint8_t read(uint32_t offset) = 0;
    virtual void write(uint32_t offset, uint8_t value) = 0;
    // Host pointer to `len` bytes of display memory behind `offset`, when the
    // current memory organisation maps them one to one (linear modes, no bank
    // boundary inside the run); nullptr otherwise, and callers fall back to
    // byte access.
    virtual uint8_t* run(uint32_t offset, size_t len) = 0;
};

void install_display_bus(DisplayBus* bus);  // nullptr: plain RAM there

// Registers that a board maps into its ROM window. Offsets are relative to
// C0000; return false for an address the hook does not decode (it then
// reads as ROM and ignores writes).
class RomHook {
public:
    virtual ~RomHook() = default;
    virtual bool read(uint32_t offset, uint8_t& value) = 0;
    virtual bool write(uint32_t offset, uint8_t value) = 0;
};

// Makes C0000-C7FFF read-only (reset_memory makes it plain RAM again) and
// installs the board's hook (nullptr: none).
void protect_rom(RomHook* hook);
// Writes into the ROM image whether or not it is protected (the board's own
// image, or a test that needs an odd BIOS).
void write_rom(uint32_t offset, std::span<const uint8_t> bytes);

uint8_t read8(uint32_t addr);
void write8(uint32_t addr, uint8_t value);
uint16_t read16(uint32_t addr);
void write16(uint32_t addr, uint16_t value);
uint32_t read32(uint32_t addr);
void write32(uint32_t addr, uint32_t value);

inline uint8_t read8(uint16_t seg, uint16_t off) { return read8(linear(seg, off)); }
inline void write8(uint16_t seg, uint16_t off, uint8_t v) { write8(linear(seg, off), v); }
inline uint16_t read16(uint16_t seg, uint16_t off) { return read16(linear(seg, off)); }
inline void write16(uint16_t seg, uint16_t off, uint16_t v) { write16(linear(seg, off), v); }

// Block copies between host memory and the address space. Runs that lie in
// plain memory, or that the display bus maps one to one, are copied with
// memcpy; the rest byte by byte through the bus.
void copy_in(uint32_t addr, std::span<const uint8_t> src);
void copy_out(uint32_t addr, std::span<uint8_t> dst);
void fill(uint32_t addr, uint8_t value, size_t len);

// Host pointer for a run of plain memory (not the display windows, not past
// 1 MiB); nullptr when the run is not plain memory.
uint8_t* host_pointer(uint32_t addr, size_t len);
// Host pointer for a run that reads and writes like plain memory: plain
// memory as host_pointer gives it, or display memory that the board maps
// one to one (DisplayBus::run); nullptr otherwise, and callers go through
// read8/write8 or copy_in/copy_out.
uint8_t* direct_run(uint32_t addr, size_t len);

// Far pointers as stored in memory: offset word, then segment word.
struct FarPtr {
    uint16_t off = 0, seg = 0;
    uint32_t addr() const { return linear(seg, off); }
    bool null() const { return off == 0 && seg == 0; }
};
FarPtr read_far(uint32_t addr);
void write_far(uint32_t addr, FarPtr p);
inline FarPtr vector(uint8_t n) { return read_far(n * 4u); }
inline void set_vector(uint8_t n, FarPtr p) { write_far(n * 4u, p); }

// Clears the whole address space (RAM, BIOS data area, vectors, ROM area),
// lifts the ROM protection and forgets every far routine (far_call.h).
void reset_memory();

}  // namespace pc
