// The display window's decode, shared by the display bus (adapter.cpp) and
// the planar row operations (graphics.cpp).
#pragma once
#include <cstdint>

namespace pc {

// The part of A0000-BFFFF (offsets from A0000) that the graphics
// controller's memory map select decodes.
struct WindowMap {
    uint32_t start, size;
};
WindowMap window_map();

}  // namespace pc
