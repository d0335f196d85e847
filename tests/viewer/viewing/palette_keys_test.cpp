// The palette keys of the viewing loop: F1 to F10, 'V', Alt+F10, 'B' and 'A'
// reach their commands, and what they leave is what a save writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/viewer/viewing/view_fixture.h"

namespace kavo::test {
namespace {

// A 64 x 48 picture of about 48 colours (a red to blue ramp) in 320 x 200.
class PaletteKeys : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (IsSkipped()) return;
        make("-size 64x48 gradient:red-blue", "RAMP.GIF");
        show("RAMP.GIF");
        ASSERT_GT(image_header.color_count, 16);
    }
    // Runs `check`, then types the next key (0 and a scan code for the
    // extended keys).
    void then(std::function<void()> check, uint8_t ascii, uint8_t scan = 0) {
        step([check = std::move(check), ascii, scan] {
            check();
            pc::type_key(ascii, scan);
        });
    }
    static bool grey(Rgb c) { return c.red == c.green && c.green == c.blue; }
};

TEST_F(PaletteKeys, EachKeyReachesItsCommand) {
    const ColorMap shown = palette_state.current_palette;
    ColorMap after_f10{}, after_v{}, after_restore{}, after_grey{};
    extended(SCAN_F10);
    then([&] { after_f10 = palette_state.current_palette; }, 'v');
    then([&] { after_v = palette_state.current_palette; }, 0, SCAN_ALT_F10);
    then([&] { after_restore = palette_state.current_palette; }, 'b');
    then([&] { after_grey = palette_state.current_palette; }, '\r');
    EXPECT_EQ(view(), 0);  // 'B' leaves the result 0

    for (std::size_t i = 0; i < image_header.color_count && i < 64; ++i) {
        auto up = [](uint8_t v) { return static_cast<uint8_t>(v < 252 ? v + 4 : v); };
        EXPECT_EQ(after_f10[i], (Rgb{up(shown[i].red), up(shown[i].green), up(shown[i].blue)})) << i;
    }
    EXPECT_EQ(after_v[3], (Rgb{static_cast<uint8_t>(255 - after_f10[3].red),
                               static_cast<uint8_t>(255 - after_f10[3].green),
                               static_cast<uint8_t>(255 - after_f10[3].blue)}));
    EXPECT_EQ(after_restore, shown);
    EXPECT_TRUE(grey(after_grey[0]) && grey(after_grey[1]) && grey(after_grey[2]));
    EXPECT_EQ(image_header.color_count, 64);
}

TEST_F(PaletteKeys, AnAnimationEndedWithEscapeEndsTheLoop) {
    keys("a");
    // The animation waits for retraces; the key comes in at its first wait.
    host_.on_first_time_idle = [] { pc::type_key(27, 0); };
    EXPECT_EQ(view(), VIEW_ANIMATION_ENDED);
    EXPECT_EQ(host_.next, host_.steps.size());
}

TEST_F(PaletteKeys, AfterEnterEndsAnAnimationASavedGifCarriesItsColours) {
    const ColorMap shown = palette_state.current_palette;
    const uint16_t colors = image_header.color_count;
    keys("a");
    // Enter at the first wait ends the animation after its first step:
    // every colour one index down.
    host_.on_first_time_idle = [] { pc::type_key('\r', 0); };
    keys("gyyOUT\r\r");
    EXPECT_EQ(view(), 0);
    std::ifstream in(path("OUT.GIF"), std::ios::binary);
    const std::vector<unsigned char> gif(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(gif.size(), 13u);
    ASSERT_TRUE(gif[10] & 0x80);  // a global colour table
    const std::size_t table = std::size_t{2} << (gif[10] & 7);
    ASSERT_GE(table, colors);
    ASSERT_GT(gif.size(), 13 + 3 * table);
    auto entry = [&](std::size_t i) { return Rgb{gif[13 + 3 * i], gif[14 + 3 * i], gif[15 + 3 * i]}; };
    EXPECT_EQ(entry(0), (Rgb{0, 0, 0}));
    for (std::size_t i = 1; i + 1 < colors; ++i) {
        const Rgb c = shown[i + 1];
        EXPECT_EQ(entry(i), (Rgb{static_cast<uint8_t>(c.red & 0xFC), static_cast<uint8_t>(c.green & 0xFC),
                                 static_cast<uint8_t>(c.blue & 0xFC)}))
            << i;
    }
}

}  // namespace
}  // namespace kavo::test
