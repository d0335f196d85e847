// Palette steps, invert, restore and the grey palette, seen through the DAC,
// the palette registers and the scanout.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/viewer/viewing/palette_fixture.h"

namespace kavo::test {
namespace {

// The letter shares the int16_t type with the scan codes, so one command list can mix both.
constexpr int16_t kInvert = 'V';

// Runs a palette command: a scan code of F1 to F10, Alt+F10, or 'V'.
void run(int16_t command) {
    if (command == kInvert) {
        invert_palette();
    } else if (command == SCAN_ALT_F10) {
        restore_palette();
    } else {
        // Any other value ends up here too, so a wrong code in a table would show as a step
        // without effect.
        adjust_palette(command);
    }
}

using Entries = std::vector<std::pair<uint8_t, Rgb>>;

// The before entries replace those of distinct_palette(), and just the entries listed in after are
// checked.
struct Case256 {
    const char* what;
    Entries before;
    std::vector<int16_t> commands;
    Entries after;
};

class Palette256 : public PaletteScreen {};

TEST_F(Palette256, StepsInvertAndRestoreThroughTheDac) {
    // F1 to F6 and F9, F10 move a component by 4, or leave it where that would pass 0 or 255. The
    // F7 rows fit v - ((v - 128) >> 5), where the shift rounds down: 127 - (-1) = 128, but 159 - 0
    // = 159. The F8 rows fit v - ((128 - v) >> 5) for 16 to 239: 200 - (-3) = 203, and 97 - 0 =
    // 97.
    const std::vector<Case256> cases = {
        {"F1 keeps red values 0 to 3",
         {{1, {0, 9, 9}}, {2, {3, 9, 9}}, {3, {4, 9, 9}}, {4, {200, 9, 9}}},
         {SCAN_F1},
         {{1, {0, 9, 9}}, {2, {3, 9, 9}}, {3, {0, 9, 9}}, {4, {196, 9, 9}}}},
        {"F2 does not wrap 252 to 255",
         {{1, {252, 9, 9}}, {2, {255, 9, 9}}, {3, {251, 9, 9}}},
         {SCAN_F2},
         {{1, {252, 9, 9}}, {2, {255, 9, 9}}, {3, {255, 9, 9}}}},
        {"F3 to F6 step green and blue only",
         {{1, {100, 100, 100}}},
         {SCAN_F3, SCAN_F6, SCAN_F6},
         {{1, {100, 96, 108}}}},
        {"F7 moves towards 128; 128 to 159 stay",
         {{1, {0, 32, 127}}, {2, {128, 159, 200}}, {3, {255, 160, 97}}},
         {SCAN_F7},
         {{1, {4, 35, 128}}, {2, {128, 159, 198}}, {3, {252, 159, 98}}}},
        {"F8 moves away from 128; 97 to 128 stay, so do the ends",
         {{1, {16, 64, 97}}, {2, {128, 129, 200}}, {3, {239, 0, 15}}, {4, {240, 255, 100}}},
         {SCAN_F8},
         {{1, {13, 62, 97}}, {2, {128, 130, 203}}, {3, {243, 0, 15}}, {4, {240, 255, 100}}}},
        {"F9", {{1, {10, 100, 250}}}, {SCAN_F9}, {{1, {6, 96, 246}}}},
        {"F9 then F10", {{1, {10, 100, 250}}}, {SCAN_F9, SCAN_F10}, {{1, {10, 100, 250}}}},
        {"V inverts the first 16 entries only",
         {{0, {0, 0, 0}}, {15, {10, 20, 30}}, {16, {10, 20, 30}}},
         {kInvert},
         {{0, {255, 255, 255}}, {15, {245, 235, 225}}, {16, {10, 20, 30}}}},
        {"V twice", {{0, {0, 0, 0}}, {5, {1, 2, 3}}}, {kInvert, kInvert}, {{0, {0, 0, 0}}, {5, {1, 2, 3}}}},
        {"Alt+F10 after steps", {{7, {50, 60, 70}}}, {SCAN_F2, SCAN_F8, kInvert, SCAN_ALT_F10}, {{7, {50, 60, 70}}}},
    };
    screen_256();
    for (const Case256& c : cases) {
        SCOPED_TRACE(c.what);
        ColorMap palette = distinct_palette();
        for (const auto& [i, color] : c.before) palette[i] = color;
        // Showing the palette anew sets both the current colours and the restore point, so nothing
        // carries over from the case before.
        shown_with(palette);
        for (int16_t command : c.commands) run(command);
        for (const auto& [i, color] : c.after) {
            SCOPED_TRACE(int{i});
            // The same colour is checked in the state, in the DAC and on the screen, so a command
            // that changes the state but forgets the load fails here.
            EXPECT_EQ(palette_state.current_palette[i], color);
            EXPECT_EQ(dac(i), dac_of(color));
            EXPECT_EQ(pixel_color(i), scanned(color));
        }
        EXPECT_EQ(palette_state.saved_palette, palette);  // no command moves the restore point
    }
}

TEST_F(Palette256, StepsShowEvenForAPictureWithoutAColourMap) {
    screen_256();
    ColorMap palette = distinct_palette();
    palette[1] = {100, 100, 100};
    shown_with(palette);
    // The count is cleared after the palette is shown, so only the step itself meets a picture
    // without a map.
    image_header.map_count = 0;
    adjust_palette(SCAN_F2);
    EXPECT_EQ(dac(1), dac_of({104, 100, 100}));
}

TEST_F(Palette256, OtherKeysChangeNothing) {
    screen_256();
    shown_with(distinct_palette());
    // The codes just below F1 and just above F10 test both ends of the accepted range.
    for (int scan : {SCAN_F1 - 1, SCAN_F10 + 1, 0}) adjust_palette(static_cast<int16_t>(scan));
    EXPECT_EQ(palette_state.current_palette, distinct_palette());
}

// ---- 16-colour register use ----

class Palette16 : public PaletteScreen {
protected:
    void SetUp() override {
        PaletteScreen::SetUp();
        screen_16_registers();
    }
    // Only register 1 differs from the standard set, so one register can be followed through a
    // test.
    static std::array<uint8_t, 16> registers_with(uint8_t first) {
        std::array<uint8_t, 16> r = standard_ega_registers();
        r[1] = first;
        return r;
    }
    // Register 1 on the adapter, in the state and on the screen.
    void expect_register_1(uint8_t value) {
        EXPECT_EQ(palette_state.ega_registers[1], value);
        EXPECT_EQ(palette_register(1), value);
        const Rgb c = ega_to_rgb(value);
        EXPECT_EQ(pixel_color(1), uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);
    }
};

TEST_F(Palette16, LevelStepsOnTheRegisters) {
    struct Case {
        const char* what;
        uint8_t before;
        int16_t command;
        std::vector<uint8_t> after_each_press;
    };
    // Each component has a level from 0 to 3 made of two register bits, the low one of weight 2
    // and the high one of weight 1: red 0x04 and 0x20, green 0x02 and 0x10, blue 0x01 and 0x08.
    // Red going down from 0x24 is thus 3, then 0x04 = 2, 0x20 = 1 and 0x00 = 0.
    const Case cases[] = {
        {"F2 keeps white", 0x3F, SCAN_F2, {0x3F}},
        {"F1 takes white's red from level 3 to 2", 0x3F, SCAN_F1, {0x1F}},
        {"F1 steps red down and stops at 0", 0x24, SCAN_F1, {0x04, 0x20, 0x00, 0x00}},
        {"F4 steps green up and stops at 3", 0x00, SCAN_F4, {0x10, 0x02, 0x12, 0x12}},
        {"F5 leaves the other components", 0x2D, SCAN_F5, {0x24 | 0x01, 0x24 | 0x08, 0x24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown_with_registers(registers_with(c.before));
        // The presses add up: each starts from the register value the one before left.
        for (uint8_t expected : c.after_each_press) {
            adjust_palette(c.command);
            expect_register_1(expected);
        }
    }
}

TEST_F(Palette16, ContrastAndBrightnessDoNothingAndLoadNothing) {
    shown_with_registers(registers_with(0x15));
    palette_state.ega_registers[1] = 0x2A;  // not loaded: a load would show it
    // The loop relies on the scan codes of F7 to F10 being consecutive.
    for (int16_t scan = SCAN_F7; scan <= SCAN_F10; ++scan) adjust_palette(scan);
    EXPECT_EQ(palette_state.ega_registers[1], 0x2A);
    EXPECT_EQ(palette_register(1), 0x15);
}

TEST_F(Palette16, InvertTwiceAndRestore) {
    shown_with_registers(registers_with(0x24));
    invert_palette();
    EXPECT_EQ(palette_register(0), 0x3F);  // black becomes white
    // Inverting flips all six bits: 0x24 ^ 0x3F = 0x1B.
    expect_register_1(0x1B);
    invert_palette();
    EXPECT_EQ(palette_register(0), 0x00);
    expect_register_1(0x24);
    // A step and an invert together take register 1 from 0x24 to 0x04 and then to 0x3B, so the
    // restore has to undo both at once.
    adjust_palette(SCAN_F1);
    invert_palette();
    restore_palette();
    expect_register_1(0x24);
    EXPECT_EQ(palette_register(0), 0x00);
}

// In 16-colour modes whose colours go through the DAC, the steps act on the
// palette the DAC shows, as in 256-colour use.
TEST_F(PaletteScreen, SixteenColourDacModesStepTheDacColours) {
    screen_16_dac();
    ASSERT_EQ(screen_mode.dac_palette, 1);
    shown_with(distinct_palette());
    adjust_palette(SCAN_F1);
    adjust_palette(SCAN_F8);
    const Rgb c = distinct_palette()[9];
    // This is the F8 step worked out apart from the program. Values up to 15 and from 240 stay, so
    // no result leaves the byte range: 16 becomes 13 and 239 becomes 243.
    auto more = [](int v) { return static_cast<uint8_t>(v > 15 && v < 240 ? v - ((128 - v) >> 5) : v); };
    // Red takes the F1 step first and then the F8 one, in the order of the calls. The order
    // matters near the ends: 16 goes to 12 and stays, while the other way round it would go to 13
    // and then 9.
    const Rgb expected{more(c.red > 3 ? c.red - 4 : c.red), more(c.green), more(c.blue)};
    EXPECT_EQ(palette_state.current_palette[9], expected);
    EXPECT_EQ(dac(9), dac_of(expected));
    EXPECT_EQ(pixel_color(9), scanned(expected));
}

// ---- Grey palette ----

class GreyPalette : public PaletteScreen {};

TEST(ApproxSqrt, EstimatesAsTheGreyPaletteNeedsThem) {
    // The function only estimates, so 0 gives 3. That does no harm to a grey level, which is the
    // root divided by 4: 3 / 4 is still level 0.
    const std::pair<uint32_t, int16_t> cases[] = {
        {0, 3}, {16, 4}, {100, 10}, {10000, 100}, {16256, 127}, {65025, 255},
    };
    for (const auto& [a, root] : cases) EXPECT_EQ(approx_sqrt(a), root) << a;
    // Every value a colour can give: the estimate stays within 0..255.
    for (uint32_t a = 0; a <= 65025; ++a) {
        const int16_t r = approx_sqrt(a);
        ASSERT_TRUE(r >= 0 && r <= 255) << a;
    }
    for (int v = 0; v < 256; ++v) {
        const int r = approx_sqrt(static_cast<uint32_t>(v * v));
        EXPECT_LE(std::abs(r - v), 3) << v;
    }
    // The result is not looked at; the call only has to return.
    approx_sqrt(0xFFFFFFFFu);  // outside that range it still ends
}

TEST_F(GreyPalette, SlotsInOrderOfFirstAppearance) {
    // Six colours are in use, so entries from 6 on must keep their colours and pixels.
    screen_256(6);
    ColorMap palette = distinct_palette();
    palette[0] = {0, 0, 0};        // level 0 -> slot 0
    palette[1] = {255, 255, 255};  // level 63 -> slot 1
    palette[2] = {255, 0, 0};      // grey 147, level 36 -> slot 2
    palette[3] = {1, 1, 1};        // level 0 again -> slot 0
    palette[4] = {0, 0, 255};      // the same level as red -> slot 2
    palette[5] = {254, 254, 254};  // slot 1
    shown_with(palette);
    grey_palette();

    const std::vector<uint8_t> slots = {0, 1, 2, 0, 2, 1};
    EXPECT_EQ(row_indices(0, 6), slots);
    // A second row shows that the pixels are rewritten beyond the first line.
    EXPECT_EQ(row_indices(3, 6), slots);
    // A slot's colour is its level times 4: 63 gives 252, not 255, and 36 gives 144.
    const Rgb levels[] = {{0, 0, 0}, {252, 252, 252}, {144, 144, 144}};
    for (uint8_t j = 0; j < 3; ++j) {
        EXPECT_EQ(palette_state.current_palette[j], levels[j]);
        EXPECT_EQ(dac(j), dac_of(levels[j]));
    }
    EXPECT_EQ(dac(2), (std::array<uint8_t, 3>{36, 36, 36}));
    EXPECT_EQ(palette_state.current_palette[3], palette[3]);  // beyond the list: kept
    EXPECT_EQ(pixel_color(4), scanned(levels[2]));
    EXPECT_EQ(pixel_color(5), scanned(levels[1]));
    EXPECT_EQ(pixel_color(6), scanned(palette[6]));  // beyond the colour count: untouched
    // The count becomes 64 even though just three slots were filled.
    EXPECT_EQ(image_header.color_count, 64);
}

TEST_F(GreyPalette, AFullPaletteEndsWithAtMost64Entries) {
    screen_256();
    shown_with(distinct_palette());
    grey_palette();
    const std::vector<uint8_t> row = row_indices(0, 256);
    const std::set<uint8_t> used(row.begin(), row.end());
    EXPECT_LE(used.size(), 64u);
    // The lower bound catches a conversion that throws nearly all colours into a few slots.
    EXPECT_GT(used.size(), 10u);
    // The set is sorted, so its last element is the highest slot in use.
    EXPECT_LT(*used.rbegin(), 64);
    for (uint8_t slot : used) {
        const Rgb c = palette_state.current_palette[slot];
        EXPECT_TRUE(c.red == c.green && c.green == c.blue) << int{slot};
    }
}

TEST_F(GreyPalette, RestoreAfterGreyKeepsTheGreyColours) {
    screen_256(3);
    ColorMap palette = distinct_palette();
    palette[0] = {0, 0, 0};
    // Black, red and white have different levels, so they take slots 0, 1 and 2 and the pixel
    // values stay as they were. Only the colours tell whether the restore went wrong.
    palette[1] = {255, 0, 0};
    palette[2] = {255, 255, 255};
    shown_with(palette);
    grey_palette();
    restore_palette();  // the pixels hold grey slots: the first colours would be wrong
    EXPECT_EQ(palette_state.current_palette[1], (Rgb{144, 144, 144}));
    EXPECT_EQ(pixel_color(1), scanned({144, 144, 144}));
    prepare_display(0);  // the next picture can be restored again
    // The step takes the grey from 144 to 140, so the 144 below proves that restore works again
    // and that its restore point is now the grey palette.
    adjust_palette(SCAN_F1);
    restore_palette();
    EXPECT_EQ(palette_state.current_palette[1], (Rgb{144, 144, 144}));
    EXPECT_EQ(dac(1), dac_of({144, 144, 144}));
}

TEST_F(GreyPalette, RefusedWhereThePixelsCannotTakeSlots) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and change only
        // globals.
        void (*set_up)();
    };
    const Case cases[] = {
        {"twice size", [] { settings.double_size = 1; }},
        {"hi-colour", [] { screen_mode.bytes_per_pixel = 2; }},
        {"16 colours for this picture only", [] { mode_selection.temporary_16_color = 1; }},
        {"16-colour use", [] { settings.color256 = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_256();
        shown_with(distinct_palette());
        // The condition is set after the picture is shown, so the picture is always drawn in
        // ordinary 256-colour use and only grey_palette() meets the changed setting.
        c.set_up();
        grey_palette();
        EXPECT_EQ(palette_state.current_palette, distinct_palette());
        EXPECT_EQ(image_header.color_count, 256);
        // All four settings go back before the pixels are read and before the next case, so each
        // case tests one condition alone.
        settings.double_size = 0;
        mode_selection.temporary_16_color = 0;
        settings.color256 = 1;
        screen_mode.bytes_per_pixel = 1;
        EXPECT_EQ(row_indices(0, 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    }
}

}  // namespace
}  // namespace kavo::test
