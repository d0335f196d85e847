// Scanout of the linear layouts, the text screen and panning.
#include <gtest/gtest.h>

#include <vector>

#include "pc/video/rom_font.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

// Writes bytes at display offset `at` through the A000 window (bank 0).
void poke(uint32_t at, const std::vector<uint8_t>& bytes) { copy_in(0xA0000 + at, bytes); }

struct PixelCase {
    const char* name;
    const char* board;
    uint16_t vesa_mode;
    int width, height, pitch;
    uint32_t offset_in_row;            // where pixel 1 of a row starts
    std::vector<uint8_t> pixel_bytes;  // stored there in row 1
    uint32_t expected;                 // pixel (1, 1); its neighbours stay black
};

class DirectColour : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DirectColour, PixelBytesGiveTheExpectedColour) {
    const PixelCase& c = GetParam();
    boot_board(c.board);
    ASSERT_EQ(call10(0x4F02, c.vesa_mode).ax, 0x004F);
    poke(static_cast<uint32_t>(c.pitch) + c.offset_in_row, c.pixel_bytes);
    Frame f = scan();
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, c.height);
    EXPECT_EQ(pixel(f, 1, 1), c.expected);
    EXPECT_EQ(pixel(f, 0, 1), 0u);
    EXPECT_EQ(pixel(f, 2, 1), 0u);
    EXPECT_EQ(pixel(f, 1, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DirectColour,
    ::testing::Values(
        // 5-5-5: red 31, green 0, blue 16 -> 0x7C10
        PixelCase{"bits15", "vesa", 0x110, 640, 480, 1280, 2, {0x10, 0x7C}, 0xFF0084},
        // 5-6-5: red 0, green 63, blue 1 -> 0x07E1
        PixelCase{"bits16", "default", 0x111, 640, 480, 1280, 2, {0xE1, 0x07}, 0x00FF08},
        // 24-bit: blue, green, red in memory
        PixelCase{"bits24", "vesa", 0x112, 640, 480, 1920, 3, {0x11, 0x22, 0x33}, 0x332211},
        PixelCase{"bits32", "vesa", 0x129, 640, 480, 2560, 4, {0x44, 0x55, 0x66, 0xEE}, 0x665544},
        // packed 16 colours: the right pixel is the low nibble; colour 0xC
        // of the default palette is light red
        PixelCase{"packed4", "vesa", 0x12E, 640, 480, 320, 0, {0x0C}, 0xFF5555}),
    [](const ::testing::TestParamInfo<PixelCase>& p) { return std::string(p.param.name); });

TEST(Scanout, Mode13hWithALoadedDac) {
    boot_board("vga");
    call10(0x0013);
    std::vector<uint8_t> dac(256 * 3);
    for (int i = 0; i < 256; ++i) {
        dac[i * 3] = static_cast<uint8_t>(i & 63);
        dac[i * 3 + 1] = static_cast<uint8_t>(63 - (i & 63));
        dac[i * 3 + 2] = static_cast<uint8_t>(i >> 2);
    }
    copy_in(linear(0x3000, 0), dac);
    call10(0x1012, 0, 256, 0, 0x3000);
    std::vector<uint8_t> row(320);
    for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>(x);
    poke(199 * 320, row);
    Frame f = scan();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    for (int x : {0, 1, 63, 64, 200, 255}) {
        uint32_t want = (uint32_t{dac_to_8bit(static_cast<uint8_t>(x & 63))} << 16) |
                        (uint32_t{dac_to_8bit(static_cast<uint8_t>(63 - (x & 63)))} << 8) |
                        dac_to_8bit(static_cast<uint8_t>(x >> 2));
        EXPECT_EQ(pixel(f, x, 199), want) << x;
    }
}

TEST(Scanout, DacComponentsRoundToEightBits) {
    EXPECT_EQ(dac_to_8bit(0), 0);
    EXPECT_EQ(dac_to_8bit(1), 4);    // 4.05
    EXPECT_EQ(dac_to_8bit(32), 130); // 129.52
    EXPECT_EQ(dac_to_8bit(63), 255);
}

TEST(Scanout, TextCellsUseFontForegroundAndBackground) {
    boot_board("default");
    call10(0x0200, 0, 0, 0x0304);           // cursor row 3, column 4
    call10(0x0941, 0x001E, 3);             // 'A' yellow on blue, 3 times
    call10(0x0200, 0, 0, 0x1800 | 79);      // last row, last column
    call10(0x09DB, 0x00C2, 1);             // full block, green on light red
    EXPECT_TRUE(text_mode_active());
    EXPECT_EQ(text_cell(3, 6).ch, 'A');
    EXPECT_EQ(text_cell(3, 6).attr, 0x1E);
    EXPECT_EQ(text_cell(3, 7).ch, ' ');
    Frame f = scan();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 400);
    const uint32_t yellow = 0xFFFF55, blue = 0x0000AA, green = 0x00AA00, black = 0;
    for (int cell = 0; cell < 3; ++cell) {
        for (int line = 0; line < 16; ++line) {
            uint8_t bits = rom_font_8x16['A' * 16 + line];
            for (int x = 0; x < 8; ++x) {
                uint32_t want = (bits & (0x80 >> x)) ? yellow : blue;
                ASSERT_EQ(pixel(f, (4 + cell) * 8 + x, 3 * 16 + line), want) << cell << "," << line << "," << x;
            }
        }
    }
    EXPECT_EQ(pixel(f, 639, 399), green);  // full block: all foreground
    EXPECT_EQ(pixel(f, 7 * 8, 3 * 16), black);
}

TEST(Scanout, ScrollClearsAndMovesText) {
    boot_board("vga");
    call10(0x0200, 0, 0, 0x0100);
    call10(0x0958, 0x0007, 1);  // 'X' at row 1
    call10(0x0601, 0x1700, 0, 0x184F);  // scroll the screen up one line
    EXPECT_EQ(text_cell(0, 0).ch, 'X');
    EXPECT_EQ(text_cell(24, 0).attr, 0x17);
    call10(0x0600, 0x2000, 0, 0x184F);  // clear
    EXPECT_EQ(text_cell(0, 0).ch, ' ');
    EXPECT_EQ(text_cell(0, 0).attr, 0x20);
}

TEST(Scanout, TextCursorFollowsTheBiosCursor) {
    boot_board("default");
    call10(0x0200, 0, 0, 0x0000);
    call10(0x0958, 0x001C, 1);  // 'X', light red on blue
    TextCursor c = text_cursor();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.first_line, 13);  // the 8-line underline 6-7 scaled to the cell
    EXPECT_EQ(c.last_line, 14);
    EXPECT_EQ(c.rgb, 0xFF5555u);
    call10(0x0200, 0, 0, 0x0C27);
    c = text_cursor();
    EXPECT_EQ(c.row, 12);
    EXPECT_EQ(c.column, 39);
    call10(0x0100, 0, 0x0007);  // full block
    EXPECT_EQ(text_cursor().first_line, 0);
    EXPECT_EQ(text_cursor().last_line, 15);
    call10(0x0100, 0, 0x2000);  // hidden
    EXPECT_FALSE(text_cursor().visible);
    call10(0x0013);
    EXPECT_FALSE(text_cursor().visible);
}

struct PanCase {
    const char* board;
    uint16_t mode;
    uint32_t start;          // CRTC start address (units of the layout)
    uint32_t bytes_per_unit; // 4 in 256-colour modes
    int pitch;
};

class Panning : public ::testing::TestWithParam<PanCase> {};

TEST_P(Panning, StartAddressMovesTheVisibleRows) {
    const PanCase c = GetParam();
    boot_board(c.board);
    call10(c.mode);
    uint32_t byte = c.start * c.bytes_per_unit;  // first visible byte
    out8(0x3CD, static_cast<uint8_t>((byte >> 16) * 0x11));
    write8(0xA0000 + (byte & 0xFFFF), 0x0F);
    out16(0x3D4, static_cast<uint16_t>(((c.start >> 8) & 0xFF) << 8 | 0x0C));
    out16(0x3D4, static_cast<uint16_t>((c.start & 0xFF) << 8 | 0x0D));
    out16(0x3D4, static_cast<uint16_t>(((c.start >> 16) & 0x0F) << 8 | 0x33));
    Frame f = scan();
    EXPECT_NE(pixel(f, 0, 0), 0u);
    EXPECT_EQ(pixel(f, 1, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Panning,
                         ::testing::Values(PanCase{"et4000", 0x2E, 640 * 100 / 4, 4, 640},
                                           PanCase{"et4000", 0x38, 1024 * 300 / 4, 4, 1024},  // needs CR 0x33
                                           PanCase{"et4000", 0x0013, 320 * 10 / 4, 4, 320}));

}  // namespace
}  // namespace pc::test
