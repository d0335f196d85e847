/*
 * Runs the viewer's command loop on a booted virtual PC and checks what each key or click leaves
 * behind. The first three tests call helpers of the loop directly on the global state, without a
 * picture. The others show a generated picture through a ViewTest fixture, queue their input, and
 * then start the loop, which plays that queue until a command ends it. A queued step runs while
 * the loop waits for input, so it can capture the screen halfway through a script before typing
 * the next key. The checks then compare the loop's result with frames, files on the disk and the
 * globals the commands share.
 */
#include "viewer/viewing/view_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/viewer/viewing/view_fixture.h"

namespace kavo::test {
namespace {

// Colours in the 0xRRGGBB form of the frame's pixels, so they compare directly with what pixel()
// and the rows of a frame give.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kLime = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kBlack = 0x000000;

// Pixel rows [from, to) of two frames of the same size are the same.
bool rows_equal(const pc::Frame& a, const pc::Frame& b, int from, int to) {
    // Row numbers become offsets into one flat pixel array, with `to` exclusive. The width of `a`
    // serves for both frames, and std::equal does not check the length of `b`, so `b` must hold at
    // least `to` rows of that width.
    const auto first = static_cast<std::ptrdiff_t>(from * a.width);
    const auto last = static_cast<std::ptrdiff_t>(to * a.width);
    return std::equal(a.rgb.begin() + first, a.rgb.begin() + last, b.rgb.begin() + first);
}

// ---- Parts of the loop ----

TEST(OutputStem, CutsTheExtensionOfTheNameOnly) {
    struct Case {
        const char* name;
        bool current_dir;
        const char* stem;
    };
    // A dot counts as the start of an extension when it follows the last separator and has at most
    // three characters after it. "CAT." therefore loses its bare dot, while "A.JPEG" and the dot
    // in "OLD.PIC" stay. With current_dir set, the drive goes as well as the directories:
    // "A:CAT.TGA" gives "CAT".
    const Case cases[] = {
        {"C:\\PICS\\CAT.GIF", false, "C:\\PICS\\CAT"},
        {"C:\\PICS\\CAT.GIF", true, "CAT"},
        {"C:\\PICS\\A.JPEG", false, "C:\\PICS\\A.JPEG"},  // 4 characters: no extension
        {"C:\\PICS\\CAT", false, "C:\\PICS\\CAT"},
        {"C:\\OLD.PIC\\CAT", false, "C:\\OLD.PIC\\CAT"},    // a dotted directory stays whole
        {"C:\\A.B\\C", false, "C:\\A.B\\C"},
        {"A:CAT.TGA", true, "CAT"},
        {"CAT.", false, "CAT"},
    };
    for (const Case& c : cases) {
        std::array<char, kStemSize> stem{};
        build_output_stem(c.name, c.current_dir, stem);
        EXPECT_STREQ(stem.data(), c.stem) << c.name;
    }
}

TEST(DisplayStart, CountsInTheUnitsOfTheLayout) {
    struct Case {
        uint8_t kind;
        int16_t packed;
        uint16_t bytes_per_line;
        int16_t chip;
        uint32_t start_for_10_rows;
    };
    // Ten rows of 640 bytes are 6400 bytes: 1600 in units of four bytes, 800 in units of eight. In
    // the same way 10 * 1600 / 4 is 4000, and the packed case is 10 * 320 / 8 = 400. The planar
    // case counts its 10 * 80 bytes undivided.
    const Case cases[] = {
        {1, 0, 640, TS4000, 1600},   // 256 colours: double words
        {1, 0, 640, VESA, 1600},
        {1, 0, 640, TS3000, 800},    // eight-byte units
        {1, 0, 640, ATINEW, 800},
        {3, 0, 1600, TS4000, 4000},  // hi-colour is byte-addressed like 256 colours
        {0, 0, 80, TS4000, 800},     // planar: bytes of one plane
        {0, 1, 320, TS4000, 400},    // packed: eight-byte units
    };
    for (const Case& c : cases) {
        // Each case starts from default structures, so the result rests on the fields set below
        // and not on what the case before left.
        screen_mode = ScreenMode{};
        surface = SurfaceState{};
        screen_mode.kind = c.kind;
        screen_mode.bytes_per_line = c.bytes_per_line;
        surface.packed16 = c.packed;
        mode_selection.chipset_index = c.chip;
        EXPECT_EQ(display_start_for(10), c.start_for_10_rows) << int(c.kind) << " chip " << c.chip;
    }
    // These globals outlive the test; a chipset or line length left here would reach the tests
    // that run later in the same process.
    screen_mode = ScreenMode{};
    surface = SurfaceState{};
    mode_selection = ModeSelection{};
}

TEST(CommandScreen, HiColourModesListOnlyTheirCommands) {
    const auto shown = [] {
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i < kCommandLines; ++i) {
            if (command_line_shown(i)) lines.push_back(i);
        }
        return lines;
    };
    screen_mode.bytes_per_pixel = 2;
    select_reader(GIF_READER);
    EXPECT_EQ(shown(), (std::vector<std::size_t>{0, 2, 14, 15, 19, 23, 24}));
    select_reader(TGA_READER);
    EXPECT_EQ(shown(), (std::vector<std::size_t>{0, 2, 7, 14, 15, 19, 23, 24}));
    screen_mode.bytes_per_pixel = 1;
    // The Targa reader is still selected, so at one byte per pixel no line is hidden. Going back
    // to the GIF reader hides one.
    EXPECT_EQ(shown().size(), kCommandLines);
    select_reader(GIF_READER);
    EXPECT_EQ(shown().size(), kCommandLines - 1);
    // Ties the index 7 in the lists above to its text, so that inserting a line before it in the
    // table fails here instead of silently shifting what the numbers mean.
    EXPECT_EQ(command_lines[7], "e = Expand RLE Targa file");
    screen_mode = ScreenMode{};
    image_header = ImageHeader{};
}

// ---- The loop on a picture ----

// A 64 x 48 picture, left half lime, right half red: shown in 320 x 200.
class ShortPicture : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked again
        // here before a picture is made.
        if (IsSkipped()) return;
        make("-size 64x48 xc:red -fill lime -draw 'rectangle 0,0 31,47'", "PIC.GIF");
        show("PIC.GIF");
    }
};

TEST_F(ShortPicture, LeavingKeysGiveTheirResults) {
    struct Case {
        const char* what;
        std::function<void(ShortPicture&)> script;
        int result;
    };
    // An Enter after other keys returns the result of the last command that set one. An escaped
    // save sets 0, so the Enter after it gives 0, while an unknown key or a closed command screen
    // leaves VIEW_NEXT.
    const Case cases[] = {
        {"Enter first", [](ShortPicture& t) { t.key('\r'); }, VIEW_NEXT},
        {"Escape", [](ShortPicture& t) { t.key(27); }, VIEW_ESCAPE},
        {"Alt+Enter", [](ShortPicture& t) { t.extended(SCAN_ALT_ENTER); }, VIEW_PREVIOUS},
        {"an unknown key, then Enter", [](ShortPicture& t) { t.keys("Q\r"); }, VIEW_NEXT},
        {"Escape in the save dialog, then Enter",
         [](ShortPicture& t) { t.keys("g\x1b\r"); }, 0},
        {"the command screen closed, then Enter",
         [](ShortPicture& t) { t.keys("/\x1b\r"); }, VIEW_NEXT},
        {"a save started from the command screen, escaped, then Enter",
         [](ShortPicture& t) { t.keys("?G\x1b\r"); }, 0},
        {"Alt+Enter from the command screen",
         [](ShortPicture& t) { t.key('/'); t.extended(SCAN_ALT_ENTER); }, VIEW_PREVIOUS},
    };
    for (const Case& c : cases) {
        // The cases share one host, so its script and its position in the script go back to the
        // start before new steps are queued.
        host_.steps.clear();
        host_.next = 0;
        c.script(*this);
        EXPECT_EQ(view(), c.result) << c.what;
        // The loop must have used up the script: a smaller position means that it ended early and
        // left keys unread. The two checks after it make sure that no saved screen area and no
        // prompt row is left over for the next command.
        EXPECT_EQ(host_.next, host_.steps.size()) << c.what;
        EXPECT_EQ(writer.areas_in_use, 0) << c.what;
        EXPECT_EQ(screen_context.prompt_base_row, 0) << c.what;
    }
    EXPECT_STREQ(current_file_name.data(), "C:\\PIC.GIF");
}

// The save keys of the other formats each run their writer on the picture's
// name; the answers pick the plain forms.
TEST_F(ShortPicture, SaveKeysWriteTheirFormats) {
    struct Case {
        const char* typed;
        std::vector<std::pair<const char*, std::string>> files;  // name, first bytes
    };
    // Starts that contain a zero byte are given with their length, because a plain literal would
    // end at the first zero. The four bytes of PIC.CUT are the picture's size as little-endian
    // words: 0x40 is 64 and 0x30 is 48.
    const Case cases[] = {
        {"wYN\r", {{"PIC.BMP", "BM"}}},
        {"zYN\r", {{"PIC.PCX", "\x0a\x05\x01\x08"}}},
        {"tYYN\r", {{"PIC.TGA", std::string("\0\0\x02", 3)}}},
        {"cYY\r", {{"PIC.PAL", "AH"}, {"PIC.CUT", std::string("\x40\0\x30\0", 4)}}},
        {"sYN\r", {{"PIC.TIF", std::string("II*\0", 4)}}},
        {"dYNN\r", {{"PIC.LBM", "FORM"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        host_.steps.clear();
        host_.next = 0;
        keys(c.typed);
        EXPECT_EQ(view(), 0);
        EXPECT_EQ(host_.next, host_.steps.size());
        for (const auto& [name, start] : c.files) {
            std::ifstream in(path(name), std::ios::binary);
            // The buffer starts as zeros, so a file that is missing or too short leaves zeros in
            // it. Each expected start has a byte that is not zero, so the comparison then fails.
            std::string head(start.size(), '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            EXPECT_EQ(head, start) << name;
            std::filesystem::remove(path(name));
        }
    }
}

TEST_F(ShortPicture, ASlideShowHasNoCommandLoop) {
    settings.slide_show = 1;
    EXPECT_EQ(view(), VIEW_SLIDE_SHOW);  // and no key was asked for
}

// 48 picture rows fit into the 200 of the screen, so there is nothing to pan to and the display
// start must stay at 0 for either direction.
TEST_F(ShortPicture, PanningAShortPictureDoesNothing) {
    const pc::Frame before = frame();
    extended(SCAN_UP);
    extended(SCAN_PGUP);
    extended(SCAN_DOWN);
    key('\r');
    EXPECT_EQ(view(), VIEW_NEXT);
    EXPECT_EQ(crtc_start(), 0u);
    EXPECT_EQ(frame().rgb, before.rgb);
}

TEST_F(ShortPicture, TwoDoublesTheWidthAndOneTakesItBack) {
    // In 320 x 200 on the GIF's red background: lime from x 128, 32 pixels
    // wide; at twice the size 64 pixels wide, the doubled 128-pixel picture
    // centred from x 96.
    const int y = 100;
    EXPECT_EQ(pixel(frame(), 127, y), kRed);
    EXPECT_EQ(pixel(frame(), 128, y), kLime);
    EXPECT_EQ(pixel(frame(), 159, y), kLime);
    EXPECT_EQ(pixel(frame(), 160, y), kRed);
    const pc::Frame normal = frame();
    pc::Frame doubled;
    key('2');
    // The capture comes at the wait after '2', when the doubled picture is up, and before '1' is
    // typed.
    snap_then_key(doubled, '1');
    key('\r');
    EXPECT_EQ(view(), 0);  // the redisplay's result
    // The edge between lime and red lies at x 160, the middle of the screen, at both sizes. What
    // tells the doubled picture from the normal one is the left edge of the lime: 96 instead of
    // 128.
    EXPECT_EQ(pixel(doubled, 95, y), kRed);
    EXPECT_EQ(pixel(doubled, 96, y), kLime);
    EXPECT_EQ(pixel(doubled, 159, y), kLime);
    EXPECT_EQ(pixel(doubled, 160, y), kRed);
    EXPECT_EQ(frame().rgb, normal.rgb);
    EXPECT_EQ(settings.double_size, 0);
}

TEST_F(ShortPicture, AFailedRedisplayEndsTheLoopWithItsCode) {
    key('2');
    // By this wait the redisplay for '2' is over. The file goes away before '1' is typed, so the
    // second redisplay is the one that fails to open it.
    step([this] {
        std::filesystem::remove(path("PIC.GIF"));
        pc::type_key('1', 0);
    });
    EXPECT_EQ(view(), CANT_OPEN);
}

TEST_F(ShortPicture, PlusAndMinusStepThroughTheModeList) {
    pc::Frame larger;
    key('-');  // 320 x 200 is the smallest: nothing
    key('+');
    step([&larger] {
        pc::scanout(larger);
        pc::type_key('\r', 0);
    });
    EXPECT_EQ(view(), 0);
    EXPECT_EQ(larger.width, 640);
    EXPECT_EQ(larger.height, 350);
    EXPECT_EQ(screen_mode.screen_width, 640);
}

class WidePicture : public ViewTest {};

// Twice 200 is 400, more than the 320 columns of the screen, so the key is ignored. A redisplay
// would have changed the result from VIEW_NEXT to 0.
TEST_F(WidePicture, TwoOnAPictureWiderThanHalfTheScreenDoesNothing) {
    make("-size 200x100 xc:red", "WIDE.GIF");
    show("WIDE.GIF");
    const pc::Frame before = frame();
    keys("2\r");
    EXPECT_EQ(view(), VIEW_NEXT);  // no redisplay ran
    EXPECT_EQ(settings.double_size, 0);
    EXPECT_EQ(frame().rgb, before.rgb);
}

TEST_F(WidePicture, PlusAtTheLargestModeDoesNothing) {
    make("-size 200x100 xc:red", "WIDE.GIF");
    settings.locked_resolution = 1;
    settings.locked_index_256 = 5;  // 1024 x 768, the last of the list
    show("WIDE.GIF");
    ASSERT_EQ(screen_mode.screen_width, 1024);
    const pc::Frame before = frame();
    keys("+\r");
    EXPECT_EQ(view(), VIEW_NEXT);
    EXPECT_EQ(screen_mode.screen_width, 1024);
    EXPECT_EQ(frame().rgb, before.rgb);
    // One step down from the last entry shows that the ignored '+' did not move the place in the
    // list: the next smaller mode is 800 wide.
    keys("-");
    step([] { pc::type_key('\r', 0); });
    EXPECT_EQ(view(), 0);
    EXPECT_EQ(screen_mode.screen_width, 800);
}

// A 200 x 700 grey ramp in the locked 640 x 480 mode: 220 rows to pan.
class TallPicture : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (IsSkipped()) return;
        make("-size 200x700 gradient:white-black", "TALL.GIF");
        settings.locked_resolution = 1;
        show("TALL.GIF");
    }
    // Row y of the picture's columns.
    static std::vector<uint32_t> row(const pc::Frame& f, int y) {
        // The 200 columns are centred in 640, so they start at (640 - 200) / 2 = 220. Leaving out
        // the background on both sides keeps the comparisons to the ramp itself.
        const auto begin = f.rgb.begin() + static_cast<std::ptrdiff_t>(y * f.width + 220);
        return {begin, begin + 200};
    }
};

TEST_F(TallPicture, PanningMovesTheVisibleRows) {
    ASSERT_EQ(screen_mode.screen_height, 480);
    ASSERT_EQ(maximum_pan(), 220);
    const pc::Frame start = frame();
    pc::Frame after_pgup, after_up;
    int16_t base_row = -1;
    int16_t pan_rows = -1;
    // The up keys move the view down the picture: PgUp by 10 rows, Up by 1, which makes 11. PgDn
    // and the first Down take back 10 and 1, so the second Down finds the view at row 0.
    extended(SCAN_PGUP);
    step([&] {
        pc::scanout(after_pgup);
        pc::type_key(0, SCAN_UP);
    });
    step([&] {
        pc::scanout(after_up);
        // Read while the loop waits, because the later keys bring both values back to 0 before
        // view() returns.
        base_row = screen_context.prompt_base_row;
        pan_rows = screen_context.pan_rows;
        pc::type_key(0, SCAN_PGDN);
    });
    extended(SCAN_DOWN);
    extended(SCAN_DOWN);  // already at the top: stays
    key('\r');
    EXPECT_EQ(view(), VIEW_NEXT);

    // Guards the comparisons below: if rows 10 apart looked alike, they would also hold without
    // any panning.
    EXPECT_NE(row(start, 0), row(start, 10));
    // Row 468 is the last that can be checked, since 468 + 11 = 479 is the bottom row of the first
    // frame.
    for (int y : {0, 100, 468}) {
        EXPECT_EQ(row(after_pgup, y), row(start, y + 10)) << y;
        EXPECT_EQ(row(after_up, y), row(start, y + 11)) << y;
    }
    EXPECT_EQ(base_row, 1);  // 11 rows in a 16-row font
    EXPECT_EQ(pan_rows, 11);
    EXPECT_EQ(screen_context.pan_rows, 0);
    EXPECT_EQ(frame().rgb, start.rgb);
    EXPECT_EQ(crtc_start(), 0u);
}

TEST_F(TallPicture, PanningStopsAtTheBottomOfThePicture) {
    // 25 steps of 10 rows ask for 250, beyond the 220 that can be panned, so the last steps have
    // to stop at the limit.
    for (int i = 0; i < 25; ++i) extended(SCAN_PGUP);
    pc::Frame bottom;
    step([&] {
        pc::scanout(bottom);
        pc::type_key('\r', 0);
    });
    EXPECT_EQ(view(), VIEW_NEXT);
    // The start register counts double words here: 220 rows of 640 bytes are 140800 bytes, or
    // 35200 units.
    EXPECT_EQ(crtc_start(), 220u * 640 / 4);
    // The ramp runs to black: the last screen row is the picture's last row.
    EXPECT_EQ(row(bottom, 479), std::vector<uint32_t>(200, kBlack));
}

TEST_F(TallPicture, PanningPastTheFirst64KUsesTheHighStartBits) {
    make("-size 200x1600 gradient:white-black", "TALLER.GIF");
    show("TALLER.GIF");
    ASSERT_EQ(maximum_pan(), 1120);  // 1600 rows, all inside the 1638 lines of memory
    // 112 steps of 10 rows reach the limit of 1120 exactly.
    for (int i = 0; i < 112; ++i) extended(SCAN_PGUP);
    pc::Frame bottom;
    step([&] {
        pc::scanout(bottom);
        pc::type_key('\r', 0);
    });
    EXPECT_EQ(view(), VIEW_NEXT);
    EXPECT_EQ(row(bottom, 479), std::vector<uint32_t>(200, kBlack));
    // The top row must not be black, so a blank screen cannot pass for the bottom of the ramp.
    EXPECT_NE(row(bottom, 0), std::vector<uint32_t>(200, kBlack));
    // 1120 * 640 / 4 is 179200, more than 16 bits hold. The part above them, 2, has to arrive in
    // this extended register; without it the screen would show rows from much nearer the top.
    EXPECT_EQ(crtc(0x33), (1120u * 640 / 4) >> 16);
}

// A 640 x 480 picture that fills the locked mode: red with a lime square.
class FullScreenPicture : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (IsSkipped()) return;
        // The lime square covers the top left corner, where the prompts are drawn, so putting the
        // picture back has to restore two colours and not a plain area.
        make("-size 640x480 xc:red -fill lime -draw 'rectangle 0,0 99,99'", "BIG.GIF");
        settings.locked_resolution = 1;
        settings.no_file_name = 1;
        show("BIG.GIF");
    }
};

TEST_F(FullScreenPicture, ScreensOverThePictureLeaveNoMarks) {
    struct Case {
        const char* what;
        std::function<void(FullScreenPicture&, pc::Frame&)> script;
        int rows_drawn;  // text rows from the top that change while the screen waits
    };
    // The last script stops at its third prompt, after an empty name and a first offset of 5,
    // hence three rows.
    const Case cases[] = {
        {"command screen", [](FullScreenPicture& t, pc::Frame& f) { t.key('/'); t.snap_then_key(f, 27); }, 26},
        {"delete question answered N",
         [](FullScreenPicture& t, pc::Frame& f) { t.extended(SCAN_ALT_X); t.snap_then_key(f, 'n'); }, 1},
        {"overlay prompt escaped",
         [](FullScreenPicture& t, pc::Frame& f) { t.key('f'); t.snap_then_key(f, 27); }, 1},
        {"overlay offset escaped",
         [](FullScreenPicture& t, pc::Frame& f) { t.keys("f\r5\r"); t.snap_then_key(f, 27); }, 3},
    };
    for (const Case& c : cases) {
        host_.steps.clear();
        host_.next = 0;
        const pc::Frame before = frame();
        pc::Frame during;
        c.script(*this, during);
        key('\r');
        EXPECT_EQ(view(), VIEW_NEXT) << c.what;
        EXPECT_EQ(frame().rgb, before.rgb) << c.what;
        ASSERT_EQ(during.height, 480) << c.what;
        const int drawn_end = c.rows_drawn * 16;
        // One differing pixel in the drawn rows is enough here. The 16 pixel rows just below them
        // are left unchecked, and everything from drawn_end + 16 down must be untouched: for the
        // command screen 26 * 16 = 416 rows are drawn and the check starts at 432.
        EXPECT_FALSE(rows_equal(during, before, 0, drawn_end)) << c.what;
        EXPECT_TRUE(rows_equal(during, before, drawn_end + 16, 480)) << c.what << ": drawn below its rows";
    }
}

class PictureWithMouse : public FullScreenPicture {
protected:
    bool with_mouse() const override { return true; }
};

TEST_F(PictureWithMouse, ClicksOpenTheCommandScreenPickACommandAndLeave) {
    ASSERT_EQ(input_state.mouse_present, 1);
    press(30, 10, MOUSE_RIGHT);  // right: the command screen
    let_go();
    press(2, 9, MOUSE_LEFT);     // its "g = Make a GIF file" line
    let_go();
    // Escape leaves the save with the result 0, and the left click then hands that on, as Enter
    // does after an escaped save.
    key(27);                                // no, thanks
    press(30, 10, MOUSE_LEFT);   // left: leave with the save's result
    EXPECT_EQ(view(), 0);
    EXPECT_EQ(host_.next, host_.steps.size());
    EXPECT_EQ(input_state.help_shown, 0);
}

TEST_F(FullScreenPicture, ShowingTheNameLeavesNoMarks) {
    // A name longer than the 40 columns of the usual area.
    std::filesystem::create_directories(path("ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH"));
    std::filesystem::copy_file(path("BIG.GIF"), path("ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/BIG.GIF"));
    // The long name comes to 46 characters with its "C:\", so it needs more than the 40 columns
    // and tests that the larger area is put back too.
    for (const char* name : {"BIG.GIF", "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\BIG.GIF"}) {
        host_.steps.clear();
        host_.next = 0;
        show(name);
        const pc::Frame before = frame();
        pc::Frame during;
        // The name stays up for a time and not until a key, so the capture hangs on the first
        // timed wait instead of a queued step.
        host_.on_first_time_idle = [&during] { pc::scanout(during); };
        extended(SCAN_ALT_F);
        key('\r');
        EXPECT_EQ(view(), VIEW_NEXT) << name;
        ASSERT_EQ(during.height, 480) << name;
        EXPECT_FALSE(rows_equal(during, before, 0, 16)) << name;
        EXPECT_TRUE(rows_equal(during, before, 32, 480)) << name;
        EXPECT_EQ(frame().rgb, before.rgb) << name;
        EXPECT_EQ(writer.areas_in_use, 0) << name;
    }
    EXPECT_STREQ(current_file_name.data(), "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\BIG.GIF");
}

TEST_F(FullScreenPicture, DeleteAskedAndAnswered) {
    struct Case {
        char answer;
        bool removed;
        int result;
    };
    // The answer that deletes comes last, since the cases before it need the file. It also keeps
    // the expected count of deleted files at 1.
    for (const Case& c : {Case{'N', false, VIEW_NEXT}, Case{27, false, VIEW_NEXT}, Case{'y', true, 0}}) {
        host_.steps.clear();
        host_.next = 0;
        extended(SCAN_ALT_X);
        key(c.answer);
        key('\r');
        // Set before each run so that a deletion shows as 5 going to 4.
        menu_file_count = 5;
        EXPECT_EQ(view(), c.result) << c.answer;
        EXPECT_EQ(std::filesystem::exists(path("BIG.GIF")), !c.removed) << c.answer;
        EXPECT_EQ(deleted_file_count, c.removed ? 1 : 0) << c.answer;
        EXPECT_EQ(menu_file_count, c.removed ? 4 : 5) << c.answer;
        EXPECT_EQ(file_list_changed, c.removed ? 1 : 0) << c.answer;
    }
}

TEST_F(FullScreenPicture, DeletingAFileAnotherProgramRemovedStillCounts) {
    std::filesystem::remove(path("BIG.GIF"));
    extended(SCAN_ALT_X);
    keys("Y\r");
    EXPECT_EQ(view(), 0);
    EXPECT_EQ(deleted_file_count, 1);
}

TEST_F(FullScreenPicture, AFileThatCannotBeRemovedIsNotCountedAsDeleted) {
    // A directory under the name of a file makes the delete fail although the name exists. The
    // picture on the screen is still BIG.GIF; the name given to the loop is what changes.
    std::filesystem::create_directory(path("SUB.GIF"));
    dos_name_ = "C:\\SUB.GIF";
    extended(SCAN_ALT_X);
    keys("Y\r");
    EXPECT_EQ(view(), VIEW_NEXT);
    EXPECT_TRUE(std::filesystem::exists(path("SUB.GIF")));
    EXPECT_EQ(deleted_file_count, 0);
}

TEST_F(FullScreenPicture, OverlayLandsAtTheTypedOffsetsInTheCurrentMode) {
    // A red frame round a lime inside, placed over the lime square.
    make("-size 16x8 xc:red -fill lime -draw 'rectangle 1,1 14,6'", "SMALL.GIF");
    keys("fsmall\r10\r20\r\r");
    EXPECT_EQ(view(), 0);
    const pc::Frame f = frame();
    // At offset 10, 20 the 16 x 8 overlay covers x 10 to 25 and y 20 to 27, and these are its four
    // red corners. The next list takes two points of its lime inside and four just outside it,
    // where the square of the first picture must still show.
    for (auto [x, y] : {std::pair{10, 20}, {25, 20}, {10, 27}, {25, 27}}) {
        EXPECT_EQ(pixel(f, x, y), kRed) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{11, 21}, {24, 26}, {9, 20}, {26, 20}, {10, 19}, {10, 28}}) {
        EXPECT_EQ(pixel(f, x, y), kLime) << x << "," << y;
    }
    EXPECT_EQ(pixel(f, 300, 300), kRed);  // the first picture keeps its colours
    // The mode and the settings are those of before; a save takes the whole screen.
    EXPECT_EQ(screen_mode.screen_width, 640);
    EXPECT_EQ(settings.screen_restored, 0);
    EXPECT_EQ(settings.locked_resolution, 1);
    EXPECT_EQ(settings.left_margin_given, 0);
    EXPECT_EQ(settings.top_margin_given, 0);
    EXPECT_EQ(settings.left_margin, 0);
    EXPECT_EQ(settings.top_margin, 0);
    // The visible size must be that of the screen and not the overlay's 16 x 8, or a save would
    // cut the picture down.
    EXPECT_EQ(screen_mode.visible_width, 640);
    EXPECT_EQ(screen_mode.visible_height, 480);
}

TEST_F(FullScreenPicture, AfterAnOverlayTheLoopStillActsOnItsOwnFile) {
    make("-size 16x8 xc:lime", "SMALL.GIF");
    keys("fsmall\r0\r0\r");
    extended(SCAN_ALT_X);
    keys("y\r");
    // The caller hands over show_file's own copy of the name, which the
    // overlay's show_file rewrites.
    int result = 0;
    try {
        // Called directly with the shared buffer, so the test passes only if the loop keeps its
        // own copy of the name before an overlay can overwrite it.
        result = view_commands(settings.file_spec.data(), image_header.width);
    } catch (const pc::ProgramExit& e) {
        // Moves a program exit out of the range of the loop's results: an exit with code 0 becomes
        // 1000 and cannot pass for the expected 0.
        result = e.code + 1000;
    }
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(std::filesystem::exists(path("BIG.GIF")));
    EXPECT_TRUE(std::filesystem::exists(path("SMALL.GIF")));
    EXPECT_STREQ(current_file_name.data(), "C:\\BIG.GIF");
}

TEST_F(FullScreenPicture, AMissingOverlayEndsTheLoopWithItsCode) {
    const pc::Frame before = frame();
    // No key follows to leave the loop, because the failed overlay ends it. The picture and the
    // settings changed for the overlay must be back as they were even so.
    keys("fnothere\r0\r0\r");
    EXPECT_EQ(view(), CANT_OPEN);
    EXPECT_EQ(frame().rgb, before.rgb);
    EXPECT_EQ(settings.screen_restored, 0);
    EXPECT_EQ(settings.locked_resolution, 1);
}

TEST_F(FullScreenPicture, ASaveWritesTheScreenUnderTheTypedName) {
    extended(SCAN_ALT_F);  // a screen of the loop first: its area is back before the save reads
    // The name is typed without an extension and the save adds ".GIF". The last Enter leaves the
    // loop.
    keys("gyyOUT\r\r");
    EXPECT_EQ(view(), 0);
    ASSERT_TRUE(std::filesystem::exists(path("OUT.GIF")));
    EXPECT_EQ(file_list_changed, 1);
}

}  // namespace
}  // namespace kavo::test
