// put_line and the rectangle operations, checked on the virtual board's
// screen through the scanout (or in DOS memory for the picture buffer).
#include <gtest/gtest.h>

#include <numeric>

#include "tests/viewer/startup/machine_fixture.h"

namespace kavo::test {
namespace {

// Checks put_line and the rectangle operations by what ends up on an emulated board. A test first
// calls one of the mode methods, which boots the machine, sets a video mode and fills the shared
// settings, mode_selection, screen_mode and surface records by hand. Source pixels then go into
// surface.line_buffer, put_line moves them out, and row_at reads the screen back as colour
// numbers. The records are global, so a field changed halfway through a test holds for the calls
// after it until a mode method runs again.
class SurfaceTest : public MachineTest {
protected:
    // Maps each index to itself, so a translated row comes out with its source values. Tests that
    // need a real translation overwrite single entries after the mode method, which would
    // otherwise reset them.
    static void identity_translation() {
        std::iota(surface.translate_table.begin(), surface.translate_table.end(), 0);
    }

    // 640x480 in 256 colours on the ET-4000, 16 banks of 64 KB.
    void mode_256() {
        boot("default");
        reset_records();
        ASSERT_TRUE(pc::set_mode(0x2E, false));
        distinct_colors();
        settings.color256 = 1;
        mode_selection.chipset_index = TS4000;
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 480;
        screen_mode.bytes_per_line = 640;
        screen_mode.visible_width = 640;
        screen_mode.visible_height = 480;
        screen_mode.bits_per_pixel = 8;
        screen_mode.bytes_per_pixel = 1;
        screen_mode.kind = 1;
        screen_mode.bank_count = 16;
        // Rows that fit in the banks: 16 * 65536 / 640 = 1638.4, rounded down.
        screen_mode.line_limit = 1638;
        // 640 * 480 = 307200 bytes, which is 4.7 banks of 64 KB, so the fifth is needed for the
        // bottom rows.
        surface.banks_needed = 5;
        surface.banking_enabled = 1;
        surface.linear_screen = 1;
        surface.bank_set = kBankUnknown;
        identity_translation();
    }

    // 640x480 in 16 colours, four planes (BIOS mode 12h).
    void mode_planar() {
        boot("default");
        reset_records();
        ASSERT_TRUE(pc::set_mode(0x12, false));
        distinct_colors();
        settings.color256 = 0;
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 480;
        screen_mode.bytes_per_line = 80;
        screen_mode.visible_width = 640;
        screen_mode.visible_height = 480;
        screen_mode.bits_per_pixel = 1;
        screen_mode.bytes_per_pixel = 1;
        screen_mode.planes = 4;
        screen_mode.bank_count = 1;
        // One 64 KB bank holds 65536 / 80 = 819 whole rows of a plane. The 480 visible rows take
        // 38400 bytes, so no bank change is needed.
        screen_mode.line_limit = 819;
        surface.banks_needed = 1;
        identity_translation();
    }

    // 640x480 in 16 colours, two pixels a byte, on a VESA board.
    void mode_packed() {
        boot("vesa");
        reset_records();
        pc::Regs r;
        r.ax = 0x4F02;
        r.bx = 0x12E;
        pc::int10(r);
        // A VESA BIOS call reports success as 004F in AX; any other value means the mode was not
        // set and the rest of the setup would describe the wrong screen.
        ASSERT_EQ(r.ax, 0x004F);
        distinct_colors();
        settings.color256 = 0;
        mode_selection.chipset_index = VESA;
        chipset_state.window_a = 1;
        screen_mode.granularity_factor = 16;
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 480;
        screen_mode.bytes_per_line = 320;
        screen_mode.visible_width = 640;
        screen_mode.visible_height = 480;
        screen_mode.bits_per_pixel = 4;
        screen_mode.bytes_per_pixel = 1;
        screen_mode.planes = 1;
        screen_mode.bank_count = 16;
        // 16 * 65536 / 320 = 3276.8, rounded down. The visible 480 rows take 153600 bytes, hence
        // three banks below.
        screen_mode.line_limit = 3276;
        surface.banks_needed = 3;
        surface.banking_enabled = 1;
        surface.packed16 = 1;
        surface.linear_screen = 1;
        identity_translation();
    }

    // Expected colours for a row written by fill_ramp with the same arguments.
    static std::vector<int> ramp(int first, int count) {
        std::vector<int> v(static_cast<std::size_t>(count));
        std::iota(v.begin(), v.end(), first);
        return v;
    }

    // Values are cut to a byte, so they agree with ramp only while first + count - 1 stays at or
    // below 255. Tests that look for untouched pixels start at 1, because 0 is what a cleared
    // screen shows.
    static void fill_ramp(int first, int count) {
        for (int i = 0; i < count; ++i) {
            surface.line_buffer[static_cast<std::size_t>(i)] = static_cast<uint8_t>(first + i);
        }
    }
};

// Rows placed around the first 64 KB boundary of 640x480x256 (65536 =
// 102 * 640 + 256): the bank changes inside the row or right at its start.
TEST_F(SurfaceTest, LinearRowsCrossBanksWhereTheOffsetSays) {
    struct Case {
        uint16_t x, y, count;
    };
    // At x=246 the row starts at offset 65526, so 10 pixels end bank 0 and 30 open bank 1. At
    // x=256 it starts at 65536 exactly. The last case starts at 65240 and ends at the right edge,
    // still inside bank 0.
    for (const Case c : {Case{246, 102, 40}, Case{256, 102, 40}, Case{600, 101, 40}}) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        mode_256();
        fill_ramp(1, c.count);
        ASSERT_EQ(put_line(kWindowSegment, c.x, c.y, 0, c.count, 1), 0);
        EXPECT_EQ(row_at(c.x, c.y, c.count), ramp(1, c.count));
        // Nothing wrapped to the top of the screen.
        EXPECT_EQ(row_at(0, 0, 40), std::vector<int>(40, 0));
    }
}

TEST_F(SurfaceTest, ClipsAtTheRightEdgeAndRefusesRowsBeyondTheLimit) {
    mode_256();
    fill_ramp(1, 20);
    // Only columns 630 to 639 exist, so 10 of the 20 pixels are kept. Rows lie end to end in
    // memory, and without clipping the other 10 would open row 6.
    ASSERT_EQ(put_line(kWindowSegment, 630, 5, 0, 20, 0), 0);
    EXPECT_EQ(row_at(630, 5, 10), ramp(1, 10));
    EXPECT_EQ(row_at(0, 6, 10), std::vector<int>(10, 0));  // the next row stays clear

    fill_ramp(1, 20);
    // A row clipped to nothing still returns 0; -1 is kept for rows that cannot be addressed.
    EXPECT_EQ(put_line(kWindowSegment, 700, 5, 0, 20, 0), 0);  // wholly right of the screen
    EXPECT_EQ(row_at(0, 6, 10), std::vector<int>(10, 0));

    // The limit is exclusive: with 100, rows 0 to 99 are accepted and row 100 is the first one
    // refused.
    screen_mode.line_limit = 100;
    fill_ramp(1, 20);
    EXPECT_EQ(put_line(kWindowSegment, 0, 100, 0, 20, 0), -1);
    EXPECT_EQ(row_at(0, 100, 20), std::vector<int>(20, 0));

    // A row in a bank the board does not have is refused as well.
    screen_mode.line_limit = 1638;
    // Row 300 starts at 192000, which is in bank 2, while a count of 2 leaves only banks 0 and 1.
    // The line limit is put back first so that it cannot be the cause of the refusal.
    screen_mode.bank_count = 2;
    EXPECT_EQ(put_line(kWindowSegment, 0, 300, 0, 20, 0), -1);
}

TEST_F(SurfaceTest, TranslatesDoublesAndSkipsTransparentPixels) {
    mode_256();
    surface.translate_table[1] = 7;
    surface.translate_table[2] = 9;
    // Doubling here widens the row only: five source pixels fill ten columns of row 10, and the
    // eleventh stays 0. The row number is not doubled, unlike in the planar mode.
    settings.double_size = 1;
    fill_line({1, 2, 3, 4, 5});
    ASSERT_EQ(put_line(kWindowSegment, 10, 10, 0, 5, 1), 0);
    EXPECT_EQ(row_at(10, 10, 11), (std::vector<int>{7, 7, 9, 9, 3, 3, 4, 4, 5, 5, 0}));

    // Overlay compares after translation in 256 colours.
    settings.double_size = 0;
    surface.overlay_mode = 1;
    surface.transparent_color = 9;
    // Index 2 translates to 9, the transparent colour, so the second and fourth pixels keep the 7
    // and 9 left by the doubled row, while the 3s are written.
    fill_line({3, 2, 3, 2});
    ASSERT_EQ(put_line(kWindowSegment, 10, 10, 0, 4, 1), 0);
    EXPECT_EQ(row_at(10, 10, 4), (std::vector<int>{3, 7, 3, 9}));
}

// A long overlay row in 256 colours, across the 64 KB boundary inside row
// 102: the screen shows through wherever the row holds the transparent index.
TEST_F(SurfaceTest, LongOverlayRowsAcrossABank) {
    mode_256();
    std::vector<int> want(640);
    for (int i = 0; i < 640; ++i) {
        // The background is never 0, so a pixel wrongly cleared at a transparent position differs
        // from what is expected.
        want[static_cast<size_t>(i)] = 1 + i % 200;
        surface.line_buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(want[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(put_line(kWindowSegment, 0, 102, 0, 640, 0), 0);
    surface.overlay_mode = 1;
    surface.transparent_color = 5;
    for (int i = 0; i < 600; ++i) {
        // The i / 7 term shifts the pattern every seven pixels, so the gaps do not fall at one
        // fixed spacing. Opaque pixels run from 200 to 249 and can never equal the transparent 5.
        const auto p = static_cast<uint8_t>((i * 37 + i / 7) % 11 == 0 ? 5 : 200 + i % 50);
        surface.line_buffer[static_cast<size_t>(i)] = p;
        // The row is drawn at x=3, so source pixel i belongs to column 3 + i; the bank boundary at
        // column 256 falls on source pixel 253. Transparent pixels leave the background
        // expectation as it was.
        if (p != 5) want[static_cast<size_t>(3 + i)] = p;
    }
    ASSERT_EQ(put_line(kWindowSegment, 3, 102, 0, 600, 0), 0);
    EXPECT_EQ(row_at(0, 102, 640), want);
}

TEST_F(SurfaceTest, BankIsNeverProgrammedWhenOneBankIsNeeded) {
    mode_256();
    // With one bank needed, put_line leaves the bank register alone even for a row that lies
    // beyond 64 KB, so banks_needed has to be right before rows are drawn.
    surface.banks_needed = 1;
    pc::out8(0x3CD, 0);
    fill_ramp(1, 10);
    put_line(kWindowSegment, 0, 200, 0, 10, 0);  // offset 128000: bank 1
    EXPECT_EQ(pc::in8(0x3CD), 0);
    surface.banks_needed = 5;
    put_line(kWindowSegment, 0, 200, 0, 10, 0);
    // The ET-4000 keeps the write bank in the low nibble and the read bank in the high one; both
    // must be 1.
    EXPECT_EQ(pc::in8(0x3CD), 0x11);
}

TEST_F(SurfaceTest, PlanarRowsGoThroughTheBitMask) {
    mode_planar();
    surface.translate_table[13] = 12;
    fill_line({13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // Columns 3 to 14 cover five pixels of the first plane byte and seven of the second. Both
    // bytes are partial, so columns 0 to 2 and 15 must survive the write.
    ASSERT_EQ(put_line(kWindowSegment, 3, 20, 0, 12, 1), 0);
    EXPECT_EQ(row_at(0, 20, 16), (std::vector<int>{0, 0, 0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));

    // Overlay: the transparent index is compared before translation.
    surface.overlay_mode = 1;
    surface.transparent_color = 2;
    fill_line({13, 2, 13});
    // The middle pixel is transparent and leaves the 1 drawn at column 4 by the row before; the
    // outer 13s arrive as 12.
    ASSERT_EQ(put_line(kWindowSegment, 3, 20, 0, 3, 1), 0);
    EXPECT_EQ(row_at(3, 20, 3), (std::vector<int>{12, 1, 12}));
}

TEST_F(SurfaceTest, PlanarDoublingWritesTwoScanLines) {
    mode_planar();
    settings.double_size = 1;
    fill_line({1, 2, 3, 4, 5});
    ASSERT_EQ(put_line(kWindowSegment, 8, 7, 0, 5, 1), 0);
    const std::vector<int> doubled{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 0};
    EXPECT_EQ(row_at(8, 14, 11), doubled);
    EXPECT_EQ(row_at(8, 15, 11), doubled);
    EXPECT_EQ(row_at(8, 7, 11), std::vector<int>(11, 0));
    EXPECT_EQ(row_at(8, 16, 11), std::vector<int>(11, 0));
}

TEST_F(SurfaceTest, PlanarRowsInTheSecondBank) {
    // 1024x768 in 16 colours: 128 bytes a line in each plane, 96 KB a plane.
    boot("default");
    reset_records();
    ASSERT_TRUE(pc::set_mode(0x37, false));
    distinct_colors();
    mode_selection.chipset_index = TS4000;
    screen_mode.screen_width = 1024;
    screen_mode.screen_height = 768;
    screen_mode.bytes_per_line = 128;
    screen_mode.visible_width = 1024;
    screen_mode.visible_height = 768;
    screen_mode.planes = 4;
    screen_mode.bank_count = 16;
    screen_mode.line_limit = 768;
    // 128 * 768 = 98304 bytes a plane, more than one 64 KB bank but less than two. The four planes
    // share these addresses and add no banks.
    surface.banks_needed = 2;
    surface.banking_enabled = 1;
    identity_translation();
    fill_ramp(1, 15);
    // 600 * 128 + 1000 / 8 = 76925. Fifteen pixels fill one plane byte and seven bits of the next.
    ASSERT_EQ(put_line(kWindowSegment, 1000, 600, 0, 15, 1), 0);  // offset 76925: bank 1
    EXPECT_EQ(row_at(1000, 600, 15), ramp(1, 15));
    EXPECT_EQ(row_at(1000, 88, 15), std::vector<int>(15, 0));  // 76925 - 65536 = row 88
    fill_ramp(1, 8);
    // The bank must be switched back down as well: a row left in bank 1 would not show at row 10.
    ASSERT_EQ(put_line(kWindowSegment, 0, 10, 0, 8, 1), 0);  // and back in bank 0
    EXPECT_EQ(row_at(0, 10, 8), ramp(1, 8));
}

TEST_F(SurfaceTest, PackedRowsKeepTheNeighbouringNibbles) {
    struct Case {
        uint16_t x, count;
    };
    // The four cases cover each mix of whole and half bytes at the ends. x=4 with 6 pixels is
    // three full bytes; x=5 with 6 shares a byte at both ends; x=4 with 5 shares only the last,
    // and x=5 with 5 only the first.
    for (const Case c : {Case{4, 6}, Case{5, 6}, Case{4, 5}, Case{5, 5}}) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " count=" << c.count);
        mode_packed();
        // Background of colour 15 everywhere around the row.
        fill_line({15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15});
        ASSERT_EQ(put_line(kWindowSegment, 0, 3, 0, 16, 0), 0);
        fill_ramp(1, c.count);
        ASSERT_EQ(put_line(kWindowSegment, c.x, 3, 0, c.count, 1), 0);
        std::vector<int> expected(16, 15);
        for (int i = 0; i < c.count; ++i) expected[static_cast<std::size_t>(c.x + i)] = 1 + i;
        EXPECT_EQ(row_at(0, 3, 16), expected);
    }
}

TEST_F(SurfaceTest, PackedOverlayAndTheS3NibbleOrder) {
    mode_packed();
    fill_line({9, 9, 9, 9});
    put_line(kWindowSegment, 0, 0, 0, 4, 0);
    surface.overlay_mode = 1;
    surface.transparent_color = 0;
    // The 0s are transparent and keep the 9s underneath. Each byte here holds one pixel to keep
    // and one to replace, so the two nibbles must be handled separately.
    fill_line({0, 3, 0, 4});
    put_line(kWindowSegment, 0, 0, 0, 4, 1);
    EXPECT_EQ(row_at(0, 0, 4), (std::vector<int>{9, 3, 9, 4}));

    // The S3 keeps the left pixel in the low nibble.
    surface.overlay_mode = 0;
    // Only the chipset index changes; the booted board is still the VESA one. The check therefore
    // reads the window bytes themselves, with row 1 starting at offset 320: pixels 1, 2 give 0x21.
    mode_selection.chipset_index = S3;
    fill_line({1, 2, 3, 4});
    put_line(kWindowSegment, 0, 1, 0, 4, 0);
    EXPECT_EQ(pc::read8(kWindowSegment, 320), 0x21);
    EXPECT_EQ(pc::read8(kWindowSegment, 321), 0x43);
    fill_line({5});
    // Column 1 is the high nibble in this order, so 0x21 becomes 0x51.
    put_line(kWindowSegment, 1, 1, 0, 1, 0);  // odd x: the left pixel (1) stays
    EXPECT_EQ(pc::read8(kWindowSegment, 320), 0x51);
}

TEST_F(SurfaceTest, PictureBufferRowsArePagedBy64KAndBoundedByTheVisibleArea) {
    mode_256();
    // Rows in the picture buffer are visible_width bytes apart, not bytes_per_line, which is why
    // row 131 starts at 131 * 500 = 65500.
    screen_mode.visible_width = 500;
    screen_mode.visible_height = 200;
    uint16_t segment = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(0x2000, segment, largest), 0);  // 128 KB
    surface.buffered = 1;
    fill_ramp(1, 40);
    // Row 131 starts at 65500: 36 bytes in the first page, 4 in the next.
    ASSERT_EQ(put_line(segment, 0, 131, 1, 40, 1), 0);
    // The bytes are read by linear address because the last four lie past 65535, out of reach of a
    // 16-bit offset in this segment.
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(pc::read8(pc::linear(segment, 0) + 65500 + i), 1 + i) << i;
    }
    // Beyond the picture's rows and columns nothing is written.
    EXPECT_EQ(put_line(segment, 0, 200, 1, 40, 1), -1);
    fill_ramp(1, 40);
    // Columns 480 to 499 take 20 of the 40 pixels. Byte 499 holds the last of them, and byte 500
    // already belongs to row 1, so it must stay 0.
    EXPECT_EQ(put_line(segment, 480, 0, 1, 40, 1), 0);
    EXPECT_EQ(pc::read8(pc::linear(segment, 0) + 499), 20);
    EXPECT_EQ(pc::read8(pc::linear(segment, 0) + 500), 0);
    // Nothing reached the screen.
    EXPECT_EQ(row_at(0, 131, 40), std::vector<int>(40, 0));
}

TEST_F(SurfaceTest, ClearDisplayZeroesEveryBank) {
    mode_256();
    fill_ramp(1, 40);
    put_line(kWindowSegment, 0, 0, 0, 40, 0);
    // 400 * 640 = 256000. With the other row in bank 0, clearing only the bank in use would leave
    // one of the two visible.
    put_line(kWindowSegment, 0, 400, 0, 40, 0);  // bank 3
    clear_display(640, 480, kWindowSegment);
    EXPECT_EQ(row_at(0, 0, 40), std::vector<int>(40, 0));
    EXPECT_EQ(row_at(0, 400, 40), std::vector<int>(40, 0));
}

TEST_F(SurfaceTest, SavedAreasComeBackInEveryLayout) {
    for (int layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        if (layout == 0) mode_256();
        if (layout == 1) mode_planar();
        if (layout == 2) mode_packed();
        for (uint16_t y = 100; y < 110; ++y) {
            // Each row starts one colour later than the row above, so a block restored at the
            // wrong height would not match.
            fill_ramp(y, 64);
            put_line(kWindowSegment, 0, y, 0, 64, 0);
        }
        const auto before = row_at(0, 105, 64);
        uint16_t segment = 0, largest = 0;
        ASSERT_EQ(pc::dos::allocate(0x100, segment, largest), 0);
        // Corners are inclusive: columns 8 to 47 and rows 100 to 109. That is 400 pixels, well
        // within the 4096 bytes allocated, and in the planar mode exactly five whole bytes a row.
        save_area(segment, 0, 8, 100, 47, 109);
        for (uint16_t y = 100; y < 110; ++y) {
            surface.line_buffer.fill(0);
            put_line(kWindowSegment, 0, y, 0, 64, 0);
        }
        restore_area(segment, 0, 8, 100, 47, 109);
        auto after = row_at(0, 105, 64);
        for (std::size_t i = 8; i < 48; ++i) EXPECT_EQ(after[i], before[i]) << i;
        // Columns 4 and 50 held colours before the save and were blanked afterwards, so a 0 here
        // shows that the restore kept to its rectangle.
        EXPECT_EQ(after[4], 0);
        EXPECT_EQ(after[50], 0);
        pc::dos::release(segment);
    }
}

TEST_F(SurfaceTest, BlitsShowThePictureBuffer) {
    uint16_t segment = 0;
    // Builds a picture of 32 by 4 pixels, one byte each, with colours 0 to 15 twice in each row.
    // It runs again after each mode method because that boots the machine afresh, and it stores
    // the new segment through the reference.
    auto picture_in_memory = [&segment] {
        uint16_t largest = 0;
        ASSERT_EQ(pc::dos::allocate(0x100, segment, largest), 0);
        for (uint32_t i = 0; i < 32 * 4; ++i) {
            pc::write8(pc::linear(segment, 0) + i, static_cast<uint8_t>(i % 32 % 16));
        }
    };
    mode_planar();
    picture_in_memory();
    // The planar blit takes a width and a height, so 32 by 4 from row 50 ends at row 53, the one
    // checked. The linear blit below takes the inclusive right and bottom edges instead: 47 and 53
    // for the same picture.
    blit_from_memory_planar(segment, 0, 16, 50, 32, 4);
    EXPECT_EQ(row_at(16, 53, 32), [] {
        std::vector<int> v;
        for (int i = 0; i < 32; ++i) v.push_back(i % 16);
        return v;
    }());

    mode_packed();
    picture_in_memory();
    blit_from_memory_linear(segment, 0, 16, 50, 47, 53, 1);
    std::vector<int> expected;
    for (int i = 0; i < 32; ++i) expected.push_back(i % 16);
    EXPECT_EQ(row_at(16, 52, 32), expected);

    mode_256();
    picture_in_memory();
    // Rows 102..103 cross the first bank boundary in the middle.
    blit_from_memory_linear(segment, 0, 240, 102, 271, 103, 0);
    // Row 102 starts at offset 65520, so 16 pixels lie in bank 0 and 16 in bank 1. Row 103 is
    // wholly in bank 1 and shows that the bank stays right after the crossing.
    EXPECT_EQ(row_at(240, 102, 32), expected);
    EXPECT_EQ(row_at(240, 103, 32), expected);
}

TEST(ScreenModeRecord, SerialisesLittleEndianAtTheTabledOffsets) {
    ScreenMode mode;
    mode.screen_height = 0x01E0;
    mode.screen_width = 0x0280;
    mode.bank_count = 16;
    mode.left = -2;
    mode.line_limit = 1638;
    mode.reg_dx = 0xBEEF;
    std::array<uint8_t, kScreenModeBytes> bytes{};
    to_bytes(mode, bytes);
    EXPECT_EQ(bytes[0], 0xE0);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[18], 16);
    // The negative left edge is stored in two's complement: -2 is FFFE, low byte first.
    EXPECT_EQ(bytes[20], 0xFE);
    EXPECT_EQ(bytes[21], 0xFF);
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 1638);
    EXPECT_EQ(bytes[36], 0xEF);
    EXPECT_EQ(bytes[37], 0xBE);
    ScreenMode back;
    from_bytes(bytes, back);
    // Writing the reread record out again compares all its bytes at once, including fields not
    // checked one by one above.
    std::array<uint8_t, kScreenModeBytes> again{};
    to_bytes(back, again);
    EXPECT_EQ(again, bytes);
    // The sign must survive the trip; read as unsigned, FFFE would come back as 65534.
    EXPECT_EQ(back.left, -2);
}

}  // namespace
}  // namespace kavo::test
