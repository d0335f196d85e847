// The hand-off switches across separate runs of the program, as a calling
// program uses them: kavo /r PIC leaves the picture on the screen (kept by
// the host in the test's own state folder) and picdata; a later kavo /c,
// /l OTHER or /s SHOT.PCX goes on from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/viewer/common/program_run.h"

namespace kavo::test {
namespace {

class HandoffRun : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        make("-size 100x80 gradient:red-blue", "PIC.GIF");
    }
    bool screen_kept() const { return exists("state/kavo/screen.state"); }
};

TEST_F(HandoffRun, ContinueShowsTheFrameTheReturnLeft) {
    ASSERT_EQ(run("", "--snapshot first.png /r PIC"), 0);
    EXPECT_TRUE(exists("PICDATA"));
    EXPECT_TRUE(screen_kept());
    ASSERT_EQ(run("{snap second.png}{Esc}", "/c"), 0);
    const Snapshot first = snapshot("first.png");
    const Snapshot second = snapshot("second.png");
    ASSERT_EQ(first.width, 320);
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.height, first.height);
    EXPECT_EQ(second.rgb, first.rgb);
    EXPECT_FALSE(screen_kept());  // that run ended in text mode
}

TEST_F(HandoffRun, LoadDrawsAnotherPictureOverTheFirstWithoutAModeChange) {
    make("-size 40x30 xc:lime", "OTHER.GIF");
    ASSERT_EQ(run("", "--snapshot first.png /r /z PIC"), 0);
    ASSERT_EQ(run("{snap second.png}{Esc}", "/l /z OTHER"), 0);
    const Snapshot first = snapshot("first.png");
    const Snapshot second = snapshot("second.png");
    ASSERT_EQ(second.width, first.width);
    ASSERT_EQ(second.height, first.height);
    // OTHER lands in the middle of the 320x200 screen; every other pixel,
    // the first picture's among them, is as the first run left it.
    int changed = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = 0; x < first.width; ++x) {
            const bool inside = x >= 140 && x < 180 && y >= 85 && y < 115;
            if (inside) {
                EXPECT_EQ(second.at(x, y), 0x00FF00u) << x << "," << y;
            } else if (second.at(x, y) != first.at(x, y)) {
                ++changed;
            }
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST_F(HandoffRun, ARecordOfAnotherBoardIsAFileError) {
    ASSERT_EQ(run("", "/r PIC"), 0);
    std::string console;
    EXPECT_EQ(run("{Esc}", "--board et4000 /c", console), 255);
    EXPECT_EQ(console, "File error in picdata\n");
    EXPECT_FALSE(screen_kept());
}

TEST_F(HandoffRun, TheScreenIsNotKeptPastTextModeOrWhenDamaged) {
    ASSERT_EQ(run("", "/r PIC"), 0);
    ASSERT_EQ(run("{Esc}", "PIC"), 0);  // a run that ends in text mode
    EXPECT_FALSE(screen_kept());
    std::string console;
    EXPECT_EQ(run("{Esc}", "/c", console), 255);
    EXPECT_EQ(console, "File error in picdata\n");

    ASSERT_EQ(run("", "/r PIC"), 0);
    std::string state = read("state/kavo/screen.state");
    state.resize(state.size() / 2);
    write_file("state/kavo/screen.state", state);
    EXPECT_EQ(run("{Esc}", "/c", console), 255);
    EXPECT_EQ(console, "File error in picdata\n");
}

TEST_F(HandoffRun, SaveScreenWritesThePictureAsPcx) {
    if (!have_tool("pcxtoppm")) GTEST_SKIP() << "netpbm is needed";
    ASSERT_EQ(run("", "--snapshot first.png /r PIC"), 0);
    ASSERT_EQ(run("", "/s SHOT.PCX"), 0);
    ASSERT_TRUE(exists("SHOT.PCX"));
    ASSERT_EQ(shell("pcxtoppm SHOT.PCX >shot.ppm && " + imagemagick() + " shot.ppm shot.png"), 0);
    const Snapshot screen = snapshot("first.png");
    const Snapshot shot = snapshot("shot.png");
    ASSERT_EQ(shot.width, 100);
    ASSERT_EQ(shot.height, 80);
    // The PCX palette holds the DAC's 6-bit values times 4; the screen
    // shows them as v * 255 / 63.
    const auto six_bit_screen = [](uint32_t c) { return static_cast<int>(std::lround((c & 0xFF) * 63.0 / 255.0)); };
    int differing = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint32_t s = screen.at(110 + x, 60 + y);
            const uint32_t p = shot.at(x, y);
            for (int shift : {16, 8, 0}) {
                if (six_bit_screen(s >> shift) != static_cast<int>(((p >> shift) & 0xFF) >> 2)) ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(screen_kept());  // the save ends in text mode
}

TEST_F(HandoffRun, AFullDiskLeavesNoRecordAndSaysSo) {
    // No file can grow under the limit; the console goes through a pipe,
    // the exit code with it.
    ASSERT_EQ(shell("sh -c \"ulimit -f 0; '" + program_.string() + "' --headless /r PIC; echo exit \\$?\" | cat",
                    "console.out"),
              0);
    EXPECT_EQ(read("console.out"), "Can't open output file, disk may be full\nexit 255\n");
    EXPECT_FALSE(exists("PICDATA"));
}

TEST_F(HandoffRun, ANotReadyDriveOnTheCommandLineEndsWithItsMessage) {
    std::string console;
    EXPECT_EQ(run("", "--drive D=" + dir_.string() + " --not-ready D D:PIC", console), 2);
    EXPECT_EQ(console, "File read/write error-drive may be open or disk unformatted\n");
}

TEST_F(HandoffRun, CtrlBreakWhileAPictureIsShownEndsInTextMode) {
    ASSERT_EQ(run("{Ctrl+Break}", "--snapshot end.png PIC"), 0);
    const Snapshot end = snapshot("end.png");
    EXPECT_EQ(end.width, 640);  // the text screen
    EXPECT_EQ(end.height, 400);
    EXPECT_FALSE(screen_kept());
}

}  // namespace
}  // namespace kavo::test
