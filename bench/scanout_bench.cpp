// Scanout speed per display layout: frames per second of pc::scanout for a
// screen full of a pattern. A 70 Hz monitor gives 14.3 ms a frame.
#include <chrono>
#include <cstdio>
#include <string>

#include "pc/core/address_space.h"
#include "pc/machine.h"
#include "pc/video/bios.h"
#include "pc/video/scanout.h"

namespace {

struct Case {
    const char* name;
    const char* board;
    uint16_t mode;
    bool vesa;
};

constexpr Case kCases[] = {
    {"text 80x25", "default", 0x03, false},
    {"planar 640x480x16", "default", 0x12, false},
    {"planar 1024x768x16", "default", 0x37, false},
    {"256 320x200", "default", 0x13, false},
    {"256 1024x768", "default", 0x38, false},
    {"packed16 640x480", "vesa", 0x12E, true},
    {"15-bit 800x600", "vesa", 0x113, true},
    {"16-bit 1024x768", "vesa", 0x117, true},
    {"24-bit 1024x768", "vesa", 0x118, true},
    {"32-bit 1024x768", "vesa", 0x12B, true},
};

void fill_pattern() {
    // Write the same pseudo-random bytes through every window position the
    // mode may use; planar modes get all four planes (map mask 0Fh).
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        seed = seed * 1103515245u + 12345u;
        pc::write8(0xA0000 + i, static_cast<uint8_t>(seed >> 16));
    }
}

}  // namespace

int main() {
    std::printf("%-22s %10s %12s\n", "layout", "fps", "ms/frame");
    for (const Case& c : kCases) {
        pc::reset_memory();
        pc::MachineConfig config;
        config.board = c.board;
        std::string error;
        if (!pc::boot_video(config, error)) return 1;
        if (!pc::set_mode(c.mode, c.vesa)) {
            std::printf("%-22s mode %#x not available\n", c.name, c.mode);
            continue;
        }
        fill_pattern();
        pc::Frame frame;
        pc::scanout(frame);
        int frames = 0;
        auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double> elapsed{};
        do {
            pc::scanout(frame);
            ++frames;
            elapsed = std::chrono::steady_clock::now() - start;
        } while (elapsed.count() < 0.5);
        double fps = frames / elapsed.count();
        std::printf("%-22s %10.0f %12.3f  (%dx%d)\n", c.name, fps, 1000.0 / fps, frame.width, frame.height);
    }
    return 0;
}
