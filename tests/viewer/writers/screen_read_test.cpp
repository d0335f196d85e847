// Reading the picture back from display memory in each layout, the row
// conversions and the screen row source.
#include <gtest/gtest.h>

#include "tests/viewer/writers/writer_fixture.h"

namespace kavo::test {
namespace {

// Draws a known picture, reads it back from display memory as colour indices or as plane bytes,
// and compares it pixel by pixel in the 256-colour, planar and packed 16-colour layouts. `setup`
// has to run before `read`, because it sets the mode and the global records by which `read` picks
// the reader for the layout. The wide-pixel test writes a byte pattern straight to display memory
// instead, and the conversion tests work on small rows given by hand. The last test goes through
// the row source, which leaves its raw row in the surface's line buffer.
class ScreenReadTest : public WriterTest {
protected:
    // In 16 colours x * 7 alone repeats every 16 pixels. The x >> 3 term adds 2 over that
    // distance, so a planar read that is two bytes off does not match by chance.
    static uint8_t value(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3)); }

    // The picture: 600 x 300 at (8, 100), so rows of the 256-colour screen
    // cross 64 KB bank boundaries.
    Picture setup(Layout layout) {
        // The mode comes first: draw takes its colour mask from settings.color256, and the picture
        // it returns holds the masked values.
        screen(layout);
        return draw(600, 300, 8, 100, value);
    }

    static std::vector<uint8_t> read(uint16_t y, uint16_t x, int16_t direction, uint16_t count) {
        std::vector<uint8_t> out(count);
        // The packed layout has 16 colours, so color256 is 0 there as in the planar one, and
        // packed16 has to tell them apart.
        if (settings.color256 || surface.packed16) {
            read_screen_pixels(y, x, direction, count, out);
        } else {
            read_planar_pixels(y, x, direction, count, out, 4);
        }
        return out;
    }
};

TEST_F(ScreenReadTest, RowsAndColumnsComeBackInEveryLayout) {
    // Packed16 stays last: screen() sets packed16 for it but does not itself clear the flag for
    // the planar layout, where `read` depends on it.
    for (Layout layout : {Layout::Linear256, Layout::Planar16, Layout::Packed16}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const Picture p = setup(layout);
        for (int r : {0, 1, 57, 299}) {
            std::vector<uint8_t> want;
            // Starting at picture column 3, screen column 11, puts the first pixel in the middle
            // of a planar byte.
            for (int x = 3; x < 600; ++x) want.push_back(p.at(x, r));
            EXPECT_EQ(read(static_cast<uint16_t>(100 + r), 8 + 3, ALONG_ROW, 597), want) << r;
        }
        // On the 256-colour screen a column runs from offset 64000 to beyond 255000 and so passes
        // three bank boundaries.
        for (int c : {0, 5, 598}) {
            std::vector<uint8_t> want;
            for (int y = 0; y < 300; ++y) want.push_back(p.at(c, y));
            EXPECT_EQ(read(100, static_cast<uint16_t>(8 + c), DOWN_COLUMN, 300), want) << c;
        }
    }
}

// Hi-colour pixels of three bytes down a column: some rows' pixels lie
// across a 64 KB bank boundary, the others are read bank by bank.
TEST_F(ScreenReadTest, WidePixelsDownAColumnAcrossBanks) {
    screen(Layout::Linear256);
    screen_mode.bytes_per_pixel = 3;
    // The same offset in the neighbouring bank differs by 128, since 65536 >> 9 is 128 and 65536 *
    // 7 adds nothing to the low byte. A read from the wrong neighbour therefore shows.
    const auto pattern = [](uint32_t offset) { return static_cast<uint8_t>(offset * 7 + (offset >> 9)); };
    std::vector<uint8_t> bank(65536);
    for (uint32_t b = 0; b < 4; ++b) {
        for (uint32_t i = 0; i < bank.size(); ++i) bank[i] = pattern(b * 65536 + i);
        write_display(b * 65536, bank);
    }
    // Offset 65536 is byte 256 of row 102, and x = 85 covers bytes 255 to 257. Offset 196608 is
    // byte 128 of row 307, and x = 42 covers bytes 126 to 128.
    for (const uint16_t x : std::array<uint16_t, 4>{0, 42, 85, 212}) {  // 42 and 85 cross a boundary
        const uint16_t y = 90, count = 300;
        std::vector<uint8_t> want;
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t k = 0; k < 3; ++k) want.push_back(pattern((y + i) * 640u + 3u * x + k));
        }
        // The count passed to the reader is in pixels, so the buffer needs three times as many
        // bytes.
        std::vector<uint8_t> out(3u * count);
        read_screen_pixels(y, x, DOWN_COLUMN, count, out);
        const auto differs = std::mismatch(out.begin(), out.end(), want.begin());
        EXPECT_EQ(differs.first, out.end()) << x << " first difference at byte " << (differs.first - out.begin());
    }
}

TEST_F(ScreenReadTest, PlaneBytesAreTheBitsOfEachPlane) {
    const Picture p = setup(Layout::Planar16);
    std::vector<uint8_t> all(4 * 600 / 8);
    // Screen row 110 is picture row 10. The planes follow one another, 600 / 8 = 75 bytes each,
    // with the leftmost pixel in bit 7.
    read_all_plane_bytes(110, all, 8, 600);
    for (int plane = 0; plane < 4; ++plane) {
        for (int x = 0; x < 600; ++x) {
            const bool bit = (all[static_cast<size_t>(plane * 75 + x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(bit, ((p.at(x, 10) >> plane) & 1) != 0) << plane << " " << x;
        }
    }
}

TEST_F(ScreenReadTest, ExtractBitPlane) {
    screen_mode.visible_width = 10;
    const std::vector<uint8_t> pixels{1, 3, 0, 2, 3, 1, 0, 0, 2, 3};
    std::vector<uint8_t> out(3, 0xEE);
    // The first argument is a bit mask, not a plane number: 2 picks the pixels 2 and 3. Ten pixels
    // fill two bytes, and the 0xEE shows that the third is left alone.
    extract_bit_plane(2, pixels, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0b01011000, 0b11000000, 0xEE}));
    screen_mode.visible_width = 8;  // a whole number of bytes gets a zero byte after it
    extract_bit_plane(1, pixels, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0b11001100, 0, 0xEE}));
}

TEST_F(ScreenReadTest, PackPixels) {
    // Pixels are packed in place from the front, the first in the highest bits. Bits that do not
    // fit are dropped: 0x13 and 0xF4 give 0x34, and at eight pixels to a byte 9 counts as 1.
    std::vector<uint8_t> two{1, 2, 0x13, 0xF4, 5};
    pack_pixels(two, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.begin() + 2), (std::vector<uint8_t>{0x12, 0x34}));
    std::vector<uint8_t> eight{0, 1, 0, 0, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    pack_pixels(eight, 8, 2);
    EXPECT_EQ(std::vector<uint8_t>(eight.begin(), eight.begin() + 2), (std::vector<uint8_t>{0x49, 0x80}));
    std::vector<uint8_t> one{1, 2, 3};
    pack_pixels(one, 1, 3);
    EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3}));
}

// A primary bit adds 170 and a secondary bit 85. 0x14 has primary red and secondary green, which
// gives {170, 85, 0}.
TEST_F(ScreenReadTest, EgaRegistersBecomeFourLevelColours) {
    // bits: 0 blue, 1 green, 2 red, 3 secondary blue, 4 secondary green, 5 secondary red
    const std::pair<uint8_t, Rgb> cases[] = {
        {0x00, {0, 0, 0}},     {0x01, {0, 0, 170}},    {0x08, {0, 0, 85}},     {0x14, {170, 85, 0}},
        {0x3F, {255, 255, 255}}, {0x38, {85, 85, 85}}, {0x07, {170, 170, 170}}, {0x22, {85, 170, 0}},
    };
    for (size_t i = 0; i < 16; ++i) palette_state.ega_registers[i] = cases[i % 8].first;
    std::array<Rgb, 16> out{};
    ega_palette_to_rgb(out);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], cases[i % 8].second) << i;
}

TEST_F(ScreenReadTest, ScreenRowSourceGivesTheRawRowOfEachLayout) {
    struct Case {
        Layout layout;
        uint8_t pixels_per_byte;
        uint16_t row_bytes;  // per plane
        uint8_t planes;
    };
    const Case cases[] = {
        {Layout::Linear256, 1, 600, 1},
        {Layout::Planar16, 8, 75, 4},
        {Layout::Packed16, 2, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout));
        const Picture p = setup(c.layout);
        open_screen_rows();
        const RowSource& rs = row_source;
        EXPECT_EQ(rs.kind, ROW_SOURCE_SCREEN);
        EXPECT_EQ(rs.rows_left, 300);
        EXPECT_EQ(rs.screen_row, 100);
        EXPECT_EQ(rs.pixels_per_byte, c.pixels_per_byte);
        EXPECT_EQ(rs.row_bytes, c.row_bytes);
        EXPECT_EQ(rs.planes, c.planes);
        // Moving the source to screen row 105 makes the next fetch return picture row 5.
        row_source.screen_row = 105;
        ASSERT_EQ(fetch_screen_row(row_source), c.row_bytes * c.planes);
        const uint8_t* row = surface.line_buffer.data();
        for (int x = 0; x < 600; ++x) {
            uint8_t v = 0;
            if (c.layout == Layout::Linear256) {
                v = row[x];
            } else if (c.layout == Layout::Packed16) {
                v = static_cast<uint8_t>(x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
            } else {
                for (int plane = 0; plane < 4; ++plane) {
                    if ((row[plane * 75 + x / 8] >> (7 - x % 8)) & 1) v = static_cast<uint8_t>(v | 1 << plane);
                }
            }
            ASSERT_EQ(v, p.at(x, 5)) << x;
        }
        // With no rows left, the fetch returns 0 bytes, which tells the end apart from a row.
        row_source.rows_left = 0;
        EXPECT_EQ(fetch_screen_row(row_source), 0);
    }
}

}  // namespace
}  // namespace kavo::test
