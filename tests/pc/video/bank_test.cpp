// Bank windows: a write through A000 after the bank changes lands in that
// bank of display memory, for the ET-4000 bank register and for VESA
// window positioning with its granularity.
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace pc::test {
namespace {

struct BankCase {
    const char* board;
    uint16_t vesa_mode;    // 0: BIOS mode 0x2E through AH=00h
    uint8_t et4000_port;   // value for 0x3CD (when vesa_window is negative)
    int vesa_window;       // >= 0: 4F05h position in granularity units
    uint32_t write_base;   // where window offset 0 lands in display memory
};

class BankWindow : public ::testing::TestWithParam<BankCase> {};

TEST_P(BankWindow, WriteLandsInTheSelectedBank) {
    const BankCase c = GetParam();
    boot_board(c.board);
    if (c.vesa_mode) ASSERT_EQ(call10(0x4F02, c.vesa_mode).ax, 0x004F);
    else call10(0x002E);
    const Frame blank = scan();
    if (c.vesa_window >= 0) ASSERT_EQ(call10(0x4F05, 0, 0, static_cast<uint16_t>(c.vesa_window)).ax, 0x004F);
    else out8(0x3CD, c.et4000_port);

    constexpr uint16_t kOffset = 0x1234;
    write8(0xA000, kOffset, 0x77);
    // Scanout: the byte is pixel (base + offset) of the 640-wide screen.
    uint32_t linear_offset = c.write_base + kOffset;
    Frame f = scan();
    int x = static_cast<int>(linear_offset % 640), y = static_cast<int>(linear_offset / 640);
    EXPECT_NE(pixel(f, x, y), pixel(blank, x, y));
    EXPECT_EQ(pixel(f, x == 0 ? 1 : x - 1, y), pixel(blank, 0, 0));
    // Back in bank 0 the same window offset still holds nothing.
    if (c.vesa_window >= 0) call10(0x4F05, 0, 0, 0);
    else out8(0x3CD, 0x00);
    EXPECT_EQ(read8(0xA000, kOffset), 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BankWindow,
    ::testing::Values(BankCase{"et4000", 0, 0x03, -1, 0x30000},   // write bank 3
                      BankCase{"et4000", 0, 0x43, -1, 0x30000},   // read bank 4 does not move writes
                      BankCase{"default", 0x101, 0, 4, 0x40000},  // 64 KB granularity
                      BankCase{"vesa", 0x101, 0, 16, 0x10000},    // 4 KB granularity: 16 units = 64 KB
                      BankCase{"vesa", 0x101, 0, 3, 0x03000}));

TEST(Bank, Et4000ReadAndWriteBanksAreIndependent) {
    boot_board("et4000");
    call10(0x0038);
    out8(0x3CD, 0x02);  // write bank 2
    write8(0xA000, 0x10, 0xAB);
    out8(0x3CD, 0x20);  // read bank 2, write bank 0
    EXPECT_EQ(read8(0xA000, 0x10), 0xAB);
    EXPECT_EQ(in8(0x3CD), 0x20);
    write8(0xA000, 0x10, 0xCD);  // goes to bank 0
    EXPECT_EQ(read8(0xA000, 0x10), 0xAB);
}

TEST(Bank, VesaWindowBeyondMemoryFails) {
    boot_board("default");
    ASSERT_EQ(call10(0x4F02, 0x101).ax, 0x004F);
    EXPECT_EQ(call10(0x4F05, 0, 0, 16).ax, 0x014F);  // 16 x 64 KB = 1 MB: past the end
    EXPECT_EQ(call10(0x4F05, 1, 0, 0).ax, 0x014F);   // no window B
    call10(0x4F05, 0, 0, 7);
    EXPECT_EQ(call10(0x4F05, 0x0100).dx, 7);
}

TEST(Bank, PlanarBanksArePerPlane) {
    // 1024x768x16 needs 96 KB per plane: the second bank holds rows 512 on.
    boot_board("et4000");
    call10(0x0037);
    out8(0x3CD, 0x01);
    out16(0x3C4, 0x0102);  // plane 0 only: colour 1
    write8(0xA000, 0, 0x80);
    Frame f = scan();
    EXPECT_NE(pixel(f, 0, 512), pixel(f, 1, 512));
    EXPECT_EQ(pixel(f, 0, 0), pixel(f, 1, 0));
}

}  // namespace
}  // namespace pc::test
