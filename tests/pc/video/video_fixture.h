// Shared set-up for display tests: a freshly booted board of a given
// profile, and small helpers for BIOS calls and display memory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "pc/core/address_space.h"
#include "pc/machine.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "pc/video/scanout.h"

namespace pc::test {

inline void boot_board(const std::string& name) {
    reset_memory();
    MachineConfig config;
    config.board = name;
    std::string error;
    ASSERT_TRUE(boot_video(config, error)) << error;
}

inline Regs call10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0,
                   uint16_t di = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    r.di = di;
    int10(r);
    return r;
}

inline uint32_t pixel(const Frame& f, int x, int y) {
    return f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
}

inline Frame scan() {
    Frame f;
    scanout(f);
    return f;
}

}  // namespace pc::test
