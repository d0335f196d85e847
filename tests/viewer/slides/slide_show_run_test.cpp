// The slide show run headless as a user would start it ("/@" with a slide
// file, or F2 in the file menu), watched through snapshots at points of
// virtual time. Needs the built program and ImageMagick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/common/program_run.h"

namespace kavo::test {
namespace {

constexpr uint32_t kRed = 0xFF0000;
// The board whose mode lists are the built-in ones (a VESA BIOS would
// rebuild them), so that slide mode numbers name known modes.
const std::string kBoard = "--board et4000 ";

class SlideShowRun : public ProgramRun {
protected:
    // CAT.GIF and DOG.GIF, made once for all the tests and copied into each
    // test's directory.
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        if (pictures_.empty()) {
            make("-size 64x48 xc:red", "CAT.GIF");
            make("-size 64x48 gradient:lime-blue", "DOG.GIF");
            pictures_ = {read("CAT.GIF"), read("DOG.GIF")};
        }
        write_file("CAT.GIF", pictures_[0]);
        write_file("DOG.GIF", pictures_[1]);
    }
    static void TearDownTestSuite() { pictures_.clear(); }
    static inline std::vector<std::string> pictures_;

    // A snapshot of CAT: the whole 320 x 200 screen red (its background is
    // its only colour).
    bool shows_cat(const std::string& png) const {
        const Snapshot p = snapshot(png);
        return p.width == 320 && p.height == 200 && p.at(0, 0) == kRed && p.at(160, 100) == kRed;
    }
    // A snapshot of DOG: its ramp around the centre of the screen.
    bool shows_dog(const std::string& png, int width, int height) const {
        const Snapshot p = snapshot(png);
        if (p.width != width || p.height != height) return false;
        const int x = width / 2, top = height / 2 - 23, bottom = height / 2 + 23;
        return p.at(x, top) != p.at(x, bottom) && p.at(x, top) != kRed;
    }
};

TEST_F(SlideShowRun, PicturesFollowEachOtherAfterTheirDelayThenQuitEnds) {
    write_file("SHOW.SLD", "d 3\r\ncat\r\ndog 2 a5\r\nquit\r\n");
    // CAT at once; DOG decoded meanwhile but shown only once 3 seconds (54
    // ticks) have passed, in the second 256-colour mode (640 x 350).
    // The run ends by itself: without QUIT the show would go round until the
    // headless run gives up on it (exit code 125).
    ASSERT_EQ(run("{snap t0.png}{wait 2900}{snap t1.png}{wait 200}{snap t2.png}{wait 2500}{snap t3.png}", kBoard + "/@SHOW"),
              0);
    EXPECT_TRUE(shows_cat("t0.png"));
    EXPECT_TRUE(shows_cat("t1.png"));
    EXPECT_TRUE(shows_dog("t2.png", 640, 350));
    EXPECT_TRUE(shows_dog("t3.png", 640, 350));  // animated, then 3 seconds more for QUIT
    write_file("ROUND.SLD", "d 3\ncat\ndog 2 a5\n");
    EXPECT_EQ(run("", kBoard + "/@ROUND"), 125);
}

TEST_F(SlideShowRun, WithoutMemoryForThePictureBufferThePictureIsDrawnDirectly) {
    make("-size 800x600 gradient:lime-blue", "BIG.GIF");
    write_file("SHOW.SLD", "d 1\nbig\nquit\n");
    ASSERT_EQ(run("{snap direct.png}", kBoard + "--memory 400 /@SHOW"), 0);
    ASSERT_EQ(run("{snap buffered.png}", kBoard + "/@SHOW"), 0);
    const Snapshot direct = snapshot("direct.png");
    EXPECT_EQ(direct.width, 800);
    EXPECT_NE(direct.at(400, 0), direct.at(400, 599));
    EXPECT_EQ(direct.rgb, snapshot("buffered.png").rgb);
}

TEST_F(SlideShowRun, SpaceWhileAPictureIsLoadedPausesUntilTheNextKey) {
    write_file("SHOW.SLD", "d 1\ncat\ndog\n");
    // Space typed before the show polls while the first picture is decoded:
    // the show waits with nothing shown; Space again goes on, Escape ends.
    ASSERT_EQ(run("{ahead}{Space}{snap paused.png}{wait 5000}{snap still.png}{Space}{snap cat.png}{Esc}", kBoard + "/@SHOW"), 0);
    const Snapshot paused = snapshot("paused.png");
    EXPECT_EQ(paused.width, 640);  // the text screen: no picture yet
    EXPECT_EQ(paused.height, 400);
    EXPECT_EQ(snapshot("still.png").rgb, paused.rgb);
    EXPECT_TRUE(shows_cat("cat.png"));
}

TEST_F(SlideShowRun, AnotherKeyEndsTheShow) {
    write_file("SHOW.SLD", "d 1\ncat\ndog\n");  // no QUIT: round and round
    // A key ending the pause ends the show before anything is shown.
    ASSERT_EQ(run("{ahead}{Space}{snap paused.png}x{snap never.png}", kBoard + "/@SHOW"), 0);
    EXPECT_FALSE(exists("never.png"));
    // A key during a wait.
    ASSERT_EQ(run("{wait 500}{snap cat.png}x{snap never2.png}", kBoard + "/@SHOW"), 0);
    EXPECT_TRUE(shows_cat("cat.png"));
    EXPECT_FALSE(exists("never2.png"));
}

TEST_F(SlideShowRun, AMissingPictureIsReportedAndSkipped) {
    // A white corner makes the message colour (the brightest) stand out.
    make("-size 64x48 xc:red -fill white -draw 'rectangle 0,0 9,9'", "CAT.GIF");
    write_file("SHOW.SLD", "d 1\ncat\nnone\ndog\nquit\n");
    ASSERT_EQ(run("{snap cat.png}{wait 1100}{snap dog.png}", kBoard + "/@SHOW"), 0);
    EXPECT_TRUE(shows_dog("dog.png", 320, 200));
    // The message was shown on the picture that stayed on the screen.
    const Snapshot cat = snapshot("cat.png");
    ASSERT_EQ(cat.height, 200);
    int not_red = 0;
    for (int x = 0; x < 320; ++x) not_red += cat.at(x, 195) != kRed;
    EXPECT_GT(not_red, 0);
}

TEST_F(SlideShowRun, AListWithNothingToShowEnds) {
    // Without an end the show would go round without waiting for a key.
    for (const char* text : {"a\nb\n", "; only a comment\n", ""}) {
        SCOPED_TRACE(text);
        write_file("SHOW.SLD", text);
        EXPECT_EQ(run("", kBoard + "/@SHOW"), 0);
    }
}

TEST_F(SlideShowRun, SlideFileFailuresEndTheProgramWithAMessage) {
    struct Case {
        const char* what;
        std::string file;  // written as SHOW.SLD unless empty
        const char* argument;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", "", "/@NOSUCH", "Can't open NOSUCH.sld\n"},
        {"bad delay", "d 5;x\ncat\n", "/@SHOW", "Bad delay spec\n"},
        {"directory too long", "p " + std::string(79, 'A') + "\ncat\n", "/@SHOW", "Filespec too long\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) write_file("SHOW.SLD", c.file);
        std::string console;
        EXPECT_EQ(run("", c.argument, console), 255);
        EXPECT_EQ(console, c.message);
    }
}

TEST_F(SlideShowRun, TheMenusF2PlaysTheTaggedFiles) {
    // Tag CAT and DOG (the first two entries), F2: CAT, then DOG after the
    // slide delay (5 seconds), Escape back to the menu.
    ASSERT_EQ(run("  {F2}{snap cat.png}{wait 5100}{snap dog.png}{Esc}{snap menu.txt}{Esc}", kBoard), 0);
    EXPECT_TRUE(shows_cat("cat.png"));
    EXPECT_TRUE(shows_dog("dog.png", 320, 200));
    const std::vector<std::string> menu = rows("menu.txt");
    ASSERT_EQ(menu.size(), 25u);
    EXPECT_EQ(menu[2].substr(0, 7), "CAT.GIF");

    // Nothing tagged.
    ASSERT_EQ(run("{F2}{snap none.txt}{Esc}", kBoard), 0);
    const std::vector<std::string> none = rows("none.txt");
    ASSERT_EQ(none.size(), 25u);
    EXPECT_EQ(none[22].substr(0, 26), "No files marked for slides");
}

}  // namespace
}  // namespace kavo::test
