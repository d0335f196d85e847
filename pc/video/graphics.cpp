// Graphics controller (0x3CE/0x3CF) and the data path between the CPU and
// display memory: latches, write modes 0-3, set/reset, logical function,
// rotate, bit mask, map mask, read map select and colour compare.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/core/address_space.h"
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"
#include "pc/video/planar_run.h"
#include "pc/video/window.h"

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

namespace {

constexpr uint16_t kGraphicsDataPort = 0x3CF;

// The first window address of a run of `span` bytes from physical address
// `address`, in the mode's address space from `base`; false when any of it
// lies outside the window's decode.
bool window_run(uint32_t address, size_t span, uint32_t base, uint32_t& first) {
    if (address < kDisplayStart || address >= kDisplayEnd) return false;
    const WindowMap m = window_map();
    const uint32_t local = address - kDisplayStart - m.start;
    if (local >= m.size || span > m.size - local) return false;
    first = base + local;
    return true;
}

// Each bit of `bits` (one a plane) as a byte of 0xFF in its plane's place.
uint32_t plane_lanes(uint8_t bits) {
    uint32_t lanes = 0;
    for (int p = 0; p < 4; ++p)
        if ((bits >> p) & 1) lanes |= 0xFFu << (8 * p);
    return lanes;
}

// The four plane bytes of one address, plane p's in bits 8p..8p+7.
uint32_t plane_word(const uint8_t* at) {
    uint32_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, at, sizeof w);
    } else {
        for (int p = 3; p >= 0; --p) w = (w << 8) | at[p];
    }
    return w;
}

void store_plane_word(uint8_t* at, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &w, sizeof w);
    } else {
        for (int p = 0; p < 4; ++p) at[p] = static_cast<uint8_t>(w >> (8 * p));
    }
}

// The pixels `mask` of one address take colours `planes` through the
// logical function, in the planes `lanes` enables.
void merge(uint8_t* at, uint32_t planes, uint8_t mask, uint32_t lanes, int function) {
    const uint32_t old = plane_word(at);
    uint32_t value = planes;
    switch (function) {
        case 1: value &= old; break;
        case 2: value |= old; break;
        case 3: value ^= old; break;
        default: break;
    }
    const uint32_t m = (mask * 0x01010101u) & lanes;
    store_plane_word(at, (old & ~m) | (value & m));
}

// Addresses from `at` on take planes[i] under masks[i] in all four planes,
// replacing what was there.
void replace_run(uint8_t* at, std::span<const uint32_t> planes, std::span<const uint8_t> masks) {
    size_t i = 0;
#if defined(__SSE2__)
    // Four addresses at a time: each mask byte spread over its four planes.
    for (; i + 4 <= masks.size(); i += 4) {
        uint32_t four = 0;
        std::memcpy(&four, &masks[i], sizeof four);
        __m128i m = _mm_cvtsi32_si128(static_cast<int>(four));
        m = _mm_unpacklo_epi8(m, m);
        m = _mm_unpacklo_epi16(m, m);
        auto* const to = reinterpret_cast<__m128i*>(at + 4 * i);
        const __m128i old = _mm_loadu_si128(to);
        const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&planes[i]));
        _mm_storeu_si128(to, _mm_or_si128(_mm_andnot_si128(m, old), _mm_and_si128(m, value)));
    }
#endif
    for (; i < masks.size(); ++i) merge(at + 4 * i, planes[i], masks[i], 0xFFFFFFFFu, 0);
}

}  // namespace

bool write_mode2_pixels(uint32_t address, std::span<const uint32_t> planes, std::span<const uint8_t> masks) {
    const auto& g = adapter.gc.value;
    if (memory_linear() || (g[gc::kMode] & gc::kWriteModeBits) != 2) return false;
    if (adapter.gc.index != gc::kBitMask || chip_port(kGraphicsDataPort).kind != ChipPort::kNone) return false;
    if (adapter.read_base != adapter.write_base || planes.size() < masks.size()) return false;
    uint32_t first = 0;
    if (!window_run(address, masks.size(), adapter.write_base, first)) return false;
    size_t last = masks.size();
    while (last > 0 && masks[last - 1] == 0) --last;
    if (last == 0) return true;
    const uint32_t wrap = plane_size() - 1;
    const uint32_t lanes = plane_lanes(adapter.seq.value[seq::kMapMask]);
    const int function = (g[gc::kDataRotate] >> 3) & 3;
    uint8_t* vram = adapter.vram.data();
    if (lanes == 0xFFFFFFFFu && function == 0 && first + last <= wrap + 1) {
        replace_run(vram + size_t{first} * 4, planes.first(last - 1), masks.first(last - 1));
    } else {
        for (size_t i = 0; i + 1 < last; ++i) {
            if (masks[i]) merge(vram + ((first + i) & wrap) * 4, planes[i], masks[i], lanes, function);
        }
    }
    // The last pixel read its address after the others were written there.
    const uint32_t end = planes[last - 1];
    const uint8_t end_mask = masks[last - 1];
    uint8_t* at = vram + ((first + last - 1) & wrap) * 4;
    const auto final_bit = static_cast<uint8_t>(end_mask & -end_mask);
    merge(at, end, static_cast<uint8_t>(end_mask & ~final_bit), lanes, function);
    for (int p = 0; p < 4; ++p) adapter.latch[p] = at[p];
    merge(at, end, final_bit, lanes, function);
    graphics_write_data(final_bit);
    return true;
}

bool read_planes(uint32_t address, uint32_t stride, std::span<uint32_t> out) {
    if (out.empty()) return true;
    if (memory_linear() || (adapter.gc.value[gc::kMode] & gc::kReadMode1)) return false;
    uint32_t first = 0;
    const size_t span = (out.size() - 1) * static_cast<size_t>(stride) + 1;
    if (!window_run(address, span, adapter.read_base, first)) return false;
    const uint32_t wrap = plane_size() - 1;
    const uint8_t* vram = adapter.vram.data();
    for (size_t i = 0; i < out.size(); ++i) out[i] = plane_word(vram + ((first + i * stride) & wrap) * 4);
    return true;
}

}  // namespace pc
