// Graphics text: glyph rows laid out in pixels and written through put_line.
#include <vector>

#include "pc/services/dos.h"
#include "pc/video/rom_font.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/display/text.h"

namespace kavo::test {
namespace {

class Text : public BoardTest {
protected:
    // Mode 13h: 320x200, one byte a pixel at A000:y*320+x.
    void SetUp() override {
        BoardTest::SetUp();
        settings.color256 = 1;
        picture(320, 200);
        load_mode(mode_structures().list_256[0]);
        ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
        use_builtin_font();
        surface.dest_segment = kWindowSegment;
        surface.buffered = 0;
    }
    // A one-row font: glyph 'X' is the single row `bits`.
    static void one_row_font(uint8_t bits) {
        current_font.glyphs.fill(0);
        current_font.char_height = 1;
        current_font.glyphs['X'] = bits;
    }
    static std::vector<uint8_t> screen_row(uint16_t y, uint16_t x, std::size_t n) {
        std::vector<uint8_t> row(n);
        for (std::size_t i = 0; i < n; ++i)
            row[i] = pc::read8(0xA000, static_cast<uint16_t>(y * 320 + x + i));
        return row;
    }
    // 16 pixels of a 0x81 row doubled: two, twelve, two.
    static std::vector<uint8_t> doubled_0x81(uint8_t fg, uint8_t bg) {
        std::vector<uint8_t> row(16, bg);
        row[0] = row[1] = row[14] = row[15] = fg;
        return row;
    }
};

TEST_F(Text, BuiltInFontIsTheRomFontWithThePointerArrow) {
    const auto& font = builtin_font();
    const uint8_t arrow[16] = {0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x8F,
                               0xA8, 0xD4, 0xD4, 0x0A, 0x0A, 0x05, 0x06, 0x00};
    for (std::size_t r = 0; r < 16; ++r) EXPECT_EQ(font[255 * 16 + r], arrow[r]) << r;
    EXPECT_TRUE(std::equal(font.begin(), font.begin() + 255 * 16, pc::rom_font_8x16.begin()));
}

TEST_F(Text, GlyphRowWithHorizontalScale) {
    one_row_font(0x81);
    EXPECT_EQ(render_text_line("X", 1, 2, 20, 30, 16, 16, 9, 2, 0), 31);
    EXPECT_EQ(screen_row(30, 20, 16), doubled_0x81(9, 2));
    EXPECT_EQ(screen_row(31, 20, 1)[0], 0);  // nothing below the line
}

TEST_F(Text, CharactersTakeTheirCellsAndTheWidthIsFilled) {
    one_row_font(0xF0);
    // Two characters in cells of 10 pixels on a 24-pixel line.
    render_text_line("XX", 1, 1, 0, 5, 24, 10, 7, 1, 0);
    const std::vector<uint8_t> expected = {7, 7, 7, 7, 1, 1, 1, 1, 1, 1, 7, 7, 7, 7, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(screen_row(5, 0, 24), expected);
    EXPECT_EQ(screen_row(5, 24, 1)[0], 0);
}

TEST_F(Text, WholeGlyphsOfTheBuiltInFont) {
    EXPECT_EQ(render_text_line("A", 1, 1, 8, 16, 8, 8, 15, 0, 0), 32);
    const auto& font = builtin_font();
    for (uint16_t r = 0; r < 16; ++r) {
        const auto row = screen_row(static_cast<uint16_t>(16 + r), 8, 8);
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(row[static_cast<std::size_t>(b)], (font['A' * 16 + r] & (0x80 >> b)) ? 15 : 0)
                << r << "," << b;
    }
}

TEST_F(Text, VerticalScaleTranslatesEachRowOnce) {
    // A table that is not its own inverse: translating twice would show.
    surface.translate_table[9] = 40;
    surface.translate_table[40] = 41;
    surface.translate_table[2] = 50;
    surface.translate_table[50] = 51;
    one_row_font(0x81);
    EXPECT_EQ(render_text_line("X", 2, 2, 0, 10, 16, 16, 9, 2, 1), 12);
    EXPECT_EQ(screen_row(10, 0, 16), doubled_0x81(40, 50));
    EXPECT_EQ(screen_row(11, 0, 16), doubled_0x81(40, 50));
}

TEST_F(Text, VerticalScaleWithDoubledRows) {
    // put_line doubles the row in place; the second screen row must get the
    // same doubled glyph row, not a doubling of the doubled one.
    settings.double_size = 1;
    one_row_font(0x81);
    render_text_line("X", 2, 1, 0, 40, 8, 8, 9, 2, 0);
    EXPECT_EQ(screen_row(40, 0, 16), doubled_0x81(9, 2));
    EXPECT_EQ(screen_row(41, 0, 16), doubled_0x81(9, 2));
}

TEST_F(Text, VerticalScaleInPacked16ColourModes) {
    // put_line packs the row in place; each screen row must be packed from
    // the glyph row again, and translated once.
    boot("vesa");
    settings.color256 = 0;
    ModeEntry packed{};
    packed.reg_ax = 0x4F02;
    packed.reg_bx = 0x12E;  // 640x480, two pixels a byte
    packed.width = 640;
    packed.height = 480;
    packed.colors = 16;
    packed.bytes_per_line = 320;
    packed.granularity_kb = 4;
    packed.planes = 1;
    packed.window_a = 1;
    picture(640, 480);
    load_mode(packed);
    ASSERT_EQ(set_video_mode(0x4F02, 0x12E, 0, 0), 0);
    ASSERT_EQ(surface.packed16, 1);
    surface.translate_table[9] = 3;
    surface.translate_table[2] = 4;
    one_row_font(0x81);
    EXPECT_EQ(render_text_line("X", 2, 1, 0, 10, 8, 8, 9, 2, 1), 12);
    const std::vector<uint8_t> expected = {0x34, 0x44, 0x44, 0x43, 0x00};
    for (uint16_t y : {uint16_t{10}, uint16_t{11}}) {
        std::vector<uint8_t> row(5);
        for (uint16_t i = 0; i < 5; ++i) row[i] = pc::read8(0xA000, static_cast<uint16_t>(y * 320 + i));
        EXPECT_EQ(row, expected) << y;
    }
}

TEST_F(Text, PictureBuffer) {
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(64, segment, largest), 0);  // 1 KB, 64 bytes a row
    pc::fill(pc::linear(segment, 0), 0xEE, 1024);
    screen_mode.visible_width = 64;
    surface.dest_segment = segment;
    surface.buffered = 1;
    one_row_font(0x81);
    render_text_line("X", 1, 2, 4, 3, 16, 16, 9, 2, 0);
    std::vector<uint8_t> row(16);
    for (uint16_t i = 0; i < 16; ++i) row[i] = pc::read8(segment, static_cast<uint16_t>(3 * 64 + 4 + i));
    EXPECT_EQ(row, doubled_0x81(9, 2));
    EXPECT_EQ(pc::read8(segment, 3 * 64 + 20), 0xEE);
    EXPECT_EQ(screen_row(3, 4, 1)[0], 0);  // nothing on the screen
    pc::dos::release(segment);
}

TEST_F(Text, HiColourForegroundBytes) {
    struct Case {
        uint8_t kind, bytes;
        uint8_t fg;
    };
    const Case cases[] = {{2, 2, 0x7F}, {3, 2, 0xFF}, {4, 3, 0xFF}, {5, 4, 0xFF}};
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(64, segment, largest), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        screen_mode.kind = c.kind;
        screen_mode.bytes_per_pixel = c.bytes;
        screen_mode.screen_width = 320;
        screen_mode.visible_width = 64;
        surface.dest_segment = segment;
        surface.buffered = 1;
        surface.translate_table[1] = 99;
        one_row_font(0x80);
        render_text_line("X", 1, 1, 2, 0, 2, 8, 5, 1, 1);
        std::vector<uint8_t> expected(2u * c.bytes, 1);  // background index, untranslated
        std::fill(expected.begin(), expected.begin() + c.bytes, c.fg);
        std::vector<uint8_t> actual(expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            actual[i] = pc::read8(segment, static_cast<uint16_t>(2 * c.bytes + i));
        EXPECT_EQ(actual, expected);
    }
    pc::dos::release(segment);
}

TEST_F(Text, OverlongLinesStayInsideTheLineBuffer) {
    one_row_font(0xFF);
    const std::string text(600, 'X');
    EXPECT_EQ(render_text_line(text.c_str(), 1, 8, 0, 0, 32000, 64, 3, 0, 0), 1);
    EXPECT_EQ(screen_row(0, 0, 320), std::vector<uint8_t>(320, 3));
}

}  // namespace
}  // namespace kavo::test
