// Little-endian 16- and 32-bit fields of the files and records the viewer
// reads and writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
