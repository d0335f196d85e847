// The chip-set drivers on the boards they were written for: each board's
// configuration file in the mode block, its largest 256-colour mode (and its
// banked 16-colour mode) filled through put_line, scanned out exactly
// through the board's own bank decoding and read back through its read bank; the bank values the drivers write;
// panning past 256 KB on the boards with high start-address bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/video/board.h"
#include "tests/pc/video/board_file.h"
#include "tests/viewer/common/board_config.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/display/chipset.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/screen_read.h"

namespace kavo::test {
namespace {

void configure(const std::string& board) { configure_mode_block(pc::test::read_board_file(board)); }

const ModeEntry* largest(const ModeList& list) {
    const ModeEntry* best = nullptr;
    for (const ModeEntry& e : list)
        if (e.width && e.reg_ax != 8514 && (!best || e.height * e.bytes_per_line > best->height * best->bytes_per_line))
            best = &e;
    return best;
}

uint8_t pattern(int x, int y, bool colors256) {
    const auto v = static_cast<uint8_t>((x * 7 + y * 13) ^ (y >> 3) ^ (x >> 5));
    return colors256 ? v : static_cast<uint8_t>(v & 0x0F);
}

class ChipBoards : public BoardTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The board booted with its file in the mode block and the start-up
    // checks done.
    void start(const std::string& board) {
        boot(board);
        configure(board);
        settings.check_adapter = 1;
        settings.ignore_vesa = 1;  // the board file, not a VESA rebuild
        check_display();
        scan_mode_lists();
    }

    // Sets the mode of `e` for a picture of `rows` rows and draws the
    // pattern into all of them through put_line.
    void show(const ModeEntry& e, uint16_t rows) {
        settings.color256 = e.kind == 1 ? 1 : 0;
        picture(e.width, rows);
        load_mode(e);
        ASSERT_EQ(set_video_mode(e.reg_ax, e.reg_bx, e.reg_cx, e.reg_dx), 0);
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(&t - surface.translate_table.data());
        const bool colors256 = settings.color256 != 0;
        for (uint16_t y = 0; y < rows; ++y) {
            for (int x = 0; x < e.width; ++x) surface.line_buffer[static_cast<size_t>(x)] = pattern(x, y, colors256);
            ASSERT_EQ(put_line(kWindowSegment, 0, y, 0, e.width, 0), 0) << "row " << y;
        }
    }

    // Pixels of the scanned screen's first `rows` rows that do not show the
    // pattern from picture row `first` on, through the adapter's palette.
    static size_t wrong_pixels(int rows, int first) {
        const bool colors256 = settings.color256 != 0;
        std::array<uint32_t, 256> colour{};
        for (int i = 0; i < 256; ++i) {
            const uint8_t d = colors256 ? static_cast<uint8_t>(i) : palette_register(static_cast<uint8_t>(i & 15));
            const auto c = dac(d);
            colour[static_cast<size_t>(i)] = (uint32_t{pc::dac_to_8bit(c[0])} << 16) |
                                             (uint32_t{pc::dac_to_8bit(c[1])} << 8) | pc::dac_to_8bit(c[2]);
        }
        pc::Frame f;
        pc::scanout(f);
        size_t wrong = 0;
        for (int y = 0; y < std::min(rows, f.height); ++y)
            for (int x = 0; x < f.width; ++x)
                if (f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] !=
                    colour[pattern(x, y + first, colors256)])
                    ++wrong;
        return wrong;
    }

    // Pixels of the first `rows` rows that the viewer's screen read-back
    // (through the chip's read bank) finds other than the pattern.
    static size_t wrong_read_back(uint16_t width, uint16_t rows) {
        const bool colors256 = settings.color256 != 0;
        const bool planar = !colors256 && surface.packed16 == 0;
        std::vector<uint8_t> row(width);
        size_t wrong = 0;
        for (uint16_t y = 0; y < rows; ++y) {
            if (planar) read_planar_pixels(y, 0, ALONG_ROW, width, row, 4);
            else read_screen_pixels(y, 0, ALONG_ROW, width, row);
            for (int x = 0; x < width; ++x)
                if (row[static_cast<size_t>(x)] != pattern(x, y, colors256)) ++wrong;
        }
        return wrong;
    }

    // Shows a picture of `rows` rows in the mode of `e`, compares the
    // scanned screen with the picture and reads it back.
    void expect_shown_exactly(const ModeEntry& e, uint16_t rows) {
        show(e, rows);
        EXPECT_EQ(wrong_pixels(rows, 0), 0u) << "scanned out";
        EXPECT_EQ(wrong_read_back(e.width, rows), 0u) << "read back";
    }
    void expect_scanned_exactly(const ModeEntry& e) { expect_shown_exactly(e, e.height); }
};

TEST_P(ChipBoards, LargestModesScanOutExactly) {
    start(GetParam());
    const ModeStructures& m = mode_structures();
    if (const ModeEntry* e = largest(m.list_256)) {
        SCOPED_TRACE(testing::Message() << e->width << "x" << e->height << "x256");
        expect_scanned_exactly(*e);
    }
    const ModeEntry* e16 = largest(m.list_16);
    if (e16 && uint32_t{e16->height} * e16->bytes_per_line > 0x10000) {
        SCOPED_TRACE(testing::Message() << e16->width << "x" << e16->height << "x16");
        expect_scanned_exactly(*e16);
    }
}

std::string board_name(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

// The chip sets whose boards are another's: EVEREX drives the Everex
// board's bank bits 0 and 1 itself (its first 256 KB), TS4000HI is driven
// as the ET-4000.
TEST_F(ChipBoards, ChipSetsOnAnotherChipsBoard) {
    struct Case {
        const char* board;
        int16_t chipset;
        uint32_t reach;
    };
    for (const Case& c : {Case{"everex", EVEREX, 0x40000}, Case{"et4000", TS4000HI, 0x100000}}) {
        SCOPED_TRACE(c.board);
        start(c.board);
        mode_selection.chipset_index = c.chipset;
        const ModeEntry& e = *largest(mode_structures().list_256);
        const auto rows = static_cast<uint16_t>(std::min<uint32_t>(e.height, c.reach / e.bytes_per_line));
        expect_shown_exactly(e, rows);
    }
}

// A bank change leaves the VGA's index registers where they were: the
// planar writer goes on writing bit masks through the data port.
TEST_P(ChipBoards, BankChangesKeepTheIndexRegisters) {
    start(GetParam());
    const ModeEntry* e = largest(mode_structures().list_256);
    if (!e) GTEST_SKIP() << "no 256-colour modes";
    show(*e, 1);
    pc::out8(0x3C4, 0x02);
    pc::out8(0x3CE, 0x08);
    pc::out8(0x3D4, 0x0C);
    program_bank(1);
    EXPECT_EQ(pc::in8(0x3C4), 0x02);
    EXPECT_EQ(pc::in8(0x3CE), 0x08);
    EXPECT_EQ(pc::in8(0x3D4), 0x0C);
}

uint8_t ext_register(uint16_t port, uint8_t index) {
    pc::out8(port, index);
    return pc::in8(static_cast<uint16_t>(port + 1));
}

class BankValues : public ChipBoards {
protected:
    void set_up(const std::string& board, int16_t chipset, uint8_t factor, uint16_t ax = 0x13) {
        boot(board);
        mode_selection.chipset_index = chipset;
        screen_mode.granularity_factor = factor;
        screen_mode.reg_ax = ax;
        screen_mode.screen_width = 640;
        settings.color256 = 1;
    }
};

TEST_F(BankValues, AsTheDriversWriteThem) {
    set_up("paradise", PARADISE, 16);
    program_bank(5);
    EXPECT_EQ(ext_register(0x3CE, 0x09), 80);
    set_up("atiold", ATIOLD, 1, 0x55);  // read and write bank together
    program_bank(5);
    EXPECT_EQ(ext_register(0x1CE, 0xB2), 0xAA);
    set_up("chipstech", CHIPSTECH, 4);
    settings.color256 = 0;
    program_bank(3);
    EXPECT_EQ(ext_register(0x3D6, 0x10), 48) << "16 KB units, four planes";
    set_up("ncr", NCR, 1);
    program_bank(3);
    EXPECT_EQ(ext_register(0x3C4, 0x18), 0) << "locked until the fix-up after the mode set";
    after_mode_set(0x13);
    program_bank(3);
    EXPECT_EQ(ext_register(0x3C4, 0x18), 0x0C);
    EXPECT_EQ(ext_register(0x3C4, 0x19), 0x00);
    set_up("s3", S3, 1);
    after_mode_set(0x13);
    screen_mode.screen_width = 320;
    program_bank(3);
    EXPECT_EQ(ext_register(0x3D4, 0x35) & 0x0F, 0) << "no banking at 320 pixels";
    screen_mode.screen_width = 640;
    program_bank(3);
    EXPECT_EQ(ext_register(0x3D4, 0x35) & 0x0F, 3);
}

TEST_F(BankValues, VesaProgramsOnlyTheWindowsTheModeHas) {
    static pc::BoardProfile window_b = *pc::find_board("vesa");
    window_b.name = "vesa-window-b";
    window_b.window_a_attributes = 0;
    window_b.window_b_attributes = 7;
    pc::add_board_profile(window_b);
    set_up("vesa-window-b", VESA, 16);
    ASSERT_EQ(call10(0x4F02, 0x101).ax, 0x004F);
    chipset_state.window_a = 0;
    chipset_state.window_b = 1;
    program_bank(3);
    EXPECT_EQ(call10(0x4F05, 0x0101).dx, 48);
    EXPECT_EQ(call10(0x4F05, 0x0100).ax, 0x014F) << "no window A";
}

// Panning: the display start shows the picture from row `pan` on, also
// where the start lies past 256 KB and needs the chip's high bits.
class Panning : public ChipBoards {};

TEST_P(Panning, PastTheFirst256KBytes) {
    start(GetParam());
    const ModeEntry& e = *largest(mode_structures().list_256);
    const auto rows = static_cast<uint16_t>(uint32_t{mode_structures().board_banks} * 65536 / e.bytes_per_line);
    show(e, rows);
    const auto pan = static_cast<uint16_t>(0x40000 / e.bytes_per_line + 3);
    ASSERT_LT(pan, rows);
    set_display_start(display_start_for(pan));
    EXPECT_EQ(wrong_pixels(std::min<int>(e.height, rows - pan), pan), 0u);
}

// The boards whose configured chip set writes the start's high bits (and
// the ATI and ET-3000, whose eight-byte units reach 512 KB without them).
INSTANTIATE_TEST_SUITE_P(HighBits, Panning,
                         ::testing::Values("et4000", "ts3000", "atiold", "atinew", "genoa", "zymos", "s3", "ncr",
                                           "primus"),
                         board_name);

std::vector<std::string> chip_boards() {
    std::vector<std::string> names;
    for (const pc::BoardProfile* b : pc::board_profiles())
        if (b->vga) names.emplace_back(b->name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Every, ChipBoards, ::testing::ValuesIn(chip_boards()), board_name);

}  // namespace
}  // namespace kavo::test
