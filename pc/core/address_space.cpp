#include "pc/core/address_space.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace pc {
namespace {

auto& ram() {
    static auto memory = std::make_unique<std::array<uint8_t, kMemorySize>>();
    return *memory;
}
DisplayBus* g_bus = nullptr;

bool in_display(uint32_t addr) { return addr >= kDisplayStart && addr < kDisplayEnd; }

// Length of the run starting at addr that stays on one side of the display
// window boundaries.
size_t same_region_run(uint32_t addr, size_t len) {
    uint32_t limit = kMemorySize;
    if (addr < kDisplayStart) limit = kDisplayStart;
    else if (addr < kDisplayEnd) limit = kDisplayEnd;
    return std::min<size_t>(len, limit - addr);
}

}  // namespace

void install_display_bus(DisplayBus* bus) { g_bus = bus; }

uint8_t read8(uint32_t addr) {
    addr &= kMemorySize - 1;
    if (g_bus && in_display(addr)) return g_bus->read(addr - kDisplayStart);
    return ram()[addr];
}

void write8(uint32_t addr, uint8_t value) {
    addr &= kMemorySize - 1;
    if (g_bus && in_display(addr)) {
        g_bus->write(addr - kDisplayStart, value);
        return;
    }
    ram()[addr] = value;
}

uint16_t read16(uint32_t addr) {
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
        addr &= kMemorySize - 1;
        size_t n = same_region_run(addr, src.size());
        uint8_t* dst = (g_bus && in_display(addr)) ? g_bus->run(addr - kDisplayStart, n) : &ram()[addr];
        if (dst) {
            std::memcpy(dst, src.data(), n);
        } else {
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
        const uint8_t* src = (g_bus && in_display(addr)) ? g_bus->run(addr - kDisplayStart, n) : &ram()[addr];
        if (src) {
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
        uint8_t* dst = (g_bus && in_display(addr)) ? g_bus->run(addr - kDisplayStart, n) : &ram()[addr];
        if (dst) {
            std::memset(dst, value, n);
        } else {
            for (size_t i = 0; i < n; ++i) g_bus->write(addr - kDisplayStart + static_cast<uint32_t>(i), value);
        }
        addr += static_cast<uint32_t>(n);
        len -= n;
    }
}

uint8_t* host_pointer(uint32_t addr, size_t len) {
    if (addr >= kMemorySize || len > kMemorySize - addr) return nullptr;
    if (g_bus && addr < kDisplayEnd && addr + len > kDisplayStart) return nullptr;
    return &ram()[addr];
}

FarPtr read_far(uint32_t addr) { return FarPtr{read16(addr), read16(addr + 2)}; }

void write_far(uint32_t addr, FarPtr p) {
    write16(addr, p.off);
    write16(addr + 2, p.seg);
}

void reset_memory() { ram().fill(0); }

}  // namespace pc
