// Saving and restoring the display state between runs.
#include "pc/video/state.h"

#include <gtest/gtest.h>

#include "video_fixture.h"

namespace pc::test {
namespace {

// Sets mode, palette, bank, memory and pan away from a plain boot, so that the saved state has
// something to restore in each of them.
std::vector<uint8_t> draw_and_save() {
    boot_board("default");
    call10(0x002E);
    call10(0x1010, 7, 0x3F00, 0x1000);  // DAC 7 = (16, 63, 0)
    out8(0x3CD, 0x44);                   // bank 4
    fill(0xA0000, 7, 0x10000);
    // The low byte 0x0C selects the CRTC register, the high byte 0x10 is its value: the start
    // address becomes 0x1000.
    out16(0x3D4, 0x100C);                // pan
    return save_display_state();
}

TEST(DisplayState, RestoresThePictureOnAFreshBoard) {
    std::vector<uint8_t> state = draw_and_save();
    Frame before = scan();
    // Booting resets memory, so the picture compared below can only come from the saved state.
    boot_board("default");
    ASSERT_TRUE(load_display_state(state));
    Frame after = scan();
    EXPECT_EQ(after.width, 640);
    EXPECT_EQ(after.rgb, before.rgb);
    EXPECT_EQ(in8(0x3CD), 0x44);
    EXPECT_EQ(read8(0xA0000), 7);                 // the window shows bank 4 again
    EXPECT_EQ(call10(0x0F00).al(), 0x2E);
}

TEST(DisplayState, RefusesDamagedOrForeignStatesWithoutChange) {
    std::vector<uint8_t> state = draw_and_save();
    boot_board("default");
    const Frame fresh = scan();
    std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(state.begin(), state.end() - 1),  // cut short
        state,
        state,
    };
    bad[2][0] ^= 1;       // magic
    bad[3].push_back(0);  // trailing byte
    // Scanning after each refusal would show a load that had changed the picture before it failed.
    for (const auto& data : bad) {
        EXPECT_FALSE(load_display_state(data));
        EXPECT_EQ(scan().rgb, fresh.rgb);
    }
    // The state is undamaged here; only the board differs.
    boot_board("et4000");  // same memory, other profile
    EXPECT_FALSE(load_display_state(state));
}

}  // namespace
}  // namespace pc::test
