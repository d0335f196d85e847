// The VESA rebuild of the mode lists at start-up.
#include "viewer/display/vesa_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "tests/pc/video/odd_vesa.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo::test {
namespace {

// Runs vesa_build_lists on a booted board and compares the lists it leaves in mode_structures()
// with the mode numbers expected. The first test uses the default board; the later ones either
// switch the rebuild off, boot a board without VESA, or describe an unusual BIOS in an OddVesa.
// Such a description must be handed to use_odd_vesa before boot("oddvesa"), and the build comes
// last. numbers() reduces a list to plain mode numbers so that a whole list can be compared at
// once.
class VesaLists : public BoardTest {
protected:
    static std::string chipset_name() { return std::string(text_of(std::span<const char>(mode_structures().chipset_name))); }

    // An entry with width 0 is empty and is skipped. A mode set through VESA function 0x4F02 has
    // its number in BX, while a plain BIOS mode has it in AX, so 0x101 and 0x13 can stand side by
    // side in the result.
    static std::vector<uint16_t> numbers(const ModeList& list) {
        std::vector<uint16_t> out;
        for (const ModeEntry& e : list)
            if (e.width) out.push_back(e.reg_ax == 0x4F02 ? e.reg_bx : e.reg_ax);
        return out;
    }
};

pc::test::OddMode mode(uint16_t number, uint16_t w, uint16_t h, uint8_t bits = 8) {
    pc::test::OddMode m;
    m.number = number;
    m.width = w;
    m.height = h;
    m.bits = bits;
    m.model = bits == 4 ? 3 : bits <= 8 ? 4 : 6;
    m.planes = bits == 4 ? 4 : 1;
    // Four-bit modes are planar, with eight pixels to a byte in each plane: 800 wide gives 100.
    // Other depths round up to whole bytes per pixel: 640 wide at 12 bits gives 640 * 2 = 1280.
    m.bytes_per_line = static_cast<uint16_t>(bits == 4 ? w / 8 : w * ((bits + 7) / 8));
    return m;
}

TEST_F(VesaLists, TheDefaultBoardGetsItsVesaModes) {
    ASSERT_EQ(vesa_build_lists(), 0);
    const ModeStructures& m = mode_structures();
    EXPECT_EQ(chipset_name(), "VESA");
    EXPECT_EQ(std::string(text_of(std::span<const char>(m.board_name))), "VESA");
    EXPECT_EQ(m.board_banks, 16);
    // The BIOS mode 0x13 (320x200) is sorted in with the VESA modes, smallest first.
    EXPECT_EQ(numbers(m.list_256), (std::vector<uint16_t>{0x13, 0x100, 0x101, 0x103, 0x105}));
    EXPECT_EQ(numbers(m.list_16), (std::vector<uint16_t>{0x10, 0x12}));
    // Hi-colour: kind descending, then size.
    EXPECT_EQ(numbers(m.list_hi),
              (std::vector<uint16_t>{0x10F, 0x112, 0x10E, 0x111, 0x114, 0x10D, 0x110, 0x113}));
    const ModeEntry& e = m.list_256[2];  // 640x480
    EXPECT_EQ(e.width, 640);
    EXPECT_EQ(e.bytes_per_line, 640);
    EXPECT_EQ(e.granularity_kb, 64);
    EXPECT_EQ(e.window_a, 7);
    EXPECT_EQ(e.window_b, 0);
    EXPECT_EQ(e.vesa_extended, 1);
    EXPECT_EQ(m.list_hi[0].colors, 123);  // 24 bits, red above blue
    EXPECT_EQ(m.list_256[0].lines, 200);
}

TEST_F(VesaLists, SlashVKeepsTheConfiguredLists) {
    settings.ignore_vesa = 1;
    const ModeStructures before = mode_structures();
    ASSERT_EQ(vesa_build_lists(), 0);
    // Comparing the whole block also catches a changed name or bank count, not just changed lists.
    EXPECT_EQ(std::memcmp(&before, &mode_structures(), kModeStructuresSize), 0);
}

TEST_F(VesaLists, WithoutAVesaBiosNothingChanges) {
    boot("et4000");
    const ModeStructures before = mode_structures();
    // A board without VESA is not an error: the result is 0, as after a rebuild.
    ASSERT_EQ(vesa_build_lists(), 0);
    EXPECT_EQ(std::memcmp(&before, &mode_structures(), kModeStructuresSize), 0);
}

TEST_F(VesaLists, TwelveDistinct256ColourModesGiveTheFirstTenAfterSorting) {
    pc::test::OddVesa v;
    for (uint16_t i = 0; i < 12; ++i) {
        const auto number = static_cast<uint16_t>(0x211 - i);  // listed largest first
        v.list.push_back(number);
        // Widths run from 1024 (0x211) down to 320 (0x206), so a list cut to ten before sorting
        // would keep the wrong modes.
        v.modes.push_back(mode(number, static_cast<uint16_t>(320 + 64 * (11 - i)), 240));
    }
    pc::test::use_odd_vesa(v);
    boot("oddvesa");
    ASSERT_EQ(vesa_build_lists(), 0);
    const ModeList& l = mode_structures().list_256;
    EXPECT_EQ(l[0].reg_ax, 0x13) << "no 320x200: the BIOS mode comes first";
    // Nine places are left after 0x13: widths 320 to 832, numbers 0x206 to 0x20E. The three widest
    // modes drop out.
    for (size_t i = 1; i < 10; ++i) {
        EXPECT_EQ(l[i].width, 320 + 64 * (i - 1));
        EXPECT_EQ(l[i].reg_bx, 0x206 + (i - 1));
    }
}

TEST_F(VesaLists, DuplicatesOddModesAndTheSkippedNumbersStayOut) {
    pc::test::OddVesa v;
    pc::test::OddMode no_info = mode(0x101, 1, 1);
    // Without extended information the 1x1 size must not count. If it did, 0x101 would sort ahead
    // of 0x134 and 0x201 would no longer be its duplicate.
    no_info.extended = false;
    pc::test::OddMode high_no_info = mode(0x120, 1, 1);
    high_no_info.extended = false;
    pc::test::OddMode twelve = mode(0x130, 640, 480, 12);
    twelve.model = 6;
    pc::test::OddMode text = mode(0x131, 800, 600);
    text.model = 0;
    pc::test::OddMode unsupported = mode(0x132, 1024, 768);
    unsupported.supported = false;
    // Besides the odd modes, 0x133 repeats the size of BIOS mode 0x10 and stays out, while 0x134
    // is a 320x200 mode and leaves no 0x13 in the 256-colour list.
    v.list = {0x6A, 0x101, 0x201, 0x120, 0x130, 0x131, 0x132, 0x133, 0x134, 0x102};
    v.modes = {mode(0x6A, 800, 600, 4), no_info, mode(0x201, 640, 480), high_no_info, twelve, text, unsupported,
               mode(0x133, 640, 350, 4), mode(0x134, 320, 200), mode(0x102, 800, 600, 4)};
    pc::test::use_odd_vesa(v);
    boot("oddvesa");
    ASSERT_EQ(vesa_build_lists(), 0);
    const ModeStructures& m = mode_structures();
    // 0x101 (no information: 640x480 by its number) comes first; 0x201 is the same mode.
    EXPECT_EQ(numbers(m.list_256), (std::vector<uint16_t>{0x134, 0x101}));
    // An entry made from the number alone is marked as not extended and gets window attributes of
    // 1, where the default board's own information gave 7.
    EXPECT_EQ(m.list_256[1].vesa_extended, 0);
    EXPECT_EQ(m.list_256[1].window_a, 1);
    EXPECT_EQ(numbers(m.list_16), (std::vector<uint16_t>{0x10, 0x12, 0x102}));
    EXPECT_EQ(m.list_16[2].planes, 4);
    EXPECT_EQ(numbers(m.list_hi), std::vector<uint16_t>{});
}

TEST_F(VesaLists, AListWithoutEndStopsAfter256NumbersAndAFullListDropsTheRest) {
    pc::test::OddVesa v;
    for (uint16_t i = 0; i < 12; ++i) {
        v.list.push_back(static_cast<uint16_t>(0x300 + i));
        v.modes.push_back(mode(static_cast<uint16_t>(0x300 + i), 640, static_cast<uint16_t>(200 + i), 4));
    }
    while (v.list.size() < 256) v.list.push_back(0x0400);  // unknown
    v.list.push_back(0x0101);                             // the 257th: never read
    v.modes.push_back(mode(0x101, 640, 480));
    // With no end mark, only the limit of 256 numbers can stop the reading. Mode 0x101 lies just
    // behind it and would show up in list_256 if it were read.
    v.end_mark = false;
    pc::test::use_odd_vesa(v);
    boot("oddvesa");
    ASSERT_EQ(vesa_build_lists(), 0);
    const ModeStructures& m = mode_structures();
    EXPECT_EQ(numbers(m.list_256), std::vector<uint16_t>{0x13});
    const std::vector<uint16_t> sixteen = numbers(m.list_16);
    ASSERT_EQ(sixteen.size(), 10u);
    EXPECT_EQ(sixteen[1], 0x12) << "the BIOS mode takes the first free entry";
    // This mode is 640x200 yet follows the 640x480 mode 0x12, so the 16-colour list keeps the
    // order of arrival and is not sorted by size.
    EXPECT_EQ(sixteen[2], 0x300);
    EXPECT_EQ(sixteen.back(), 0x307) << "the last four do not fit";
}

TEST_F(VesaLists, ABlockWithoutSignatureEndsTheProgram) {
    pc::test::OddVesa v;
    v.signature = "VBE2";
    pc::test::use_odd_vesa(v);
    boot("oddvesa");
    testing::internal::CaptureStdout();
    // Starts at 0, so a build that returns normally fails the check for 255.
    int code = 0;
    try {
        vesa_build_lists();
    } catch (const pc::ProgramExit& e) {
        code = e.code;
    }
    // Console output has to be flushed before the capture is read, or the message could still be
    // waiting in a buffer.
    pc::console_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a VESA board\n");
    EXPECT_EQ(code, 255);
}

}  // namespace
}  // namespace kavo::test
