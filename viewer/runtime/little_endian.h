// Little-endian 16- and 32-bit fields of the files and records the viewer
// reads and writes, and eight bytes at once as one 64-bit word.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kavo {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// p[0] in the low byte.
inline uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    }
    return v;
}

inline uint16_t get_le16(std::span<const uint8_t> in, std::size_t at) { return le16(&in[at]); }

inline void put_le16(std::span<uint8_t> out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(std::span<uint8_t> out, std::size_t at, uint32_t v) {
    put_le16(out, at, static_cast<uint16_t>(v));
    put_le16(out, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace kavo
