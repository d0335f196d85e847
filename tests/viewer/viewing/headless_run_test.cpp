// The viewer program run headless on one picture with a script of keys:
// the single-file path into the viewing loop and out again, as a user at
// the command line would run it. Needs the built program and ImageMagick.
#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/common/program_run.h"

namespace kavo::test {
namespace {

using HeadlessRun = ProgramRun;

TEST_F(HeadlessRun, EnterEndsTheRunAndEscapeInADialogDoesNot) {
    make("-size 64x48 xc:red", "CATS.GIF");
    EXPECT_EQ(run("{Enter}", "CATS"), 0);
    // Escape at the save question returns to the picture; the next key, an
    // unknown one, would run out the script if the loop had ended instead.
    EXPECT_EQ(run("g{Esc}{Enter}", "CATS"), 0);
    EXPECT_EQ(run("g{Esc}", "CATS"), 125);  // still waiting for a key
}

TEST_F(HeadlessRun, PanningATallPictureMovesTheVisibleRows) {
    struct Case {
        const char* mode;     // the locked mode
        const char* colours;  // ImageMagick options for the picture's palette
    };
    // The default board's VESA BIOS gives the lists 320x200, 640x400, 640x480
    // ... in 256 colours and 640x350, 640x480 in 16.
    for (const Case& c : {Case{"/m3", ""}, Case{"/m12", "-colors 16"}}) {  // 640x480: 256, 16 planar
        make("-size 200x700 gradient:white-black " + std::string(c.colours), "TALL.GIF");
        ASSERT_EQ(run("{snap top.png}{PgUp}{Up}{snap panned.png}{Enter}", std::string("TALL.GIF ") + c.mode), 0);
        const Snapshot top = snapshot("top.png");
        const Snapshot panned = snapshot("panned.png");
        ASSERT_EQ(top.height, 480) << c.mode;
        ASSERT_EQ(panned.height, 480) << c.mode;
        int moved = 0;
        for (int y = 0; y + 11 < 480; ++y) {
            EXPECT_EQ(panned.row(y), top.row(y + 11)) << c.mode << " row " << y;
            if (top.row(y) != top.row(y + 11)) ++moved;
        }
        EXPECT_GT(moved, 0) << c.mode << ": the picture must change from row to row";
    }
}

TEST_F(HeadlessRun, DeleteAskedAnsweredNoThenYes) {
    make("-size 64x48 xc:red", "CATS.GIF");
    ASSERT_EQ(run("{Alt+X}n{Enter}", "CATS.GIF"), 0);
    EXPECT_TRUE(exists("CATS.GIF"));
    ASSERT_EQ(run("{Alt+X}y{Enter}", "CATS.GIF"), 0);
    EXPECT_FALSE(exists("CATS.GIF"));
}

TEST_F(HeadlessRun, TheCommandScreenComesAndGoesWithoutMarks) {
    make("-size 640x480 xc:red -fill lime -draw 'rectangle 0,0 99,99'", "BIG.GIF");
    ASSERT_EQ(run("{snap before.png}/{snap help.png}{Esc}{snap after.png}{Enter}", "BIG.GIF /m3 /z"), 0);
    const Snapshot before = snapshot("before.png");
    const Snapshot help = snapshot("help.png");
    const Snapshot after = snapshot("after.png");
    ASSERT_EQ(before.height, 480);
    EXPECT_NE(help.rgb, before.rgb);
    EXPECT_EQ(after.rgb, before.rgb);
}

TEST_F(HeadlessRun, ASavedGifHoldsThePictureOnTheScreen) {
    make("-size 64x48 xc:red -fill lime -draw 'rectangle 0,0 31,47'", "CATS.GIF");
    ASSERT_EQ(run("gyyOUT{Enter}{Enter}", "CATS.GIF"), 0);
    ASSERT_TRUE(exists("OUT.GIF"));
    EXPECT_EQ(shell("compare-im6.q16 -metric AE CATS.GIF OUT.GIF null:"), 0);
}

}  // namespace
}  // namespace kavo::test
