// The screen the writer benchmarks encode: a 1024 x 768 picture of 256
// colours on banked display memory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video/bios.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"

namespace kavo::bench {

constexpr uint16_t kWidth = 1024;
constexpr uint16_t kHeight = 768;

// A picture with smooth areas, edges and some noise, like a scanned photo
// reduced to 256 colours.
inline std::vector<uint8_t> make_picture() {
    std::vector<uint8_t> p(size_t{kWidth} * kHeight);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int v = (x / 4 + y / 3) & 0x7F;
            if (((x / 128) + (y / 96)) % 3 == 0) v = 128 + ((x * y) >> 9) % 64;
            if (rng() % 8 == 0) v += static_cast<int>(rng() % 5);
            p[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
        }
    }
    return p;
}

// Boots the virtual PC and sets the 1024 x 768 mode of 256 colours for the
// viewer's put_line.
inline bool setup_mode() {
    pc::MachineConfig config;
    std::string error;
    if (!pc::boot(config, error) || !pc::set_mode(0x38, false)) {
        std::fprintf(stderr, "cannot set up the 1024x768 screen: %s\n", error.c_str());
        return false;
    }
    using namespace kavo;
    settings.color256 = 1;
    mode_selection.chipset_index = TS4000;
    screen_mode.screen_width = kWidth;
    screen_mode.screen_height = kHeight;
    screen_mode.bytes_per_line = kWidth;
    screen_mode.visible_width = kWidth;
    screen_mode.visible_height = kHeight;
    screen_mode.bits_per_pixel = 8;
    screen_mode.bytes_per_pixel = 1;
    screen_mode.kind = 1;
    screen_mode.bank_count = 16;
    screen_mode.line_limit = 1024;
    surface.banks_needed = 12;
    surface.banking_enabled = 1;
    surface.linear_screen = 1;
    surface.bank_set = kBankUnknown;
    // The picture's colours are the screen's.
    for (size_t i = 0; i < surface.translate_table.size(); ++i) surface.translate_table[i] = static_cast<uint8_t>(i);
    return true;
}

// The mode, with the picture on it.
inline bool setup_screen(const std::vector<uint8_t>& picture) {
    if (!setup_mode()) return false;
    using namespace kavo;
    for (uint16_t y = 0; y < kHeight; ++y) {
        std::copy_n(picture.begin() + static_cast<long>(y) * kWidth, kWidth, surface.line_buffer.begin());
        put_line(kWindowSegment, 0, y, 0, kWidth, 0);
    }
    return true;
}

}  // namespace kavo::bench
