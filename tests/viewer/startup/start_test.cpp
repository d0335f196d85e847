// The start-up sequence from the DOS command line to the picture and back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "pc/services/keyboard.h"
#include "tests/viewer/startup/machine_fixture.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/start.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::test {
namespace {

// A 1x1 GIF whose one pixel is colour 1 (white).
const std::string kWhiteDot = std::string(
    "GIF87a\x01\x00\x01\x00\x80\x00\x00"
    "\x00\x00\x00\xFF\xFF\xFF"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
    "\x02\x02\x4C\x01\x00;",
    35);

// run() plays one command line through start() in the same process and keeps the exit code and the
// console text, while text_row() reads what the program left on the text screen. The tests need
// both, as some messages go to the console and others to the screen.
class StartTest : public MachineTest {
protected:
    struct Run {
        int code = 0;
        std::string printed;
    };

    // The arguments come by value because argv points into the strings' own characters. The
    // program name goes in before the first pointer is taken, as a later insert could move the
    // strings.
    static Run run(std::vector<std::string> args) {
        args.insert(args.begin(), "Z:\\KAVO.EXE");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        Run result;
        testing::internal::CaptureStdout();
        // The program may end by returning or by throwing ProgramExit. Catching it here gives both
        // the same result and still ends the capture below.
        try {
            result.code = start(static_cast<int>(argv.size()), argv.data());
        } catch (const pc::ProgramExit& exit) {
            result.code = exit.code;
        }
        // The console must be flushed while the capture is still on, or buffered text would be
        // missing from printed.
        pc::console_flush();
        result.printed = testing::internal::GetCapturedStdout();
        return result;
    }

    static std::string text_row(int row, int from, int length) {
        std::string s;
        for (int col = from; col < from + length; ++col) s += static_cast<char>(pc::text_cell(row, col).ch);
        return s;
    }
};

// Takes a picture of the screen whenever the program waits for a key, then
// presses Enter.
class SnapshotHost : public pc::Host {
public:
    // The screen is read before Enter is typed, so the frame shows what the user saw while the
    // program waited. With several waits the last frame stays, which is why the test also checks
    // the count.
    void idle(pc::Idle) override {
        pc::scanout(frame);
        ++waits;
        pc::type_key(13, 0x1C);
    }
    // Each query moves the clock on by 10 ms, so code that waits for time to pass ends without
    // real delay.
    uint64_t now_ms() override { return clock_ += 10; }
    pc::Frame frame;
    int waits = 0;

private:
    uint64_t clock_ = 0;
};

TEST_F(StartTest, SingleFileIsShownUntilAKeyAndTheScreenGoesBackToText) {
    write_file("CATS.GIF", kWhiteDot);
    SnapshotHost host;
    pc::set_host(&host);
    const Run r = run({"cats", "/b", "/z"});
    // The host lives on this test's stack and must be taken out before it goes.
    pc::set_host(nullptr);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(text_of(std::span<const char>(settings.file_spec)), "CATS.GIF");
    EXPECT_EQ(pc::bell_count(), 1);
    EXPECT_TRUE(pc::text_mode_active());
    // While the program waited, the dot was in the middle of 320x200.
    ASSERT_EQ(host.waits, 1);
    ASSERT_EQ(host.frame.width, 320);
    ASSERT_EQ(host.frame.height, 200);
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (host.frame.rgb[static_cast<std::size_t>(y * 320 + x)] != 0) lit.emplace_back(x, y);
        }
    }
    // Centring rounds down: (320 - 1) / 2 = 159 and (200 - 1) / 2 = 99. The exact list also proves
    // that no other pixel is lit.
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{159, 99}}));
}

TEST_F(StartTest, ReturnToCallerLeavesThePictureAndTheRecord) {
    write_file("CATS.GIF", kWhiteDot);
    const Run r = run({"/r", "cats"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.printed, "");
    EXPECT_FALSE(pc::text_mode_active());  // the picture stays on the screen
    EXPECT_TRUE(std::filesystem::exists(root() / "PICDATA"));
}

TEST_F(StartTest, AMissingRecordIsSaidOnTheConsole) {
    for (std::vector<std::string> args : {std::vector<std::string>{"/c"}, {"/l", "cats"}, {"/s", "shot.pcx"}}) {
        SCOPED_TRACE(args[0]);
        // The runs share global state, so each one starts from fresh records.
        reset_records();
        const Run r = run(args);
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.printed, "Can't open picdata\n");
        EXPECT_TRUE(pc::text_mode_active());
    }
}

TEST_F(StartTest, ShowErrorsEndWith255AndTheirMessage) {
    write_file("BAD.GIF", "GIF87a");  // cut short
    const Run r = run({"bad.gif"});
    EXPECT_EQ(r.code, 255);
    EXPECT_TRUE(pc::text_mode_active());
    // This message is read from the text screen; the 14 characters stop just before the file name.
    EXPECT_EQ(text_row(22, 0, 14), "File error in ");
}

TEST_F(StartTest, TheSlideShowEntryReadsTheSlideFile) {
    const Run r = run({"/@SHOW"});  // no SHOW.SLD in the directory
    EXPECT_EQ(r.code, 255);
    // The extension is added in lower case to the name as typed.
    EXPECT_EQ(r.printed, "Can't open SHOW.sld\n");
}

TEST_F(StartTest, NoArgumentOpensTheMenuOnTheCurrentDirectory) {
    write_file("CATS.GIF", kWhiteDot);
    write_file("DOGS.GIF", kWhiteDot);
    // When the menu waits for a key, its first list row is read and Escape
    // leaves it.
    struct MenuHost : pc::Host {
        void idle(pc::Idle) override {
            // The text is appended, so a second wait would make it 16 characters long and fail the
            // comparison with the 8 of CATS.GIF.
            for (int col = 0; col < 8; ++col) first_entry += static_cast<char>(pc::text_cell(2, col).ch);
            pc::type_key(27, 0x01);
        }
        uint64_t now_ms() override { return clock += 10; }
        std::string first_entry;
        uint64_t clock = 0;
    } host;
    pc::set_host(&host);
    const Run r = run({});
    pc::set_host(nullptr);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(host.first_entry, "CATS.GIF");
    EXPECT_EQ(text_of(std::span<const char>(settings.work_dir)), "C:\\");
    EXPECT_EQ(drive_table[2], 1);  // built for the menu
    EXPECT_TRUE(pc::text_mode_active());
}

class AdapterCheckTest : public MachineTest {};

TEST_F(AdapterCheckTest, FindsTheAdapterAndTheChipSet) {
    struct Case {
        const char* board;
        int16_t check;
        int16_t vga;
        int16_t chipset;  // the built-in block's, or VESA after the rebuild
        uint8_t banks;
        int16_t hicolor;
    };
    // With check 0 the EGA board still counts as a VGA: the setting skips the detection. TS4000
    // with 16 banks is just the built-in block, so plain VGA and EGA boards show it too.
    for (const Case c : {Case{"et4000", 1, 1, TS4000, 16, 0}, Case{"vga", 1, 1, TS4000, 16, 0},
                         Case{"ega", 1, 0, TS4000, 16, 0}, Case{"ega", 0, 1, TS4000, 16, 0},
                         Case{"default", 1, 1, VESA, 16, 1}, Case{"vesa", 1, 1, VESA, 64, 1}}) {
        SCOPED_TRACE(testing::Message() << c.board << " check=" << c.check);
        boot(c.board);
        reset_records();
        // A VESA board rebuilds the mode block. Putting the built-in one back keeps a case from
        // seeing the block of the case before.
        restore_mode_block();
        settings.check_adapter = c.check;
        check_display();
        EXPECT_EQ(settings.vga_present, c.vga);
        EXPECT_EQ(mode_selection.chipset_index, c.chipset);
        EXPECT_EQ(screen_mode.bank_count, c.banks);
        EXPECT_EQ(mode_selection.hicolor_available, c.hicolor);
    }
}

TEST_F(AdapterCheckTest, DriveTableStopsAtTheFirstMissingDrive) {
    ASSERT_TRUE(pc::dos::mount('D', root()));
    // Drive E is left out on purpose. F is mounted, yet its entry 5 stays 0 because the scan ends
    // at E, entry 4.
    ASSERT_TRUE(pc::dos::mount('F', root()));
    build_drive_table();
    EXPECT_EQ(drive_table[0], 1);
    EXPECT_EQ(drive_table[1], 1);
    EXPECT_EQ(drive_table[2], 1);
    EXPECT_EQ(drive_table[3], 1);
    EXPECT_EQ(drive_table[4], 0);
    EXPECT_EQ(drive_table[5], 0);
}

}  // namespace
}  // namespace kavo::test
