// Planar 16-colour memory: write modes, latches, bit mask, map mask and
// read map select, as seen through the A000 window and through scanout.
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace pc::test {
namespace {

constexpr uint32_t kA000 = 0xA0000;

// Fills the first byte of every plane with `color` (eight pixels) using
// write mode 0 and the map mask, as single-plane writers do.
void fill_first_byte(uint8_t color) {
    out16(0x3CE, 0x0005);  // write mode 0
    out16(0x3CE, 0xFF08);  // bit mask: all bits
    for (int plane = 0; plane < 4; ++plane) {
        out16(0x3C4, static_cast<uint16_t>(((1 << plane) << 8) | 0x02));  // map mask: one plane
        write8(kA000, (color >> plane) & 1 ? 0xFF : 0x00);
    }
    out16(0x3C4, 0x0F02);
}

uint8_t read_plane(int plane) {
    out16(0x3CE, static_cast<uint16_t>((plane << 8) | 0x04));  // read map select
    return read8(kA000);
}

struct MaskCase {
    uint8_t background, color, mask;
};

class PlanarWriteMode2 : public ::testing::TestWithParam<MaskCase> {};

TEST_P(PlanarWriteMode2, ChangesOnlyTheMaskedPixels) {
    const MaskCase c = GetParam();
    boot_board("default");
    call10(0x0012);
    fill_first_byte(c.background);
    // The put_line sequence: write mode 2, bit mask, read (loads the
    // latches), write the colour.
    out16(0x3CE, 0x0205);
    out16(0x3CE, static_cast<uint16_t>((c.mask << 8) | 0x08));
    (void)read8(kA000);
    write8(kA000, c.color);
    out16(0x3CE, 0x0005);
    out16(0x3CE, 0xFF08);

    for (int plane = 0; plane < 4; ++plane) {
        uint8_t want = 0;
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t pixel_color = (c.mask >> bit) & 1 ? c.color : c.background;
            want = static_cast<uint8_t>(want | (((pixel_color >> plane) & 1) << bit));
        }
        EXPECT_EQ(read_plane(plane), want) << "plane " << plane;
    }
    // Scanout shows each pixel in the colour that a byte filled with that
    // colour alone shows.
    Frame f = scan();
    for (int x = 0; x < 8; ++x) {
        uint8_t pixel_color = (c.mask >> (7 - x)) & 1 ? c.color : c.background;
        fill_first_byte(pixel_color);
        Frame expected = scan();
        EXPECT_EQ(pixel(f, x, 0), pixel(expected, 0, 0)) << "pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, PlanarWriteMode2,
                         ::testing::Values(MaskCase{0x3, 0xC, 0x0F}, MaskCase{0x0, 0xF, 0x80},
                                           MaskCase{0xA, 0x5, 0x01}, MaskCase{0x7, 0x9, 0xA5},
                                           MaskCase{0xF, 0x0, 0xFF}));

TEST(Planar, WriteMode0HonoursSetResetAndLogicalOperation) {
    boot_board("vga");
    call10(0x0012);
    fill_first_byte(0x5);
    out16(0x3CE, 0x0F01);  // enable set/reset on all planes
    out16(0x3CE, 0x0A00);  // set/reset colour 0xA
    out16(0x3CE, 0x0803);  // logical AND with the latches
    (void)read8(kA000);
    write8(kA000, 0x00);
    out16(0x3CE, 0x0001);
    out16(0x3CE, 0x0003);
    // 0x5 AND 0xA = 0 in every pixel.
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(read_plane(plane), 0x00) << plane;
}

TEST(Planar, ScanoutOfAPatternThroughThePaletteRegisters) {
    boot_board("default");
    call10(0x0012);
    // Palette register i -> DAC entry 16 + i, with distinct DAC colours.
    std::array<uint8_t, 17> palette{};
    for (int i = 0; i < 16; ++i) palette[i] = static_cast<uint8_t>(16 + i);
    copy_in(linear(0x2000, 0), palette);
    call10(0x1002, 0, 0, 0, 0x2000);
    std::array<uint8_t, 48> dac{};
    for (int i = 0; i < 16; ++i) dac[i * 3] = static_cast<uint8_t>(i * 4), dac[i * 3 + 2] = 63;
    copy_in(linear(0x2000, 0x100), dac);
    call10(0x1012, 16, 16, 0x100, 0x2000);
    // Pixel x of row 5 gets colour x mod 16, written with write mode 2.
    out16(0x3CE, 0x0205);
    for (int x = 0; x < 32; ++x) {
        out16(0x3CE, static_cast<uint16_t>(((0x80 >> (x % 8)) << 8) | 0x08));
        uint32_t addr = kA000 + 5 * 80 + static_cast<uint32_t>(x / 8);
        (void)read8(addr);
        write8(addr, static_cast<uint8_t>(x % 16));
    }
    Frame f = scan();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    for (int x = 0; x < 32; ++x) {
        uint32_t red = dac_to_8bit(static_cast<uint8_t>((x % 16) * 4));
        EXPECT_EQ(pixel(f, x, 5), (red << 16) | 0xFF) << x;
    }
    EXPECT_EQ(pixel(f, 0, 4), 0x0000FFu);  // colour 0 -> DAC 16 = (0, 0, 63)
}

}  // namespace
}  // namespace pc::test
