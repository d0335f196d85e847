// Graphics controller (0x3CE/0x3CF) and the data path between the CPU and
// display memory: latches, write modes 0-3, set/reset, logical function,
// rotate, bit mask, map mask, read map select and colour compare.
#include <bit>

#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {
namespace {

uint32_t plane_size() { return static_cast<uint32_t>(adapter.vram.size() / 4); }

uint8_t logical_op(uint8_t v, uint8_t latch) {
    switch ((adapter.gc.value[gc::kDataRotate] >> 3) & 3) {
        case 1: return static_cast<uint8_t>(v & latch);
        case 2: return static_cast<uint8_t>(v | latch);
        case 3: return static_cast<uint8_t>(v ^ latch);
        default: return v;
    }
}

uint8_t expand_bit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

// The byte that write mode `mode` puts into `plane` for CPU data v, before
// the bit mask merges it with the latch.
uint8_t plane_value(int mode, uint8_t v, int plane) {
    const auto& g = adapter.gc.value;
    switch (mode) {
        case 0: {
            uint8_t r = std::rotr(v, g[gc::kDataRotate] & 7);
            if ((g[gc::kEnableSetReset] >> plane) & 1) r = expand_bit(g[gc::kSetReset], plane);
            return logical_op(r, adapter.latch[plane]);
        }
        case 2: return logical_op(expand_bit(v, plane), adapter.latch[plane]);
        default: return expand_bit(g[gc::kSetReset], plane);  // mode 3
    }
}

uint8_t color_compare() {
    const auto& g = adapter.gc.value;
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        if (!((g[gc::kColorDontCare] >> p) & 1)) continue;
        uint8_t want = expand_bit(g[gc::kColorCompare], p);
        result = static_cast<uint8_t>(result & ~(adapter.latch[p] ^ want));
    }
    return result;
}

}  // namespace

uint8_t graphics_read_data() { return chip_register_read(RegGroup::Gc); }
void graphics_write_data(uint8_t v) { chip_register_write(RegGroup::Gc, v); }

bool memory_linear() {
    return (adapter.seq.value[seq::kMemoryMode] & seq::kChain4) || (adapter.gc.value[gc::kMode] & gc::kOddEven);
}

uint32_t planar_divisor() { return memory_linear() ? 1 : 4; }

uint8_t memory_read(uint32_t address) {
    if (memory_linear()) return adapter.vram[address & (adapter.vram.size() - 1)];
    uint32_t base = (address & (plane_size() - 1)) * 4;
    for (int p = 0; p < 4; ++p) adapter.latch[p] = adapter.vram[base + p];
    if (adapter.gc.value[gc::kMode] & gc::kReadMode1) return color_compare();
    return adapter.latch[adapter.gc.value[gc::kReadMap] & 3];
}

void memory_write(uint32_t address, uint8_t v) {
    if (memory_linear()) {
        adapter.vram[address & (adapter.vram.size() - 1)] = v;
        return;
    }
    const auto& g = adapter.gc.value;
    int mode = g[gc::kMode] & gc::kWriteModeBits;
    uint32_t base = (address & (plane_size() - 1)) * 4;
    uint8_t map_mask = adapter.seq.value[seq::kMapMask];
    uint8_t mask = g[gc::kBitMask];
    if (mode == 3) mask = static_cast<uint8_t>(mask & std::rotr(v, g[gc::kDataRotate] & 7));
    for (int p = 0; p < 4; ++p) {
        if (!((map_mask >> p) & 1)) continue;
        uint8_t out = mode == 1 ? adapter.latch[p]
                                : static_cast<uint8_t>((plane_value(mode, v, p) & mask) |
                                                       (adapter.latch[p] & ~mask));
        adapter.vram[base + p] = out;
    }
}

}  // namespace pc
