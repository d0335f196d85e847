// Palette building, merging, colour matching and the EGA conversions.
#include <numeric>

#include "tests/viewer/display/display_fixture.h"

namespace kavo::test {
namespace {

// Checks how a picture's palette becomes the screen's palette, in 256 colours, in 16 colours and
// when merged into colours already shown. A test sets the colour mode, reader and colour count,
// then passes a palette to build_palette, which changes it in place, returns the number of colours
// and leaves its other results in palette_state and surface. The translation table matters as much
// as the colours: it maps file indices to screen indices and has to follow when entries move.
// Matching, conversion and swapping are also tested directly.
class Palette : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        image_header.first_image = 1;
        select_reader(PCX_READER);  // neither swaps the background nor limits the palette
        screen_mode.dac_palette = 1;
    }
    // A palette whose entries all differ: entry i = (i, 255 - i, 3i).
    static ColorMap distinct() {
        ColorMap m{};
        // The third component wraps past 255, from entry 86 on (258 becomes 2), but the first one
        // alone keeps the entries distinct.
        for (int i = 0; i < 256; ++i)
            m[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                              static_cast<uint8_t>(3 * i)};
        return m;
    }
    static std::array<uint8_t, 256> identity() {
        std::array<uint8_t, 256> t{};
        std::iota(t.begin(), t.end(), uint8_t{0});
        return t;
    }
};

TEST_F(Palette, TwoColourPictureWithoutPaletteIsBlackAndWhite) {
    for (int16_t color256 : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(color256);
        settings.color256 = color256;
        image_header.color_count = 2;
        ColorMap file{};
        file[0] = {9, 9, 9};
        file[1] = {8, 8, 8};
        // With kPaletteNone the contents of the file palette do not count: the two near-equal
        // greys are overwritten, in both colour modes.
        EXPECT_EQ(build_palette(file, 2, kPaletteNone), 2);
        EXPECT_EQ(file[0], (Rgb{0, 0, 0}));
        EXPECT_EQ(file[1], (Rgb{255, 255, 255}));
        EXPECT_EQ(palette_state.text_fg, 1);
        EXPECT_EQ(palette_state.text_bg, 0);
        EXPECT_EQ(palette_state.contrast_color, 1);
    }
}

TEST_F(Palette, GifWithoutMapIn256ColoursGetsTheCube) {
    settings.color256 = 1;
    select_reader(GIF_READER);
    image_header.color_count = 16;
    ColorMap file{};
    EXPECT_EQ(build_palette(file, 16, kPaletteNone), 16);
    EXPECT_EQ(palette_state.default_palette, 1);
    // Six levels from 21 in steps of 42, blue running fastest: entry 36r + 6g + b. Entry 15 has g
    // = 2 and b = 3, hence (21, 105, 147).
    const Rgb expected[] = {{21, 21, 21},  {21, 21, 63},  {21, 21, 105}, {21, 21, 147},
                            {21, 21, 189}, {21, 21, 231}, {21, 63, 21},  {21, 63, 63},
                            {21, 63, 105}, {21, 63, 147}, {21, 63, 189}, {21, 63, 231},
                            {21, 105, 21}, {21, 105, 63}, {21, 105, 105}, {21, 105, 147}};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(file[i], expected[i]) << i;
    EXPECT_EQ(file[16], (Rgb{}));  // the GIF limit is the colour count
}

TEST_F(Palette, CubeStopsAfterAll216) {
    settings.color256 = 1;
    image_header.color_count = 256;
    ColorMap file{};
    // The cube has 6 x 6 x 6 entries, so the result is 216 although 256 were asked for. Entry 36
    // is the first with red one level up.
    EXPECT_EQ(build_palette(file, 256, kPaletteNone), 216);
    EXPECT_EQ(palette_state.screen_palette[215], (Rgb{231, 231, 231}));
    EXPECT_EQ(palette_state.screen_palette[36], (Rgb{63, 21, 21}));
}

TEST_F(Palette, NoPaletteIn16ColoursIsTheStandardEgaPalette) {
    settings.color256 = 0;
    image_header.color_count = 16;
    ColorMap file{};
    EXPECT_EQ(build_palette(file, 16, kPaletteNone), 16);
    EXPECT_EQ(palette_state.ega_registers[7], 7);
    // Registers 8 to 15 do not hold their own index. The bits of 0x38 add one third to each
    // component, which gives 85 in entry 8 and lifts white in entry 15 to 255.
    EXPECT_EQ(palette_state.ega_registers[8], 0x38);
    EXPECT_EQ(file[1], (Rgb{0, 0, 170}));
    EXPECT_EQ(file[6], (Rgb{170, 170, 0}));  // 0x06: red and green at two thirds
    EXPECT_EQ(file[8], (Rgb{85, 85, 85}));
    EXPECT_EQ(file[15], (Rgb{255, 255, 255}));
}

TEST_F(Palette, SmallPaletteIn16ColoursBecomesEgaRegisters) {
    settings.color256 = 0;
    screen_mode.dac_palette = 0;
    image_header.color_count = 4;
    ColorMap file{};
    file[1] = {200, 100, 150};
    file[2] = {63, 64, 255};
    // Four colours go in, but the result covers the full set of 16 registers.
    EXPECT_EQ(build_palette(file, 4, kPaletteFile), 16);
    // Components are cut to four levels at 64, 128 and 192: red 200 is level 3 (0x24), green 100
    // level 1 (0x10), blue 150 level 2 (0x01), together 0x35.
    EXPECT_EQ(palette_state.ega_registers[1], 0x35);
    EXPECT_EQ(palette_state.ega_registers[2], 0x10 | 0x08 | 0x01);
    // The screen palette keeps the exact colour, not the (255, 85, 170) that the register stands
    // for.
    EXPECT_EQ(palette_state.screen_palette[1], (Rgb{200, 100, 150}));
}

TEST_F(Palette, FilePaletteIn256ColoursIsCopied) {
    settings.color256 = 1;
    image_header.color_count = 256;
    ColorMap file = distinct();
    // build_palette works in place, so the comparison needs a copy taken beforehand.
    const ColorMap original = file;
    EXPECT_EQ(build_palette(file, 256, kPaletteFile), 256);
    EXPECT_EQ(file, original);
    // Brightness is not the plain sum of the components: entry 85 is (85, 170, 255) and sums to
    // 510, against 508 for entry 255.
    EXPECT_EQ(palette_state.text_fg, 255);   // (255, 0, 765 & 255) is the brightest
    EXPECT_EQ(palette_state.saved_translate, identity());
}

TEST_F(Palette, GifBackgroundMovesToIndexZero) {
    for (int16_t no_swap : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(no_swap);
        reset_records();
        // The reset also undoes what the fixture prepared, so SetUp runs again before the reader
        // and the background are set for this pass.
        SetUp();
        settings.color256 = 1;
        settings.no_background_swap = no_swap;
        select_reader(GIF_READER);
        image_header.color_count = 16;
        palette_state.gif_background = 5;
        ColorMap file = distinct();
        const ColorMap original = file;
        build_palette(file, 16, kPaletteFile);
        auto expected_translate = identity();
        if (no_swap) {
            EXPECT_EQ(file[0], original[0]);
            EXPECT_EQ(file[5], original[5]);
        } else {
            EXPECT_EQ(file[0], original[5]);
            EXPECT_EQ(file[5], original[0]);
            // Pixels with value 5 now have to show entry 0 and the other way round; otherwise the
            // picture would change along with the palette.
            std::swap(expected_translate[0], expected_translate[5]);
        }
        EXPECT_EQ(surface.translate_table, expected_translate);
        EXPECT_EQ(palette_state.saved_translate, expected_translate);
    }
}

// Translation sends pixel value 3 to index 0, so register 0 has to receive the red as well. If the
// palette alone were swapped, those pixels would come out black.
TEST_F(Palette, BackgroundSwapInRegisterModesSwapsTheRegistersToo) {
    settings.color256 = 0;
    screen_mode.dac_palette = 0;
    select_reader(GIF_READER);
    image_header.color_count = 16;
    palette_state.gif_background = 3;
    ColorMap file{};
    file[3] = {255, 0, 0};
    build_palette(file, 16, kPaletteFile);
    EXPECT_EQ(palette_state.ega_registers[0], 0x24);  // bright red, now at index 0
    EXPECT_EQ(palette_state.ega_registers[3], 0);
    EXPECT_EQ(surface.translate_table[3], 0);
    EXPECT_EQ(surface.translate_table[0], 3);
}

TEST_F(Palette, TextColoursTakeTheFirstOfEquals) {
    settings.color256 = 1;
    image_header.color_count = 5;
    ColorMap file{};
    file[0] = {100, 100, 100};
    file[1] = {10, 10, 10};
    file[2] = {250, 250, 250};
    file[3] = {10, 10, 10};
    file[4] = {250, 250, 250};
    build_palette(file, 5, kPaletteFile);
    // Entries 2 and 4 tie for brightest and 1 and 3 for darkest; a later equal does not replace an
    // earlier one.
    EXPECT_EQ(palette_state.text_fg, 2);
    EXPECT_EQ(palette_state.text_bg, 1);
    // This distance adds the absolute differences, 3 x 150 = 450, whereas find_color adds their
    // squares.
    EXPECT_EQ(palette_state.contrast_color, 2);  // 450 away from entry 0; entry 1 is 270
}

// Sets up a later picture that has to share the screen with three colours already in use: black,
// white and red. The base SetUp runs first because it marks the picture as the first one, which is
// cleared here.
class Merge : public Palette {
protected:
    void SetUp() override {
        Palette::SetUp();
        settings.color256 = 1;
        image_header.first_image = 0;
        palette_state.current_palette[0] = {0, 0, 0};
        palette_state.current_palette[1] = {255, 255, 255};
        palette_state.current_palette[2] = {255, 0, 0};
        palette_state.colors_in_use = 3;
    }
};

TEST_F(Merge, ReusesCloseColoursAndAppendsNewOnes) {
    ColorMap file{};
    file[0] = {255, 255, 255};  // exact
    file[1] = {250, 5, 5};      // 75 away from red: the same colour
    file[2] = {0, 200, 0};      // new
    image_header.color_count = 3;
    // The result is the size of the shared palette, three old colours plus one new, not the size
    // of the file's palette.
    EXPECT_EQ(build_palette(file, 3, kPaletteMerge), 4);
    EXPECT_EQ(surface.translate_table[0], 1);
    EXPECT_EQ(surface.translate_table[1], 2);
    EXPECT_EQ(surface.translate_table[2], 3);
    EXPECT_EQ(palette_state.current_palette[3], (Rgb{0, 200, 0}));
}

TEST_F(Merge, FullPaletteFallsBackToTheNearest) {
    settings.color256 = 0;  // limit 16
    // Fills entries 3 to 14 and so leaves one free place under the limit of 16. The fillers are
    // dark, which keeps them away from the blue and the red tested below.
    for (uint8_t i = 3; i < 15; ++i) palette_state.current_palette[i] = {i, i, 0};
    palette_state.colors_in_use = 15;
    ColorMap file{};
    file[0] = {0, 0, 200};    // new: appended as the 16th
    // The squares add up to 225 + 100 + 100 = 425, past the 300 below which a colour counts as the
    // same, so this would be appended if there were room.
    file[1] = {240, 10, 10};  // new but no room: nearest is red
    EXPECT_EQ(build_palette(file, 2, kPaletteMerge), 16);
    EXPECT_EQ(surface.translate_table[0], 15);
    EXPECT_EQ(surface.translate_table[1], 2);

    // Already full: every colour goes to its nearest entry.
    file[0] = {0, 0, 190};
    file[1] = {250, 250, 240};
    EXPECT_EQ(build_palette(file, 2, kPaletteMerge), 16);
    EXPECT_EQ(surface.translate_table[0], 15);
    EXPECT_EQ(surface.translate_table[1], 1);
}

TEST(FindColor, DistanceRules) {
    struct Case {
        const char* name;
        std::vector<Rgb> palette;
        Rgb color;
        // The low bits are the index of the nearest entry; 0x8000 is added when that entry is not
        // close enough to reuse.
        uint16_t result;
    };
    // The first case shows that the search cannot stop at a close entry: entry 0 is just 4 away,
    // but entry 1 is exact. In the case at 300, entry 1 is nearest with 3 x 100, while entry 0 is
    // 900 + 100 + 100 = 1100 away. When no entry is below 49152, the index part stays 0.
    const Case cases[] = {
        {"exact match wins over an earlier near entry", {{10, 10, 10}, {12, 10, 10}}, {12, 10, 10}, 1},
        {"first of equal distances", {{0, 0, 10}, {0, 10, 0}}, {0, 0, 0}, 0},
        {"distance 299 is close", {{0, 0, 0}}, {17, 3, 1}, 0},
        {"distance 300 is not close", {{40, 0, 0}, {0, 0, 0}}, {10, 10, 10}, 0x8000 | 1},
        {"nothing below 49152", {{0, 0, 0}, {1, 1, 1}}, {255, 255, 255}, 0x8000},
        // 255^2 + 23^2 = 65554 would wrap to 18 in 16 bits; it counts as too far.
        {"sums past 16 bits are too far", {{0, 0, 100}, {255, 23, 0}}, {0, 0, 0}, 0x8000 | 0},
        {"empty palette", {}, {1, 2, 3}, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_color(c.color, c.palette), c.result);
    }
}

TEST(NearestColorMap, MapsEveryColour) {
    const std::vector<Rgb> dst = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    const std::vector<Rgb> src = {{250, 250, 250}, {10, 240, 0}, {200, 20, 20}, {1, 1, 1}};
    std::array<uint8_t, 4> out{};
    // Unlike find_color this has no closeness limit and sets no flag: (200, 20, 20) is 3025 + 400
    // + 400 = 3825 from red and still maps to it.
    nearest_color_map(src, dst, out);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{3, 2, 1, 0}));
}

TEST(EgaConversion, RgbToEgaAndBack) {
    struct Case {
        Rgb rgb;
        uint8_t ega;
    };
    // The values sit on both sides of the level limits: 63 and 64, 127 and 128, 191 and 192.
    const Case to_ega[] = {{{0, 63, 0}, 0x00},     {{64, 0, 0}, 0x20},   {{127, 128, 0}, 0x22},
                           {{191, 192, 255}, 0x04 | 0x12 | 0x09}, {{200, 100, 150}, 0x35}};
    for (const Case& c : to_ega) EXPECT_EQ(rgb_to_ega(c.rgb), c.ega);
    const Case to_rgb[] = {{{0, 0, 0}, 0x00}, {{255, 85, 170}, 0x35}, {{85, 85, 85}, 0x38},
                           {{170, 0, 0}, 0x04}, {{255, 255, 255}, 0x3F}};
    for (const Case& c : to_rgb) EXPECT_EQ(ega_to_rgb(c.ega), c.rgb);
    // The round trip is exact because the levels 0, 85, 170 and 255 each fall inside their own
    // range of 64 values.
    for (uint8_t v = 0; v < 64; ++v) EXPECT_EQ(rgb_to_ega(ega_to_rgb(v)), v);
}

TEST_F(Palette, SwapColorsExchangesEntriesAndTranslation) {
    image_header.color_count = 8;
    surface.translate_table = identity();
    // Makes index 2 the first to hold 6, ahead of index 6 itself, so the test can tell which of
    // the two the swap changes.
    surface.translate_table[2] = 6;  // file index 2 shows screen entry 6
    ColorMap m = distinct();
    const ColorMap original = m;
    // Finds the first holder of 1 and the first holder of 6 and exchanges their values. File index
    // 2 thus follows its colour to entry 1, while index 6, the second holder, keeps its 6.
    swap_colors(m, 1, 6);
    EXPECT_EQ(m[1], original[6]);
    EXPECT_EQ(m[6], original[1]);
    EXPECT_EQ(surface.translate_table[1], 6);  // first i with translate[i] = 1
    EXPECT_EQ(surface.translate_table[2], 1);  // first j with translate[j] = 6
    EXPECT_EQ(surface.translate_table[6], 6);

    // Swapping an entry with itself has to leave the colour intact.
    swap_colors(m, 3, 3);
    EXPECT_EQ(m[3], original[3]);

    // Index 200 lies past the colour count: the entries move, the table does not.
    const auto before = surface.translate_table;
    swap_colors(m, 0, 200);
    EXPECT_EQ(m[200], original[0]);
    EXPECT_EQ(surface.translate_table, before);
}

}  // namespace
}  // namespace kavo::test
