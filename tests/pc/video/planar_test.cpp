// Planar 16-colour memory: write modes, latches, bit mask, map mask and
// read map select, as seen through the A000 window and through scanout.
#include <gtest/gtest.h>

#include <random>

#include "board_state.h"
#include "pc/video/planar_run.h"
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

// The one-call row operations against the accesses they stand for, on
// random display memory, in the register states a program may leave: where
// a call does its work, memory, registers and latches end as after the
// accesses; where it refuses, nothing has changed.
struct RunState {
    const char* name;
    uint16_t mode;          // BIOS mode
    uint16_t registers[4];  // out16 values to 3CEh (3C4h for the map mask), in order
    bool done;              // the call does the work (false: refuses)
};

void set_registers(const RunState& s) {
    call10(s.mode);
    for (uint16_t r : s.registers) {
        if (r == 0) continue;
        out16((r & 0xFF) == 0x02 ? 0x3C4 : 0x3CE, r);
    }
}

void fill_random(std::mt19937& rng) {
    for (size_t i = 0; i < adapter.vram.size(); ++i) adapter.vram[i] = static_cast<uint8_t>(rng());
}

TEST(PlanarRun, WriteMode2PixelsLeaveWhatThePixelLoopLeaves) {
    // Write mode 2 with the index left on the bit mask, as put_line has it.
    const RunState states[] = {
        {"replace", 0x12, {0x0205, 0x0008}, true},
        {"or, two planes", 0x12, {0x0502, 0x0205, 0x1003, 0x0008}, true},
        {"and", 0x12, {0x0205, 0x0803, 0x0008}, true},
        {"xor, no planes", 0x12, {0x0002, 0x0205, 0x1803, 0x0008}, true},
        {"write mode 0", 0x12, {0x0005, 0x0008}, false},
        {"index on the read map", 0x12, {0x0205, 0x0004}, false},
        {"chain 4", 0x13, {0x4205, 0x0008}, false},
    };
    std::mt19937 rng(27);
    boot_board("default");
    for (const RunState& s : states) {
        SCOPED_TRACE(s.name);
        set_registers(s);
        fill_random(rng);
        for (int trial = 0; trial < 40; ++trial) {
            const BoardState before = BoardState::take();
            // Masks of none, all and some of the eight pixels.
            const size_t length = 1 + rng() % 40;
            std::vector<uint32_t> planes(length);
            std::vector<uint8_t> masks(length);
            for (size_t i = 0; i < length; ++i) {
                planes[i] = static_cast<uint32_t>(rng());
                const auto kind = rng() % 3;
                masks[i] = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 0xFF : rng());
            }
            // The last trials end the run at the window's end.
            const uint32_t address =
                trial < 30 ? 0xA0000 + static_cast<uint32_t>(rng() % 0xF000) : 0xB0000 - static_cast<uint32_t>(length);
            for (size_t i = 0; i < length; ++i) {
                for (int bit = 7; bit >= 0; --bit) {
                    if (!((masks[i] >> bit) & 1)) continue;
                    uint8_t color = static_cast<uint8_t>(rng() & 0xF0);  // the high bits go nowhere
                    for (int p = 0; p < 4; ++p) color |= static_cast<uint8_t>(((planes[i] >> (8 * p + bit)) & 1) << p);
                    out8(0x3CF, static_cast<uint8_t>(1 << bit));
                    (void)read8(address + static_cast<uint32_t>(i));
                    write8(address + static_cast<uint32_t>(i), color);
                }
            }
            const BoardState looped = BoardState::take();
            before.restore();
            ASSERT_EQ(write_mode2_pixels(address, planes, masks), s.done) << trial;
            EXPECT_EQ(difference(s.done ? looped : before, BoardState::take()), "") << trial;
        }
    }
    // A run past the window's end, and one with the read bank elsewhere.
    set_registers(states[0]);
    const std::vector<uint32_t> planes(2, 0);
    const std::vector<uint8_t> masks(2, 0xFF);
    EXPECT_FALSE(write_mode2_pixels(0xAFFFF, planes, masks));
    out8(0x3CD, 0x10);  // ET-4000 segment select: read bank 1, write bank 0
    EXPECT_FALSE(write_mode2_pixels(0xA0000, std::span(planes).first(1), std::span(masks).first(1)));
}

TEST(PlanarRun, ReadPlanesGiveWhatByteReadsGive) {
    const RunState states[] = {
        {"read mode 0", 0x12, {0x0005, 0x0204}, true},
        {"read mode 1", 0x12, {0x0805}, false},
        {"chain 4", 0x13, {}, false},
    };
    std::mt19937 rng(72);
    boot_board("default");
    for (const RunState& s : states) {
        SCOPED_TRACE(s.name);
        set_registers(s);
        fill_random(rng);
        for (int trial = 0; trial < 40; ++trial) {
            const uint32_t stride = trial % 3 == 0 ? 1 : 80 + static_cast<uint32_t>(rng() % 50);
            std::vector<uint32_t> words(1 + rng() % 30);
            const uint32_t span = static_cast<uint32_t>(words.size() - 1) * stride + 1;
            const uint32_t address = trial < 30 ? 0xA0000 + static_cast<uint32_t>(rng() % (0x10000 - span)) : 0xB0000 - span;
            const BoardState before = BoardState::take();
            ASSERT_EQ(read_planes(address, stride, words), s.done) << trial;
            EXPECT_EQ(difference(before, BoardState::take()), "") << trial;
            if (!s.done) continue;
            const uint8_t read_map = adapter.gc.value[4];
            for (int p = 0; p < 4; ++p) {
                out16(0x3CE, static_cast<uint16_t>((p << 8) | 0x04));
                for (size_t i = 0; i < words.size(); ++i)
                    ASSERT_EQ(read8(address + static_cast<uint32_t>(i) * stride), (words[i] >> (8 * p)) & 0xFF) << i;
            }
            out16(0x3CE, static_cast<uint16_t>((read_map << 8) | 0x04));
        }
    }
    set_registers(states[0]);
    std::vector<uint32_t> two(2);
    EXPECT_FALSE(read_planes(0xAFFFF, 1, two));
    EXPECT_FALSE(read_planes(0xAFFA0, 0x80, two));
}

}  // namespace
}  // namespace pc::test
