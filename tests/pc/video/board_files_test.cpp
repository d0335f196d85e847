// config/boards/NAME.cfg: every board has one, its chip set and memory
// match the board, and every mode line sets a mode of exactly that size and
// layout on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/far_call.h"
#include "pc/video/ai8514.h"
#include "pc/video/board.h"
#include "pc/video/chipset.h"
#include "tests/pc/video/board_file.h"
#include "video_fixture.h"

namespace pc::test {
namespace {

// The chip-set name a board's file gives the viewer.
std::string_view expected_chipset(const BoardProfile& b) {
    // This test comes before the switch because a VESA BIOS decides the name only on a generic
    // chip; a board with both a VESA BIOS and a known chip goes by the chip.
    if (b.vesa_version && b.chip == ChipKind::Generic) return "VESA";
    switch (b.chip) {
        case ChipKind::Everex: return "EVBIOS";  // its BIOS bank routine
        case ChipKind::Hgs: return "GENERIC";    // the viewer drives the station's VGA side
        default: return chipset_for(b.chip).name;
    }
}

Layout expected_layout(const std::vector<long>& n) {
    // Reads up to index 12, so the caller must have checked the length of the line first. Kind 0
    // is split by its planes, and a kind above 4 with no colours is text.
    const long kind = n[0], colors = n[8], planes = n[12];
    switch (kind) {
        case 0: return planes == 4 ? Layout::Planar4 : Layout::Packed4;
        case 1: return Layout::Bits8;
        case 2: return Layout::Bits15;
        case 3: return Layout::Bits16;
        case 4: return Layout::Bits24;
        default: return colors ? Layout::Bits32 : Layout::Text;
    }
}

bool open_adapter(uint8_t mode) {
    Regs r;
    r.ax = 0x0105;
    if (!software_interrupt(0x7F, r)) return false;
    constexpr uint16_t kSeg = 0x2000;
    write8(linear(kSeg, 3), mode);
    Regs call;
    call.es = kSeg;
    // The table is at CX:DX, and entry 8 lies 32 bytes into it. The status byte is looked at only
    // if the far call found a routine.
    return far_call(read_far(linear(r.cx, static_cast<uint16_t>(r.dx + 4 * 0x08))), call) &&
           read8(linear(kSeg, 4)) == 0;
}

class BoardFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(BoardFiles, MatchTheirBoards) {
    const std::string name = GetParam();
    ASSERT_TRUE(std::filesystem::exists(board_file_path(name))) << board_file_path(name);
    const BoardFile f = read_board_file(name);
    EXPECT_TRUE(f.crlf) << "lines end in CR LF";
    // Four heading lines and at least one mode line; the fixed indices below depend on this.
    ASSERT_GE(f.lines.size(), 5u);
    boot_board(name);
    const BoardProfile& b = board();
    EXPECT_LE(f.lines[0].size(), 49u);
    EXPECT_EQ(f.lines[1], expected_chipset(b));
    // Memory is given in 64 KB banks, so a board with 1024 KB must say 16.
    EXPECT_EQ(line_numbers(f.lines[2]).at(0), static_cast<long>(b.memory_kb / 64));
    int lists[3] = {};
    for (size_t i = 4; i < f.lines.size(); ++i) {
        const std::vector<long> n = line_numbers(f.lines[i]);
        ASSERT_GE(n.size(), 14u) << f.lines[i];
        ASSERT_LE(n.size(), 16u) << f.lines[i];
        // Counts the line in its list: kind 1 in the first, kind 0 in the second, all other kinds
        // in the third.
        ++lists[n[0] == 0 ? 1 : n[0] == 1 ? 0 : 2];
        const auto ax = static_cast<uint16_t>(n[2]), bx = static_cast<uint16_t>(n[3]);
        const long width = n[6], height = n[7], bytes_per_line = n[9];
        EXPECT_EQ(64 % n[11], 0) << f.lines[i] << ": granularity divides 64";
        // Here 8514 is a decimal marker and not a value for AX. Such a line opens the adapter with
        // bx as its mode, so the BIOS checks below are skipped.
        if (ax == 8514) {
            ASSERT_TRUE(b.adapter_8514);
            EXPECT_TRUE(open_adapter(static_cast<uint8_t>(bx))) << f.lines[i];
            EXPECT_EQ(scan().width, width);
            EXPECT_EQ(scan().height, height);
            EXPECT_EQ(n[10], height) << "adapter entries give their lines";
            continue;
        }
        call10(ax, bx);
        if (ax == 0x4F02) {
            EXPECT_EQ(call10(0x4F03).bx, bx) << f.lines[i];
        }
        // The result of the mode set needs no check of its own: if the BIOS ignored the call, the
        // board is still in text mode 3 and the comparisons fail.
        const ModeSpec& m = current_mode();
        EXPECT_EQ(m.width, width) << f.lines[i];
        EXPECT_EQ(m.height, height) << f.lines[i];
        EXPECT_EQ(m.pitch, bytes_per_line) << f.lines[i];
        EXPECT_EQ(m.layout, expected_layout(n)) << f.lines[i];
        if (m.layout == Layout::Bits24 || m.layout == Layout::Bits32) {
            // 123: blue first in memory (red at bit 16); 321: red first.
            EXPECT_EQ(n[8], m.red_pos == 16 ? 123 : 321) << f.lines[i] << ": component order";
        }
        // Both sides are truth values that must agree: four planes at 640x480 make 307200 pixels
        // and need a 1 here, while 800x600 with 480000 pixels must not have one.
        EXPECT_EQ(n[13] == 1, width * height <= 640 * 480 && n[12] == 4) << f.lines[i] << ": one bank for the VGA modes";
        // Returning to text mode keeps a line whose mode set is ignored from passing on the mode
        // of the line before it.
        call10(0x0003);
    }
    for (int count : lists) EXPECT_LE(count, 10) << "ten entries a list";
}

std::vector<std::string> board_names() {
    // The names come from the profiles themselves, so a new board is tested without a change here
    // and fails until it has a file.
    std::vector<std::string> names;
    for (const BoardProfile* b : board_profiles()) names.emplace_back(b->name);
    return names;
}

// The board name becomes part of the test name, so it must be unique and made of characters that
// GoogleTest accepts there.
std::string file_name(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

INSTANTIATE_TEST_SUITE_P(Every, BoardFiles, ::testing::ValuesIn(board_names()), file_name);

}  // namespace
}  // namespace pc::test
