// The file menu showing pictures: the cursor file, the tagged files in tag
// order with Alt+Enter going back, the information line and the comment
// pages.
#include "tests/viewer/menu/file_menu_fixture.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo::test {
namespace {

// Shows pictures from the file menu and checks what comes back. Each test writes files to drive
// C:, queues its keys and calls run_menu; the same script feeds the menu, the viewing loop and the
// comment question, so each key goes to whichever of them waits next. Copies of the screen or of
// the current file name are taken inside the steps, while the program waits, and compared after
// the run.
constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;

// The name alone does not prove that a picture is showing, so the tests look at graphics_on first
// and record "text" when it is off.
std::string on_screen() { return std::string(text_of(std::span<const char>(current_file_name))); }

TEST_F(FileMenuTest, EnterShowsTheCursorFileAndComesBack) {
    write_file("A.GIF", small_gif());
    write_file("B.GIF", small_gif());
    std::vector<std::string> viewed;
    std::string title;
    keys({{0, SCAN_DOWN}, {kEnter, 0}});
    at_wait([&] { viewed.push_back(mode_selection.graphics_on ? on_screen() : "text"); }, kEnter);
    at_wait([&] { title = row_text(0, 36, 9); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(viewed, (std::vector<std::string>{"C:\\B.GIF"}));
    EXPECT_EQ(title, "*.* FILES");
    EXPECT_FALSE(mode_selection.graphics_on);
}

TEST_F(FileMenuTest, TaggedFilesShowInTagOrderAndAltEnterGoesBack) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) write_file(name, small_gif());
    std::vector<std::string> viewed;
    auto look = [&] { viewed.push_back(mode_selection.graphics_on ? on_screen() : "text"); };
    // A letter moves the bar to a file and Space tags it. C is tagged before A, so the round runs
    // C, A and never shows B.
    keys({{'C', 0}, {' ', 0}, {'A', 0}, {' ', 0}, {kEnter, 0}});
    at_wait(look, kEnter);        // C, then on
    at_wait(look, kEnter);        // A, then on (wraps)
    at_wait(look, 0, SCAN_ALT_ENTER);  // C, back
    at_wait(look, 0, SCAN_ALT_ENTER);  // A, back (wraps)
    at_wait(look, kEsc);          // C, Escape ends the round
    std::vector<uint8_t> colours;
    // Rows 2 to 4 hold A, B and C, the first three entries of the list.
    at_wait([&] { colours = {attr(2, 0), attr(3, 0), attr(4, 0)}; }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(viewed, (std::vector<std::string>{"C:\\C.GIF", "C:\\A.GIF", "C:\\C.GIF", "C:\\A.GIF", "C:\\C.GIF"}));
    // Back in the menu, A and C still tagged; the bar is on B (after the Space on A).
    EXPECT_EQ(colours, (std::vector<uint8_t>{kTagged, kPlain ^ kBar, kTagged}));
}

TEST_F(FileMenuTest, TaggedFilesThatAllFailDoNotRunForever) {
    write_file("A.GIF", "not a picture");
    write_file("B.GIF", "nor this");
    std::string message;
    keys({{0, SCAN_ALT_T}, {kEnter, 0}});
    at_wait([&] { message = row_text(22, 0, 30); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    // B is the last file tried, so its message is the one left on the line. The round ends once
    // every tagged file has failed, where wrapping around would go on for ever.
    EXPECT_EQ(message, "File error in C:\\B.GIF        ");
}

TEST_F(FileMenuTest, AFailedShowIsReportedOnTheMessageLine) {
    // Only the signature is there; the file ends before the picture size.
    write_file("BAD.GIF", "GIF87a");
    std::string message;
    key(kEnter);
    at_wait([&] { message = row_text(22, 0, 24); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(message, "File error in C:\\BAD.GIF");
}

TEST_F(FileMenuTest, F3ShowsThePictureInformation) {
    GifBuilder big;
    // There is no image in this file: the information line needs just the header and the colour
    // map.
    big.header("87a", 640, 480, distinct_palette(256)).trailer();
    write_file("BIG.GIF", big.bytes);
    // 300 bytes are more than enough for a GIF header, so the file is refused for its content, not
    // its length.
    write_file("JUNK.GIF", std::string(300, 'J'));
    std::string big_line, junk_line;
    ext_key(SCAN_F3);
    at_wait([&] { big_line = row_text(22, 0, 64); }, 0, SCAN_DOWN);
    ext_key(SCAN_F3);
    at_wait([&] { junk_line = row_text(22, 0, 40); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(big_line, "Pic = 640x480x256 colors GIF87a file with a global color map    ");
    EXPECT_EQ(junk_line, "C:\\JUNK.GIF is not a valid GIF file     ");
    EXPECT_FALSE(mode_selection.graphics_on);
}

TEST_F(FileMenuTest, CommentPagesAfterAPictureWithAComment) {
    std::string comment;
    // A page holds 24 lines with the prompt on row 24 below them. Of 26 lines, two are left for
    // page 2, on rows 0 and 1, which puts its prompt on row 2.
    for (int i = 1; i <= 26; ++i) comment += "line " + std::to_string(i) + "\r\n";
    write_file("NOTE.GIF", small_gif(comment));
    std::string question, page1_first, page1_press, page2_first, page2_press, title;
    key(kEnter);
    key(kEnter);  // leaves the viewing loop
    at_wait([&] { question = row_text(22, 0, 21); }, 'y');
    at_wait(
        [&] {
            page1_first = row_text(0, 0, 6);
            page1_press = row_text(24, 28, 23);
        },
        kEnter);
    at_wait(
        [&] {
            page2_first = row_text(0, 0, 7);
            page2_press = row_text(2, 28, 23);
        },
        kEnter);
    at_wait([&] { title = row_text(0, 36, 9); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(question, "Want to see comments?");
    EXPECT_EQ(page1_first, "line 1");
    EXPECT_EQ(page1_press, "Press Enter to continue");
    EXPECT_EQ(page2_first, "line 25");
    EXPECT_EQ(page2_press, "Press Enter to continue");
    EXPECT_EQ(title, "*.* FILES");
    // The comment is released once its pages have been shown.
    EXPECT_TRUE(work_areas.comment_buffer.empty());
}

// The comment is offered however the picture was left.
TEST_F(FileMenuTest, CommentsAreOfferedAfterEnterAndAfterEscape) {
    write_file("NOTE.GIF", small_gif("hello"));
    std::vector<std::string> questions;
    // Both rounds are queued before the menu starts and play in a single run, so the second also
    // shows that answering 'n' leads back to a working menu.
    for (const uint8_t leave : {kEnter, kEsc}) {
        key(kEnter);  // shows NOTE.GIF
        key(leave);   // leaves the viewing loop
        at_wait([&] { questions.push_back(row_text(22, 0, 21)); }, 'n');
    }
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(questions, std::vector<std::string>(2, "Want to see comments?"));
}

TEST_F(FileMenuTest, CommentQuestionTakesAnyOtherKeyAsACommand) {
    write_file("NOTE.GIF", small_gif("hello"));
    write_file("ZOO.GIF", small_gif());
    key(kEnter);
    key(kEnter);
    key('Z');  // answers the question and moves the cursor
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    // ZOO.GIF is entry 1, so the key that answered the question was also carried out as a menu
    // command.
    EXPECT_EQ(menu_state.cursor, 1);
    EXPECT_TRUE(work_areas.comment_buffer.empty());
}

TEST_F(FileMenuTest, LeftClickOnAnEntryShowsIt) {
    write_file("A.GIF", small_gif());
    write_file("B.GIF", small_gif());
    std::vector<std::string> viewed;
    // A list column is 20 characters wide and holds 20 entries, starting on row 2: column 25 / 20
    // = 1 and row 3 - 2 = 1 give 20 + 1 = 21.
    click(25, 3, 1);  // column 1 row 3: entry 21, past the last: clamps to B
    at_wait([&] { viewed.push_back(mode_selection.graphics_on ? on_screen() : "text"); }, kEnter);
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(viewed, (std::vector<std::string>{"C:\\B.GIF"}));
    EXPECT_EQ(menu_state.cursor, 1);
}

TEST_F(FileMenuTest, DeletingTheOnlyFileWhileViewingLeavesTheMenu) {
    write_file("A.GIF", small_gif());
    key(kEnter);
    ext_key(SCAN_ALT_X);
    key('Y');
    key(kEnter);  // leaves the viewing loop; no key for the menu after it
    // With no file left the menu returns by itself. If it waited for another key, the script would
    // be used up and the result would be 1000 + 99.
    EXPECT_EQ(run_menu(), 0);
    EXPECT_FALSE(std::filesystem::exists(root_ / "A.GIF"));
}

TEST_F(FileMenuTest, DeletingOneOfTwoFilesWhileViewingReadsTheListAgain) {
    write_file("A.GIF", small_gif());
    write_file("B.GIF", small_gif());
    std::string first;
    key(kEnter);
    ext_key(SCAN_ALT_X);
    key('Y');
    key(kEnter);
    // B has moved up to the first row, which shows that the list was read again and not just left
    // with a gap.
    at_wait([&] { first = row_text(2, 0, 5); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(first, "B.GIF");
    EXPECT_EQ(menu_state.count, 1);
}

}  // namespace
}  // namespace kavo::test
