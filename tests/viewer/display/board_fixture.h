// Display tests on a booted virtual PC.
#pragma once
#include <string>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/machine.h"
#include "pc/services/mouse.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/display/display_fixture.h"
#include "viewer/runtime/input.h"

namespace kavo::test {

// Boots a virtual PC once the viewer's records are reset, so that tests can run the display code
// and then inspect the hardware through BIOS calls and CRT controller reads. A test needing
// another board or a mouse calls boot again, which does not itself reset the records.
class BoardTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        boot("default");
    }

    static void boot(const std::string& board, bool mouse = false) {
        pc::MachineConfig config;
        config.board = board;
        config.mouse = mouse;
        std::string error;
        ASSERT_TRUE(pc::boot(config, error)) << error;
    }

    static pc::Regs call10(uint16_t ax, uint16_t bx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        pc::int10(r);
        return r;
    }
    // DAC entry i as 6-bit components (AX=1015h).
    static std::array<uint8_t, 3> dac(uint8_t i) {
        const pc::Regs r = call10(0x1015, i);
        // Red comes back in DH, green in CH and blue in CL, so the array is in RGB order.
        return {r.dh(), r.ch(), r.cl()};
    }
    // Attribute palette register i (AX=1007h).
    static uint8_t palette_register(uint8_t i) { return call10(0x1007, i).bh(); }
    static uint8_t crtc(uint8_t index) { return crtc_register(index); }
};

}  // namespace kavo::test
