/*
 * Routes each access to the virtual PC's memory to the display bus, the ROM hook or one flat block
 * of host RAM. Byte accesses choose the route by address, and wider ones are built from them, so a
 * value that straddles two regions is split correctly. Block operations cut their range at region
 * edges and move a run in one go when a host pointer for it exists. The bus, the hook and the
 * protection flag are globals read on each access, so installing one takes effect at once.
 */
#include "pc/core/address_space.h"
#include "pc/core/zeroed_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "pc/core/far_call.h"

namespace pc {
namespace {

// Built on the first call, so it is ready however early that comes. Pointers into the block go
// stale when reset_memory replaces it.
ZeroedMemory& ram() {
    static ZeroedMemory memory(kMemorySize);
    return memory;
}
DisplayBus* g_bus = nullptr;
bool g_rom_protected = false;
RomHook* g_rom_hook = nullptr;

bool in_display(uint32_t addr) { return addr >= kDisplayStart && addr < kDisplayEnd; }
bool in_rom(uint32_t addr) { return addr >= kRomStart && addr < kRomEnd; }

// Length of the run starting at addr that stays inside one region (plain
// memory, the display windows, the video ROM).
size_t same_region_run(uint32_t addr, size_t len) {
    // Needs addr below kMemorySize, or the subtraction at the end wraps. For addr 0x9FFF0 and len
    // 0x20 the limit is 0xA0000, so the run is 0x10 bytes and the caller loops for the rest.
    uint32_t limit = kMemorySize;
    if (addr < kDisplayStart) limit = kDisplayStart;
    else if (addr < kDisplayEnd) limit = kDisplayEnd;
    else if (addr < kRomEnd) limit = kRomEnd;
    return std::min<size_t>(len, limit - addr);
}

uint8_t rom_read(uint32_t addr) {
    uint8_t v = 0;
    if (g_rom_hook && g_rom_hook->read(addr - kRomStart, v)) return v;
    return ram()[addr];
}

void rom_write(uint32_t addr, uint8_t value) {
    // The hook comes before the protection test, so its registers stay writable while the ROM
    // image is not.
    if (g_rom_hook && g_rom_hook->write(addr - kRomStart, value)) return;
    if (!g_rom_protected) ram()[addr] = value;
}

// A run in the ROM window goes byte by byte once the ROM is protected or
// hooked; before that it is plain memory.
bool rom_special(uint32_t addr) { return in_rom(addr) && (g_rom_protected || g_rom_hook); }

}  // namespace

void install_display_bus(DisplayBus* bus) { g_bus = bus; }

void protect_rom(RomHook* hook) {
    g_rom_protected = true;
    g_rom_hook = hook;
}

void write_rom(uint32_t offset, std::span<const uint8_t> bytes) {
    // Keeps the subtraction below from wrapping; bytes beyond the end of the ROM are dropped.
    if (offset >= kRomEnd - kRomStart) return;
    size_t n = std::min<size_t>(bytes.size(), kRomEnd - kRomStart - offset);
    std::memcpy(&ram()[kRomStart + offset], bytes.data(), n);
}

uint8_t read8(uint32_t addr) {
    // Addresses wrap at 1 MiB: 0x100000 reads byte 0.
    addr &= kMemorySize - 1;
    if (g_bus && in_display(addr)) return g_bus->read(addr - kDisplayStart);
    if (rom_special(addr)) return rom_read(addr);
    return ram()[addr];
}

void write8(uint32_t addr, uint8_t value) {
    addr &= kMemorySize - 1;
    if (g_bus && in_display(addr)) {
        g_bus->write(addr - kDisplayStart, value);
        return;
    }
    if (rom_special(addr)) return rom_write(addr, value);
    ram()[addr] = value;
}

uint16_t read16(uint32_t addr) {
    // Low byte first. Each byte wraps by itself, so a word at 0xFFFFF takes its high byte from
    // address 0.
    return static_cast<uint16_t>(read8(addr) | (read8(addr + 1) << 8));
}

void write16(uint32_t addr, uint16_t value) {
    write8(addr, static_cast<uint8_t>(value));
    write8(addr + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t read32(uint32_t addr) { return read16(addr) | (static_cast<uint32_t>(read16(addr + 2)) << 16); }

void write32(uint32_t addr, uint32_t value) {
    write16(addr, static_cast<uint16_t>(value));
    write16(addr + 2, static_cast<uint16_t>(value >> 16));
}

void copy_in(uint32_t addr, std::span<const uint8_t> src) {
    while (!src.empty()) {
        // Masked on every pass, because a run that ends at 1 MiB leaves addr at 0x100000 and the
        // copy goes on at 0.
        addr &= kMemorySize - 1;
        size_t n = same_region_run(addr, src.size());
        if (rom_special(addr)) {
            for (size_t i = 0; i < n; ++i) rom_write(addr + static_cast<uint32_t>(i), src[i]);
        } else if (uint8_t* dst = direct_run(addr, n)) {
            std::memcpy(dst, src.data(), n);
        } else {
            // Only a display run with a bus installed gets here, since n stays in one region and
            // special ROM was handled above; that is why g_bus needs no test.
            for (size_t i = 0; i < n; ++i) g_bus->write(addr - kDisplayStart + static_cast<uint32_t>(i), src[i]);
        }
        addr += static_cast<uint32_t>(n);
        src = src.subspan(n);
    }
}

void copy_out(uint32_t addr, std::span<uint8_t> dst) {
    while (!dst.empty()) {
        addr &= kMemorySize - 1;
        size_t n = same_region_run(addr, dst.size());
        // Protection alone does not matter for reading, so only a hook forces the byte route here,
        // unlike in copy_in.
        if (in_rom(addr) && g_rom_hook) {
            for (size_t i = 0; i < n; ++i) dst[i] = rom_read(addr + static_cast<uint32_t>(i));
        } else if (const uint8_t* src = (g_bus && in_display(addr)) ? g_bus->run(addr - kDisplayStart, n)
                                                                    : &ram()[addr]) {
            std::memcpy(dst.data(), src, n);
        } else {
            for (size_t i = 0; i < n; ++i) dst[i] = g_bus->read(addr - kDisplayStart + static_cast<uint32_t>(i));
        }
        addr += static_cast<uint32_t>(n);
        dst = dst.subspan(n);
    }
}

void fill(uint32_t addr, uint8_t value, size_t len) {
    while (len > 0) {
        addr &= kMemorySize - 1;
        size_t n = same_region_run(addr, len);
        if (rom_special(addr)) {
            for (size_t i = 0; i < n; ++i) rom_write(addr + static_cast<uint32_t>(i), value);
        } else if (uint8_t* dst = direct_run(addr, n)) {
            std::memset(dst, value, n);
        } else {
            for (size_t i = 0; i < n; ++i) g_bus->write(addr - kDisplayStart + static_cast<uint32_t>(i), value);
        }
        addr += static_cast<uint32_t>(n);
        len -= n;
    }
}

uint8_t* host_pointer(uint32_t addr, size_t len) {
    // Compared by subtraction so that a huge len cannot overflow; a run past 1 MiB is refused, not
    // wrapped.
    if (addr >= kMemorySize || len > kMemorySize - addr) return nullptr;
    // Overlap of half-open ranges: from 0x9FFFF, one byte passes and two are refused. Without a
    // bus the display windows count as plain memory.
    if (g_bus && addr < kDisplayEnd && addr + len > kDisplayStart) return nullptr;
    if ((g_rom_protected || g_rom_hook) && addr < kRomEnd && addr + len > kRomStart) return nullptr;
    return &ram()[addr];
}

uint8_t* direct_run(uint32_t addr, size_t len) {
    if (addr >= kMemorySize || len > kMemorySize - addr) return nullptr;
    if (g_bus && in_display(addr)) {
        // The bus may only be asked about a run that ends inside the display windows.
        return same_region_run(addr, len) == len ? g_bus->run(addr - kDisplayStart, len) : nullptr;
    }
    return host_pointer(addr, len);
}

FarPtr read_far(uint32_t addr) { return FarPtr{read16(addr), read16(addr + 2)}; }

void write_far(uint32_t addr, FarPtr p) {
    write16(addr, p.off);
    write16(addr + 2, p.seg);
}

// The display bus stays installed. Host pointers obtained earlier must not be used afterwards.
void reset_memory() {
    // A new block rather than a cleared one: its pages are zero until used.
    ram() = ZeroedMemory(kMemorySize);
    g_rom_protected = false;
    g_rom_hook = nullptr;
    reset_far_routines();
}

}  // namespace pc
