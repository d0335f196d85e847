// Row conversion between pixel kinds.
#include <gtest/gtest.h>

#include <vector>

#include "tests/viewer/display/display_fixture.h"
#include "viewer/color/convert.h"
#include "viewer/display/palette.h"

namespace kavo::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs rows of bytes through convert_row and compares the results with bytes worked out by hand. A
// test gives convert() a row with its source and target kinds and the two byte orders; convert()
// pads the row, lets convert_row rewrite it in place and cuts it to the length returned. SetUp
// fills the palette first, because conversions from index kinds read their colours there.
class ConvertRow : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        auto& p = palette_state.current_palette;
        for (std::size_t i = 0; i < 16; ++i) p[i] = ega_to_rgb(standard_ega_registers()[i]);
        // Three different components make a wrong byte order show. In 15 bits the colour is 31,
        // 16, 0, which is 0x7E00; in 16 bits green has six bits, giving 31, 32, 0, which is
        // 0xFC00.
        p[5] = {255, 128, 0};
    }
    // Converts `in` (with room for the larger kind) and returns the bytes
    // of the result, cut to the returned length.
    static Bytes convert(Bytes in, uint16_t to, uint16_t from, uint16_t n, uint16_t in_order,
                         uint16_t out_order) {
        // No kind here takes more than four bytes a pixel, so n * 4 holds the row before and
        // after. The 0xEE filler would show up in a result that was returned too long.
        in.resize(std::size_t{n} * 4 + 8, 0xEE);
        const uint16_t length = convert_row(in, to, from, n, in_order, out_order);
        in.resize(length);
        return in;
    }
};

// Order 1 means red comes first in memory and order 0 blue first. `from` stands before `to` here,
// while convert() and convert_row take the target kind first.
struct Case {
    const char* what;
    uint16_t from, to, in_order, out_order;
    Bytes in, out;
};

// A cube index is 36 * red + 6 * green + blue with levels 0 to 5. For 41, 42, 83 the levels are 0,
// 1, 1, as a level is 42 wide, so the index is 7; pure red at level 5 gives 180 and white 215.
// Words are stored low byte first, so 0x7E00 is written {0x00, 0x7E}.
TEST_F(ConvertRow, EveryPairGivesThePixelsOfItsKind) {
    const Case cases[] = {
        {"index to 15-bit", 1, 2, 1, 1, {5}, {0x00, 0x7E}},
        {"index to 16-bit", 1, 3, 1, 1, {5}, {0x00, 0xFC}},
        {"index to 24-bit RGB", 1, 4, 1, 1, {5}, {0xFF, 0x80, 0x00}},
        {"index to 24-bit BGR", 1, 4, 1, 0, {5}, {0x00, 0x80, 0xFF}},
        {"16-colour index to 32-bit", 0, 5, 1, 1, {5, 0}, {0xFF, 0x80, 0x00, 0, 0, 0, 0, 0}},
        {"indices stay", 0, 1, 1, 1, {5, 200, 17}, {5, 200, 17}},
        {"white to the cube", 4, 1, 1, 1, {255, 255, 255}, {215}},
        {"red 250 to the cube", 4, 1, 1, 1, {250, 0, 0}, {180}},
        {"41 42 83 to the cube", 4, 1, 1, 1, {41, 42, 83}, {7}},
        {"BGR to the cube", 4, 1, 0, 1, {83, 42, 41}, {7}},
        {"32-bit to the cube", 5, 1, 1, 1, {41, 42, 83, 99}, {7}},
        {"16-bit white to the cube: green 252 counts as 251", 3, 1, 1, 1, {0xFF, 0xFF}, {215}},
        {"15-bit to the cube", 2, 1, 1, 1, {0x00, 0x7C}, {180}},
        {"15-bit white to 16-bit", 2, 3, 1, 1, {0xFF, 0x7F}, {0xDF, 0xFF}},
        {"16-bit white to 15-bit", 3, 2, 1, 1, {0xFF, 0xFF}, {0xDF, 0x7F}},
        {"15-bit to 24-bit BGR", 2, 4, 1, 0, {0x1F, 0x7C}, {0xF8, 0x00, 0xF8}},
        {"16-bit to 32-bit", 3, 5, 1, 1, {0xE0, 0x07}, {0x00, 0xFC, 0x00, 0x00}},
        {"24-bit to 15-bit", 4, 2, 1, 1, {255, 128, 7}, {0x00, 0x7E}},
        {"24-bit to 16-bit", 4, 3, 1, 1, {255, 128, 7}, {0x00, 0xFC}},
        {"24-bit to the nearest of 16", 4, 0, 1, 1, {0, 160, 170, 250, 250, 80}, {3, 14}},
        {"15-bit to the nearest of 16", 2, 0, 1, 1, {0x14, 0x02, 0xFF, 0x7F}, {3, 15}},
        {"32-bit to 24-bit drops the fourth byte", 5, 4, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8},
         {1, 2, 3, 5, 6, 7}},
        {"24-bit to 32-bit in the other order", 4, 5, 0, 1, {1, 2, 3, 5, 6, 7},
         {3, 2, 1, 0, 7, 6, 5, 0}},
        {"24-bit order swap", 4, 4, 0, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"32-bit order swap keeps the fourth byte", 5, 5, 1, 0, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"same order: nothing changes", 4, 4, 1, 1, {1, 2, 3}, {1, 2, 3}},
        {"same word kind: nothing changes", 2, 2, 0, 1, {0x34, 0x12}, {0x34, 0x12}},
        {"only the low byte of a kind counts", 0x0402, 0x0103, 1, 1, {0x00, 0x7E}, {0x00, 0xFC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind is masked as convert_row does it, since one case carries a high byte: 0x0402
        // counts as kind 2, so its two bytes are one pixel.
        const auto n = static_cast<uint16_t>(c.in.size() / kind_bytes(c.from & 0xFF));
        EXPECT_EQ(convert(c.in, c.to, c.from, n, c.in_order, c.out_order), c.out);
    }
}

// The first call has an unknown target kind and the second an unknown source kind. The result 1 is
// no byte length here, so a caller has to tell it from a converted row.
TEST_F(ConvertRow, KindsOutsideTheTableChangeNothingAndGiveOne) {
    Bytes row{9, 8, 7, 6};
    EXPECT_EQ(convert_row(row, 6, 4, 1, 1, 1), 1);
    EXPECT_EQ(convert_row(row, 1, 9, 4, 1, 1), 1);
    EXPECT_EQ(row, (Bytes{9, 8, 7, 6}));
}

// A row of distinct 24-bit pixels in either order gives the same 15-bit
// words, and 24 -> 32 -> 24 comes back byte for byte.
TEST_F(ConvertRow, OrdersAgreeAndRoundTripsReturnTheRow) {
    Bytes rgb, bgr;
    for (int i = 0; i < 300; ++i) {
        // The casts wrap the values into a byte: i = 37 gives red 259, stored as 3.
        const auto r = static_cast<uint8_t>(i * 7), g = static_cast<uint8_t>(i * 13 + 5),
                   b = static_cast<uint8_t>(255 - i);
        rgb.insert(rgb.end(), {r, g, b});
        bgr.insert(bgr.end(), {b, g, r});
    }
    EXPECT_EQ(convert(rgb, 2, 4, 300, 1, 1), convert(bgr, 2, 4, 300, 0, 1));
    for (uint16_t order : {uint16_t{0}, uint16_t{1}}) {
        Bytes row = rgb;
        // convert_row works in place, so the 900-byte row needs room for 300 * 4 = 1200 bytes
        // before it grows.
        row.resize(300 * 4);
        EXPECT_EQ(convert_row(row, 5, 4, 300, order, order), 1200);
        EXPECT_EQ(convert_row(row, 4, 5, 300, order, order), 900);
        row.resize(900);
        EXPECT_EQ(row, rgb);
    }
}

// Growing rows are worked from the end back: a full line buffer of 24-bit
// pixels becomes 32-bit ones without one pixel trampled, and pixels that
// would not fit the buffer are left out rather than written past it.
TEST_F(ConvertRow, GrowingRowsStayInsideTheBuffer) {
    // The last 16 bytes lie outside the span handed to convert_row and keep 0xA5 as long as
    // nothing is written past its end.
    std::array<uint8_t, 4096 + 16> memory{};
    memory.fill(0xA5);
    const std::span<uint8_t> buffer(memory.data(), 4096);
    // Pixel p gets the bytes 31p, 31p + 11 and 31p + 22 (mod 256), so a pixel read from a
    // neighbour's place would differ. Pixel 1 is 31, 42, 53.
    for (std::size_t i = 0; i < 1024 * 3; ++i) buffer[i] = static_cast<uint8_t>(i * 31 / 3 + i % 3);
    const Bytes before(buffer.begin(), buffer.begin() + 1024 * 3);
    EXPECT_EQ(convert_row(buffer, 5, 4, 1024, 1, 1), 4096);
    for (std::size_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(buffer[4 * i], before[3 * i]) << i;
        ASSERT_EQ(buffer[4 * i + 2], before[3 * i + 2]) << i;
        ASSERT_EQ(buffer[4 * i + 3], 0) << i;
    }
    // 4096 indices would need 16384 bytes as 32-bit pixels; 1024 of them fill the buffer exactly.
    EXPECT_EQ(convert_row(buffer, 5, 1, 4096, 1, 1), 4096);
    // Only whole pixels are written: 1365 * 3 = 4095, and one more would end at 4098.
    EXPECT_EQ(convert_row(buffer, 4, 2, 2048, 1, 1), 4095);
    for (std::size_t i = 4096; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xA5) << i;
}

TEST_F(ConvertRow, SwapRedBlueWorksOnEveryStride) {
    Bytes row{1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments after the row are the stride and the pixel count. A stride of 4 leaves each
    // fourth byte where it was.
    swap_red_blue(row, 4, 2);
    EXPECT_EQ(row, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    swap_red_blue(row, 3, 5);  // the third pixel would reach past the row
    EXPECT_EQ(row, (Bytes{1, 2, 3, 6, 7, 4, 5, 8}));
}

}  // namespace
}  // namespace kavo::test
