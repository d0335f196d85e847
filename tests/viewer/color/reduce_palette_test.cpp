// The palette setup's use of median cut: a palette of more than 16 colours in
// a 16-colour mode, and the colour cube of direct-colour pictures.
#include <gtest/gtest.h>

#include "pc/services/dos.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/color/median_cut.h"

namespace kavo::test {
namespace {

class ReducePalette : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        image_header.first_image = 1;
        select_reader(PCX_READER);  // neither swaps the background nor limits the palette
        settings.color256 = 0;
    }
    // 256 colours in 32 bands of red, each with eight greens.
    static ColorMap bands() {
        ColorMap m{};
        for (int i = 0; i < 256; ++i)
            m[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i / 8 * 8), static_cast<uint8_t>(i % 8 * 32),
                                              static_cast<uint8_t>(100)};
        return m;
    }
};

// Each file colour goes to the entry of the box that holds it: the entry's
// colour is never further off than half a box, and the registers follow.
TEST_F(ReducePalette, LargePaletteIsCutTo16Colours) {
    for (uint8_t dac : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(dac));
        screen_mode.dac_palette = dac;
        image_header.color_count = 256;
        ColorMap file = bands();
        const ColorMap original = file;
        EXPECT_EQ(build_palette(file, 256, kPaletteFile), 16);
        EXPECT_EQ(image_header.color_count, 16);
        std::array<bool, 16> used{};
        for (std::size_t i = 0; i < 256; ++i) {
            const uint8_t t = surface.translate_table[i];
            ASSERT_LT(t, 16);
            used[t] = true;
            EXPECT_LE(std::abs(file[t].red - original[i].red), 32) << i;
            EXPECT_LE(std::abs(file[t].green - original[i].green), 64) << i;
            EXPECT_EQ(file[t].blue, 96) << i;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), true), 16);
        for (std::size_t j = 0; j < 16; ++j) {
            EXPECT_EQ(palette_state.screen_palette[j], file[j]);
            if (dac == 0) {
                EXPECT_EQ(palette_state.ega_registers[j], rgb_to_ega(file[j])) << j;
            }
        }
        EXPECT_EQ(palette_state.saved_translate, surface.translate_table);
    }
}

TEST_F(ReducePalette, FewerColoursThan16LeaveTheRestBlack) {
    image_header.color_count = 20;
    ColorMap file{};
    for (std::size_t i = 0; i < 20; ++i) file[i] = {static_cast<uint8_t>(i < 10 ? 0 : 255), 0, 0};
    palette_state.screen_palette.fill({7, 7, 7});
    EXPECT_EQ(build_palette(file, 20, kPaletteFile), 16);
    EXPECT_EQ(file[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(file[1], (Rgb{248, 0, 0}));
    for (std::size_t j = 2; j < 16; ++j) EXPECT_EQ(file[j], (Rgb{})) << j;
    EXPECT_EQ(surface.translate_table[3], 0);
    EXPECT_EQ(surface.translate_table[13], 1);
}

// Without memory for the colour table the standard EGA palette stands, and
// each file colour shows as its nearest standard colour.
TEST_F(ReducePalette, WithoutMemoryTheStandardEgaPaletteStands) {
    image_header.color_count = 256;
    ColorMap file = bands();
    file[20] = {250, 250, 250};
    file[21] = {0, 0, 160};
    file[22] = {90, 80, 90};
    uint16_t segment = 0, largest = 0;
    pc::dos::allocate(0xFFFF, segment, largest);
    ASSERT_EQ(pc::dos::allocate(largest, segment, largest), 0);
    EXPECT_EQ(build_palette(file, 256, kPaletteFile), 16);
    pc::dos::release(segment);
    EXPECT_EQ(file[9], (Rgb{85, 85, 255}));
    EXPECT_EQ(palette_state.ega_registers[9], 0x39);
    EXPECT_EQ(surface.translate_table[20], 15);
    EXPECT_EQ(surface.translate_table[21], 1);
    EXPECT_EQ(surface.translate_table[22], 8);
}

// A direct-colour picture (no palette, count 0) in 256 colours gets the whole
// cube, whose indices its converted rows use.
TEST_F(ReducePalette, DirectColourGetsTheWholeCube) {
    settings.color256 = 1;
    image_header.color_count = 0;
    ColorMap file{};
    EXPECT_EQ(build_palette(file, 0, kPaletteNone), 216);
    EXPECT_EQ(palette_state.default_palette, 1);
    EXPECT_EQ(file[0], (Rgb{21, 21, 21}));
    EXPECT_EQ(file[180], (Rgb{231, 21, 21}));
    EXPECT_EQ(file[215], (Rgb{231, 231, 231}));
}

}  // namespace
}  // namespace kavo::test
