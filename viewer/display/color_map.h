// A palette of 256 colours, red, green and blue of 8 bits each (768 bytes).
// The display takes each component shifted right by 2 (6-bit DAC values).
#pragma once
#include <array>
#include <cstdint>

namespace kavo {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

using ColorMap = std::array<Rgb, 256>;
static_assert(sizeof(ColorMap) == 768);

}  // namespace kavo
