// Reading the virtual PC's screen back in the viewer tests: the picture as
// the scanout shows it, one pixel of it, and a CRT controller register.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/video/ports.h"
#include "pc/video/scanout.h"

namespace kavo::test {

// The screen as the scanout shows it now.
inline pc::Frame scanned_frame() {
    pc::Frame f;
    pc::scanout(f);
    return f;
}

// Pixel (x, y) of a scanned frame as 0xRRGGBB; (x, y) must be inside.
inline uint32_t scanned_pixel(const pc::Frame& f, int x, int y) {
    return f.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)];
}

// CRT controller register `index` (colour port pair 3D4h/3D5h).
inline uint8_t crtc_register(uint8_t index) {
    pc::out8(0x3D4, index);
    return pc::in8(0x3D5);
}

}  // namespace kavo::test
