// The file menu: the list, the screen, the cursor, tagging and the
// commands that change settings or write files.
#include <sys/resource.h>

#include <array>
#include <csignal>

#include "pc/services/dos_host.h"
#include "tests/viewer/menu/file_menu_fixture.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo::test {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kEnter = 13;

// Builds the 18 bytes a list row should show: the name padded to 13, the size right-justified in
// 4, then K. "CAT.GIF" with "2" gives 7 letters, 6 blanks, 3 blanks and "2K". A name over 13 or a
// size over 4 characters would make the unsigned subtraction wrap, and std::string would throw.
std::string padded_entry(const std::string& name, const std::string& size_k) {
    std::string text = name + std::string(13 - name.size(), ' ');
    text += std::string(4 - size_k.size(), ' ') + size_k + "K";
    return text;
}

TEST(FileEntryTest, NamePaddedAndSizeInThousandsEndingAtByte16) {
    struct Case {
        uint32_t size;
        const char* shown;
    };
    // The sizes sit on both sides of each rounding step: the shown figure is the size plus 500,
    // divided by 1000. 9999499 is the last size that still rounds to four digits. For 0xFFFFFFFF
    // the same sum done in 32 bits would wrap to 499 and show 0, so the limit has to hold before
    // the addition can overflow.
    const std::array<Case, 7> cases = {{
        {0, "0"}, {499, "0"}, {500, "1"}, {1499, "1"}, {1500, "2"}, {9999499, "9999"},
        {0xFFFFFFFF, "9999"},  // too large for four digits: the largest that fits
    }};
    for (const Case& c : cases) {
        const FileEntry e = make_entry("CAT.GIF", c.size);
        // The entry text is compared as 18 raw bytes, so the digits end at byte 16, the K is byte
        // 17 and the terminator checked next is byte 18.
        EXPECT_EQ(std::string(e.text.data(), 18), padded_entry("CAT.GIF", c.shown)) << c.size;
        EXPECT_EQ(e.text[18], '\0');
        EXPECT_EQ(entry_name(e), "CAT.GIF");
    }
    // The longest 8.3 name has 12 characters, which leaves a single blank in the 13-column name
    // field. The name must still come back whole.
    EXPECT_EQ(entry_name(make_entry("ABCDEFGH.GIF", 0)), "ABCDEFGH.GIF");
}

// Six files and one directory are made, and three rows may appear. README.TXT and NOEXT fail on
// their extension, .secret.gif on being hidden, and DIR.GIF has a picture extension but is a
// directory.
TEST_F(FileMenuTest, StarDotStarListsOnlyPictureFilesSortedNeverDirectories) {
    write_file("README.TXT", "text");
    write_file("ZEBRA.GIF", std::string(1500, 'x'));
    write_file("A.GIF", "");
    write_file("B.PCX", "");
    write_file("NOEXT", "");
    write_file(".secret.gif", "");  // hidden on the host
    std::filesystem::create_directories(root_ / "DIR.GIF");
    std::vector<std::string> rows;
    // The lambda is only queued here. It runs inside run_menu while the menu waits, and then the
    // key is typed. Rows is therefore empty until run_menu returns, and the size check below keeps
    // the row indexing valid if the step never ran.
    at_wait([&] { for (int r = 0; r < 25; ++r) rows.push_back(row_text(r)); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(menu_state.count, 3);
    EXPECT_EQ(rows[2].substr(0, 18), padded_entry("A.GIF", "0"));
    EXPECT_EQ(rows[3].substr(0, 18), padded_entry("B.PCX", "0"));
    // 1500 bytes round up to 2K. ZEBRA.GIF was created first but must sort last.
    EXPECT_EQ(rows[4].substr(0, 18), padded_entry("ZEBRA.GIF", "2"));
    // Entries start at screen row 2, so three of them end at row 4. A blank row 5 shows that
    // nothing else was listed.
    EXPECT_EQ(rows[5], std::string(80, ' '));
}

TEST_F(FileMenuTest, HiddenFilesAreListedWithTheSwitch) {
    write_file("A.GIF", "");
    write_file(".secret.gif", "");
    // This is the only setting that differs from the previous test, where the same kind of file
    // was left out. It has to be set before run_menu reads the directory.
    settings.show_hidden = 1;
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(menu_state.count, 2);
}

TEST_F(FileMenuTest, ScreenRowsAndColours) {
    write_file("A.GIF", "");
    write_file("B.GIF", "");
    std::vector<std::string> rows;
    std::vector<uint8_t> attrs;
    at_wait(
        [&] {
            for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
            // The order of these cells is the order of the expected attributes further down, so a
            // cell added here needs its value at the same place there. Mode slots are 10 columns
            // wide, which puts slot 3, 640x480, at column 30.
            for (auto [r, c] : {std::pair{0, 0}, {0, 36}, {1, 0}, {1, 30}, {2, 0}, {3, 0}, {22, 65}, {23, 0},
                                {24, 0}}) {
                attrs.push_back(attr(r, c));
            }
        },
        kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(rows.size(), 25u);
    // The description is checked with its trailing blanks up to column 35, because the file
    // specification begins at column 36.
    EXPECT_EQ(rows[0].substr(0, 36), "1024K TS4000 256 Color              ");
    EXPECT_EQ(rows[0].substr(36, 9), "*.* FILES");
    EXPECT_EQ(rows[1].substr(0, 58), "320x200   640x350   640x400   640x480   800x600   1024x768");
    EXPECT_EQ(rows[22].substr(65, 7), "Memory=");
    // "Memory=" takes columns 65 to 71, so the number starts at 72. Only a lower bound is checked,
    // and std::stoul throws if no digits are there.
    EXPECT_GT(std::stoul(rows[22].substr(72)), 100000u);
    // Both key lines fill all 80 columns exactly. Changing a label shifts the ones after it, and
    // the tests that click on a label by column must follow.
    EXPECT_EQ(rows[23], "SPACE=Tag/UnTag ENTER=Show ESC=Quit F1=Help F2=Slides F3=Info F4=EGA/VGA  <-  ->");
    EXPECT_EQ(rows[24], "F5/F6=+/-Res F7=Lock/Auto/Norm F8=Wait F9=Path AltF9=DIRS F10=ShowPath PgUp PgDn");
    // Title in B+12 and the text attribute; the locked slot (640x480) in
    // B+14, the others B+9; the bar on entry 0; memory in B+12.
    EXPECT_EQ(attrs, (std::vector<uint8_t>{kMessage, kPlain, kSlot, kCurrentSlot, kPlain ^ kBar, kPlain,
                                           kMessage, kPlain, kPlain}));
    // The current slot gives the screen size.
    EXPECT_EQ(screen_mode.screen_width, 640);
    EXPECT_EQ(screen_mode.screen_height, 480);
}

TEST_F(FileMenuTest, ColoursFollowTheConfiguredTextAttribute) {
    mode_structures().text_attribute = 0x4F;  // white on red: B = 0x40
    write_file("A.GIF", "");
    write_file("B.GIF", "");
    std::vector<uint8_t> attrs;
    // Space tags A and moves the bar to B, so a single look finds a tagged entry without the bar
    // on row 2 and an untagged one under the bar on row 3.
    key(' ');
    at_wait([&] { attrs = {attr(0, 0), attr(1, 0), attr(1, 30), attr(2, 0), attr(3, 0), attr(23, 0)}; }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    // With B = 0x40 the title is B+12 = 0x4C, another slot B+9 = 0x49, the current slot B+14 =
    // 0x4E and a tagged entry B+13 = 0x4D. Plain text keeps the configured 0x4F, and the bar is
    // XORed onto it.
    EXPECT_EQ(attrs, (std::vector<uint8_t>{0x4C, 0x49, 0x4E, 0x4D, 0x4F ^ kBar, 0x4F}));
}

TEST_F(FileMenuTest, EmptyDirectorySaysNoFilesAndEnterLeaves) {
    write_file("README.TXT", "");
    std::string message;
    // Enter is the only key given, with no Escape after it. With an empty list it must therefore
    // end the menu by itself, and with result 0 instead of an attempt to show a picture.
    at_wait([&] { message = row_text(22, 0, 15); }, kEnter);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(message, "No files found.");
}

TEST_F(FileMenuTest, EightyOneFilesPgDnShowsThePageFrom20) {
    // The numbers run from 100 to 180, so all have three digits and the sorted order is the
    // numeric order. Entry i is F(100 + i).
    for (int i = 0; i < 81; ++i) write_file("F" + std::to_string(100 + i) + ".GIF", "");
    std::string first, last;
    uint8_t bar = 0;
    // A page holds four columns of 20 entries, 80 in all. PgDn takes the cursor from 0 to 80, one
    // entry past the first page, and the page moves on by one column only, to start at 20.
    ext_key(SCAN_PGDN);
    at_wait(
        [&] {
            first = row_text(2, 0, 8);
            // Column 60 is the fourth list column. With the page starting at 20 its first entry is
            // 20 + 3 * 20 = 80, the last file, so this cell also carries the bar.
            last = row_text(2, 60, 8);
            bar = attr(2, 60);
        },
        kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(menu_state.cursor, 80);
    EXPECT_EQ(menu_state.page_top, 20);
    // The bottom is the index of the last entry shown, not one past it: 81 files end at index 80.
    EXPECT_EQ(menu_state.page_bottom, 80);
    EXPECT_EQ(screen_context.page_top, 20);
    EXPECT_EQ(first, "F120.GIF");
    EXPECT_EQ(last, "F180.GIF");
    EXPECT_EQ(bar, kPlain ^ kBar);
}

TEST_F(FileMenuTest, CursorKeysClampAndTurnPages) {
    for (int i = 0; i < 100; ++i) write_file("F" + std::to_string(100 + i) + ".GIF", "");
    struct Step {
        uint8_t scan;
        int16_t cursor;
        int16_t top;
    };
    // Each step holds a key and the cursor and page top expected after it. Left and Right move by
    // 20, the page keys by 80, and both ends clamp: 20 + 80 = 100 becomes 99, 99 - 80 gives 19,
    // and 19 - 20 becomes 0. With 100 files the last page starts at 20, so it is full.
    const std::array<Step, 8> steps = {{
        {SCAN_UP, 0, 0},      {SCAN_RIGHT, 20, 0},  {SCAN_PGDN, 99, 20}, {SCAN_DOWN, 99, 20},
        {SCAN_PGUP, 19, 0},   {SCAN_LEFT, 0, 0},    {SCAN_RIGHT, 20, 0}, {SCAN_PGDN, 99, 20},
    }};
    std::vector<std::pair<int16_t, int16_t>> seen;
    // The first key is given before any step, so step i sees the effect of key i - 1 and then
    // types key i. That makes seen[k] the state after steps[k], and the extra round at the end
    // types Escape.
    ext_key(steps[0].scan);
    for (std::size_t i = 1; i <= steps.size(); ++i) {
        // The index is captured by value because the lambda runs later, inside run_menu, when the
        // loop variable no longer exists. The referenced locals outlive that call.
        host_.steps.push_back([&, i] {
            seen.emplace_back(menu_state.cursor, menu_state.page_top);
            if (i < steps.size()) pc::type_key(0, steps[i].scan);
            else pc::type_key(kEsc, 0);
        });
    }
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(seen.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(seen[i], std::make_pair(steps[i].cursor, steps[i].top)) << "step " << i;
    }
}

TEST_F(FileMenuTest, FirstLetterStepsThroughEntriesAndWraps) {
    for (const char* name : {"A.GIF", "BIRD.GIF", "BOAT.GIF", "CAT.GIF"}) write_file(name, "");
    std::vector<std::string> at_cursor;
    // Each look happens before its own key is typed, so it records the result of the key given
    // before it. The names are copied into strings that remain after the menu has ended.
    auto look = [&] { at_cursor.emplace_back(entry_name(entry_at(menu_state.cursor))); };
    // From A, a lower-case b finds BIRD, which shows that case is ignored. The next B goes on to
    // BOAT, and the third finds nothing further down and wraps to BIRD.
    key('b');
    at_wait(look, 'B');
    at_wait(look, 'B');
    at_wait(look, 'Q');  // no match: nothing
    at_wait(look, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(at_cursor, (std::vector<std::string>{"BIRD.GIF", "BOAT.GIF", "BIRD.GIF", "BIRD.GIF"}));
}

TEST_F(FileMenuTest, SpaceOnTheLastEntryTagsItAndStays) {
    write_file("A.GIF", "");
    write_file("B.GIF", "");
    uint8_t cell = 0, other = 0;
    ext_key(SCAN_DOWN);
    // Space normally moves on after tagging, but entry 1 is the last one. The cursor stays, so the
    // second Space lands on the same entry and takes the tag away again.
    key(' ');
    at_wait([&] { cell = attr(3, 0); other = attr(2, 0); }, ' ');
    at_wait([&] { other = attr(3, 0); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    // The bar is XORed over the tag colour and does not replace it, so a tagged entry can still be
    // told apart under the cursor.
    EXPECT_EQ(cell, kTagged ^ kBar);
    EXPECT_EQ(other, kPlain ^ kBar);  // untagged again, bar still there
    EXPECT_EQ(menu_state.cursor, 1);
    EXPECT_EQ(menu_state.tag_count, 0);
}

TEST_F(FileMenuTest, TagsKeepTheirOrderAndUntaggingClosesTheGap) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF", "D.GIF"}) write_file(name, "");
    // Tag C, A, D, then untag A.
    keys({{'C', 0}, {' ', 0}, {'A', 0}, {' ', 0}, {'D', 0}, {' ', 0}, {'A', 0}, {' ', 0}});
    key(kEsc);
    // Tags are list indexes in the order they were given: C, A, D is {2, 0, 3}. Removing A from
    // the middle must move D down to leave {2, 3}, because commands such as the slide file follow
    // this order.
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(menu_state.tag_count, 2);
    EXPECT_EQ(menu_state.tags[0], 2);
    EXPECT_EQ(menu_state.tags[1], 3);
}

TEST_F(FileMenuTest, AltTTagsAllInListOrderAndAltUClears) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) write_file(name, "");
    std::vector<int> tags;
    uint8_t b_cell = 0;
    // The cursor is moved to B first, so that the cursor of 0 at the end shows a real return to
    // the top and not a start value that never changed.
    ext_key(SCAN_DOWN);
    ext_key(SCAN_ALT_T);
    at_wait(
        [&] {
            for (int i = 0; i < menu_state.tag_count; ++i) tags.push_back(menu_state.tags[static_cast<std::size_t>(i)]);
            b_cell = attr(3, 0);
        },
        0, SCAN_ALT_U);
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2}));
    // B has the tag colour without the bar, so the cursor had already left row 3 when Alt+T was
    // done.
    EXPECT_EQ(b_cell, kTagged);
    EXPECT_EQ(menu_state.tag_count, 0);
    EXPECT_EQ(menu_state.cursor, 0);
}

TEST_F(FileMenuTest, F7CyclesLockAutoNormal) {
    write_file("A.GIF", "");
    std::vector<std::string> labels;
    // Each look reads the label left by the F7 before it. The field is four columns wide and the
    // normal state must blank it, or AUTO would stay on the screen.
    auto look = [&] { labels.push_back(row_text(0, 70, 4)); };
    ext_key(SCAN_F7);
    at_wait(look, 0, SCAN_F7);
    at_wait(look, 0, SCAN_F7);
    at_wait(look, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(labels, (std::vector<std::string>{"LOCK", "AUTO", "    "}));
    EXPECT_EQ(settings.locked_resolution, 0);
    EXPECT_EQ(settings.auto_resolution, 0);
}

TEST_F(FileMenuTest, AltF7IgnoresOtherKeysUntilADigitZeroToFour) {
    write_file("A.GIF", "");
    std::string prompt;
    ext_key(SCAN_ALT_F7);
    // 5 is the first digit above the range. Neither it nor the Escape that follows may close the
    // prompt, so this question cannot be cancelled and only the 3 ends it.
    at_wait([&] { prompt = row_text(22, 0, 55); }, '5');
    key(kEsc);
    ext_key(SCAN_F1);  // an extended key is no answer either
    key('3');
    std::string after;
    at_wait([&] { after = row_text(22, 0, 60); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(prompt, "Hi-Color Mode (0=Auto, 1=256, 2=32K, 3=64K, 4=24 bit)? ");
    EXPECT_EQ(settings.hicolor_mode, 3);
    // The prompt is 55 columns long. Looking at 60 shows that answering wipes all of it from the
    // message line.
    EXPECT_EQ(after, std::string(60, ' '));
}

TEST_F(FileMenuTest, SettingCommands) {
    write_file("A.GIF", "");
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint8_t>> typed;
        std::function<bool()> holds;
    };
    // The expected values count from the fixture's settings: 256 colours on, slot 3 of 0 to 5, and
    // a delay of 5. F5 takes the slot from 3 to 2 and F6 to 4; four F5 or three F6 would pass the
    // end and must stop at 0 or 5.
    const std::vector<Case> cases = {
        {"F8 wait", {{0, SCAN_F8}}, [] { return settings.wait_between_images == 1; }},
        {"F4 to 16 colours", {{0, SCAN_F4}}, [] { return settings.color256 == 0; }},
        {"F4 back", {{0, SCAN_F4}, {0, SCAN_F4}}, [] { return settings.color256 == 1; }},
        {"F5", {{0, SCAN_F5}}, [] { return settings.locked_index_256 == 2; }},
        {"F5 stops at 0", {{0, SCAN_F5}, {0, SCAN_F5}, {0, SCAN_F5}, {0, SCAN_F5}},
         [] { return settings.locked_index_256 == 0; }},
        {"F6", {{0, SCAN_F6}}, [] { return settings.locked_index_256 == 4; }},
        {"F6 stops at the tallest", {{0, SCAN_F6}, {0, SCAN_F6}, {0, SCAN_F6}},
         [] { return settings.locked_index_256 == 5; }},
        {"Alt+D", {{0, SCAN_ALT_D}, {'1', 0}, {'2', 0}, {kEnter, 0}}, [] { return settings.slide_delay == 12; }},
        {"Alt+D Escape", {{0, SCAN_ALT_D}, {'1', 0}, {kEsc, 0}}, [] { return settings.slide_delay == 5; }},
        {"Alt+L numbers", {{0, SCAN_ALT_L}, {'2', 0}, {'0', 0}, {kEnter, 0}, {'7', 0}, {kEnter, 0}},
         [] {
             return settings.left_margin == 20 && settings.left_margin_given == 1 && settings.top_margin == 7 &&
                    settings.top_margin_given == 1;
         }},
        {"Alt+L letter and Escape", {{0, SCAN_ALT_L}, {'a', 0}, {kEnter, 0}, {kEsc, 0}},
         [] { return settings.left_margin_given == 0 && settings.top_margin_given == 0; }},
        {"Alt+Z", {{0, SCAN_ALT_Z}}, [] { return settings.no_file_name == 1; }},
    };
    for (const Case& c : cases) {
        // Every case needs fresh settings, so the fixture is torn down and set up by hand. In this
        // order the calls still pair up with the ones the framework makes before and after the
        // test. The file is written after SetUp so that it belongs to the new round.
        TearDown();
        SetUp();
        write_file("A.GIF", "");
        keys(c.typed);
        key(kEsc);
        EXPECT_EQ(run_menu(), 0) << c.what;
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(FileMenuTest, AltZAndF10ShowTheirMessages) {
    write_file("A.GIF", "");
    std::string off, on, spec, after;
    ext_key(SCAN_ALT_Z);
    at_wait([&] { off = row_text(22, 0, 20); }, 0, SCAN_ALT_Z);
    at_wait([&] { on = row_text(22, 0, 20); }, 0, SCAN_F10);
    at_wait([&] { spec = row_text(22, 0, 10); }, 'Q');
    at_wait([&] { after = row_text(22, 0, 10); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(off, "Name display now off");
    // The trailing blank matters: "on" is one letter shorter than "off", and a leftover f would
    // otherwise remain in column 19.
    EXPECT_EQ(on, "Name display now on ");
    EXPECT_EQ(spec, "C:\\*.*    ");
    // Q matches no entry, yet it still clears the message line. A message lasts only until the
    // next key.
    EXPECT_EQ(after, std::string(10, ' '));
}

TEST_F(FileMenuTest, F9NewPathListsASubdirectory) {
    write_file("A.GIF", "");
    write_file("PICS/X.GIF", "");
    write_file("PICS/Y.PCX", "");
    std::string title, entry;
    ext_key(SCAN_F9);
    // A directory typed without a pattern is entered and listed with *.*, which is why the title
    // does not change. The second F9 gives a full path with its own pattern, and lower-case input
    // ends up in upper case in both stored paths.
    text_keys("pics\r");
    at_wait([&] { title = row_text(0, 36, 9); }, 0, SCAN_F9);
    text_keys("c:\\pics\\*.pcx\r");
    at_wait([&] { entry = row_text(2, 0, 5); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(title, "*.* FILES");
    EXPECT_EQ(entry, "Y.PCX");
    EXPECT_EQ(text_of(std::span<const char>(settings.work_dir)), "C:\\PICS\\");
    EXPECT_EQ(text_of(std::span<const char>(menu_state.menu_spec)), "C:\\PICS\\*.PCX");
    EXPECT_EQ(menu_state.count, 1);
}

TEST_F(FileMenuTest, F9EscapeKeepsThePath) {
    write_file("A.GIF", "");
    ext_key(SCAN_F9);
    text_keys("ZZZ");
    // The first Escape drops the half-typed path and goes back to the list. The second one leaves
    // the menu.
    key(kEsc);
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(text_of(std::span<const char>(menu_state.menu_spec)), "C:\\*.*");
    EXPECT_EQ(menu_state.count, 1);
}

TEST_F(FileMenuTest, AltSWritesTheSlideFileOfTheTaggedFiles) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) write_file(name, "");
    write_file("SHOW.SLD", "old contents");
    std::string message;
    keys({{'C', 0}, {' ', 0}, {'A', 0}, {' ', 0}});
    // The name is typed without an extension, so .SLD is added. SHOW.SLD already exists, which is
    // why a y has to follow Enter.
    keys({{0, SCAN_ALT_S}, {'s', 0}, {'h', 0}, {'o', 0}, {'w', 0}, {kEnter, 0}, {'y', 0}});
    at_wait([&] { message = row_text(22, 0, 30); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(message, "File saved as show.SLD        ");
    // Two header lines come first and then the names in tag order, C before A, not in list order.
    EXPECT_EQ(read_host_file("SHOW.SLD"), "d 5\np C:\\\nC.GIF\nA.GIF\n");
    // Nothing of the replacement is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
    // The three pictures and SHOW.SLD make four. A fifth file would be a temporary one left over
    // from the replacement.
    EXPECT_EQ(files, 4);
}

// A name that exists is replaced only when the user says 'Y'.
TEST_F(FileMenuTest, AltSAsksBeforeReplacingAFile) {
    write_file("A.GIF", "");
    write_file("BIRD.GIF", "GIF87a picture");
    struct Case {
        uint8_t answer;
        bool replaced;
    };
    // The accepting answer has to be last. Once the picture has been replaced, its old contents
    // can no longer show that a later refusal left it alone.
    const Case cases[] = {{'n', false}, {kEsc, false}, {'x', false}, {'y', true}};
    std::vector<std::string> questions, contents;
    key(' ');
    for (const Case& c : cases) {
        // The extension is typed here, so no .SLD is added and the name hits an existing picture.
        keys({{0, SCAN_ALT_S}, {'b', 0}, {'i', 0}, {'r', 0}, {'d', 0}, {'.', 0}, {'g', 0}, {'i', 0}, {'f', 0}});
        at_wait([&] { questions.push_back(row_text(22, 0, 28)); }, kEnter);
        // This step appends to the string pushed by the step before it, so the two must stay in
        // this order. The part before the bar is the name prompt and the part after it the
        // question.
        at_wait([&] { questions.back() += "|" + row_text(22, 0, 28); }, c.answer);
        // The file is read only after the answer has been handled. Down is typed merely to keep
        // the menu going into the next round, and it leaves the tag on A alone.
        at_wait([&] { contents.push_back(read_host_file("BIRD.GIF")); }, 0, SCAN_DOWN);
    }
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(contents.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(questions[i], "Slidefile name? bird.gif    |bird.gif exists. Overwrite? ") << i;
        EXPECT_EQ(contents[i] == "GIF87a picture", !cases[i].replaced) << i << ": " << contents[i];
    }
    EXPECT_EQ(read_host_file("BIRD.GIF"), "d 5\np C:\\\nA.GIF\n");
}

// Space on the keyboard tags and moves on; a click on its label only tags.
TEST_F(FileMenuTest, TheSpaceLabelClickDoesNotMoveTheCursor) {
    for (const char* name : {"A.GIF", "B.GIF", "C.GIF"}) write_file(name, "");
    struct Seen {
        int16_t cursor;
        int16_t tags;
    };
    std::vector<Seen> seen;
    auto look = [&] { seen.push_back({menu_state.cursor, menu_state.tag_count}); };
    // A click takes column, row and button, while row_text and attr take the row first.
    click(2, 23, 1);  // "SPACE" of "SPACE=Tag/UnTag"
    at_wait(look, ' ');
    at_wait(look, kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cursor, 0);  // the click tagged A and stayed
    EXPECT_EQ(seen[0].tags, 1);
    EXPECT_EQ(seen[1].cursor, 1);  // the key untagged A and moved on
    EXPECT_EQ(seen[1].tags, 0);
}

TEST_F(FileMenuTest, AltSThatCannotCreateSaysSo) {
    write_file("A.GIF", "");
    std::string message;
    // The directory NO does not exist, so the file cannot be created. There is nothing to
    // overwrite and so no question, and the menu carries on until Escape with result 0.
    keys({{0, SCAN_ALT_S}, {'N', 0}, {'O', 0}, {'\\', 0}, {'X', 0}, {kEnter, 0}});
    at_wait([&] { message = row_text(22, 0, 22); }, kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(message, "Can't open slide file.");
}

TEST_F(FileMenuTest, HelpScreenThenAKeyRunsAsACommand) {
    for (const char* name : {"A.GIF", "BIRD.GIF"}) write_file(name, "");
    std::string first, last, press;
    int16_t shown = 0;
    ext_key(SCAN_F1);
    at_wait(
        [&] {
            first = row_text(2, 0, 49);
            last = row_text(24, 0, 22);
            // The prompt is drawn over the last help line from column 22, which is why the text
            // before it stops in the middle of a word.
            press = row_text(24, 22, 23);
            shown = input_state.help_shown;
        },
        'B');
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(first, "Handles up to 2000 files using mouse or keyboard.");
    EXPECT_EQ(last, "Configuring KAVO: 'con");
    EXPECT_EQ(press, "Press any key to return");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(menu_state.cursor, 1);  // 'B' found BIRD
    EXPECT_EQ(input_state.help_shown, 0);
}

TEST_F(FileMenuTest, ModeScreenListsTheThreeClasses) {
    write_file("A.GIF", "");
    std::vector<std::string> rows;
    ext_key(SCAN_ALT_F6);
    at_wait([&] { for (int r = 0; r < 8; ++r) rows.push_back(row_text(r)); }, kEnter);
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    ASSERT_EQ(rows.size(), 8u);
    // Each class takes a heading, a row of modes and a blank row, so the headings are on rows 0, 3
    // and 6. Row 7 is empty because no hi-color mode is in effect here.
    EXPECT_EQ(rows[0].substr(0, 43), "The following 16 color modes are in effect:");
    EXPECT_EQ(rows[1].substr(0, 41), "640x350   640x480   800x600   1024x768   ");
    EXPECT_EQ(rows[3].substr(0, 44), "The following 256 color modes are in effect:");
    EXPECT_EQ(rows[4].substr(0, 10), "320x200   ");
    EXPECT_EQ(rows[6].substr(0, 45), "The following hi-color modes are in effect:  ");
    EXPECT_EQ(rows[7], std::string(80, ' '));
}

TEST_F(FileMenuTest, ClicksPickModeSlotsAndTagEntries) {
    for (const char* name : {"A.GIF", "B.GIF"}) write_file(name, "");
    // A click on a slot locks that resolution at once, so both the stored index and the screen
    // size change.
    click(0, 1, 1);   // slot 0: 320x200
    click(3, 3, 2);   // right click on B: tagged, cursor stays
    click(3, 10, 2);  // past the last entry: nothing
    key(kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(settings.locked_index_256, 0);
    EXPECT_EQ(screen_mode.screen_width, 320);
    EXPECT_EQ(menu_state.cursor, 0);
    ASSERT_EQ(menu_state.tag_count, 1);
    EXPECT_EQ(menu_state.tags[0], 1);
}

TEST_F(FileMenuTest, ListStopsAt2000FilesSorted) {
    // The 100 files above the limit must be dropped without harm to the list. Which 2000 are kept
    // is not checked, only their number and order.
    for (int i = 0; i < 2100; ++i) write_file("P" + std::to_string(10000 + i) + ".GIF", "");
    bool sorted = true;
    at_wait(
        [&] {
            for (int16_t i = 1; i < menu_state.count; ++i) {
                // The comparison is strict, so a file listed twice would fail as well. The index
                // is cast back because i - 1 is computed as int.
                sorted = sorted && std::string(entry_at(static_cast<int16_t>(i - 1)).text.data(), 18) <
                                       std::string(entry_at(i).text.data(), 18);
            }
        },
        kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(menu_state.count, 2000);
    EXPECT_TRUE(sorted);
}

TEST_F(FileMenuTest, TagsFollowTheirFilesWhenTheListIsReadAgain) {
    for (const char* name : {"A.GIF", "C.GIF", "D.GIF"}) write_file(name, "");
    std::vector<std::string> tagged;
    keys({{'D', 0}, {' ', 0}, {'C', 0}, {' ', 0}});
    // Before this step the tags are {2, 1}, for D and C. With B added and D gone the list is A, B,
    // C, so the old indexes would now mean C and B. The tags must be matched by name, which moves
    // C to 2 and drops D.
    host_.steps.push_back([this] {
        // A save adds a file and a delete removes one.
        write_file("B.GIF", "");
        std::filesystem::remove(root_ / "D.GIF");
        file_list_changed = 1;
        // Q matches no file. It is typed only to give the menu a key to handle, so that it comes
        // round to the changed list.
        pc::type_key('Q', 0);
    });
    at_wait(
        [&] {
            for (int i = 0; i < menu_state.tag_count; ++i) {
                tagged.emplace_back(entry_name(entry_at(menu_state.tags[static_cast<std::size_t>(i)])));
            }
        },
        kEsc);
    EXPECT_EQ(run_menu(), 0);
    EXPECT_EQ(tagged, (std::vector<std::string>{"C.GIF"}));
}

TEST_F(FileMenuTest, ShortSlideFileWriteLeavesTheMenuAndKeepsTheOldFile) {
    write_file("A.GIF", "");
    write_file("SHOW.SLD", "old");
    keys({{' ', 0}, {0, SCAN_ALT_S}, {'S', 0}, {'H', 0}, {'O', 0}, {'W', 0}, {kEnter, 0}, {'Y', 0}});
    // The file size limit makes the disk take only 8 bytes.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit small = kept;
    // Only the soft limit is lowered, so it can be raised again without privileges. The slide file
    // would be 4 + 6 + 6 = 16 bytes and cannot fit in 8.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing but the menu runs before it is lifted
    // again. The checks come later because their output may go to a file too.
    const int result = run_menu();
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, previous);
    // No Escape was given: the failed write itself ends the menu, with an error instead of 0.
    EXPECT_EQ(result, FILE_ERROR);
    EXPECT_EQ(read_host_file("SHOW.SLD"), "old");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
    // Only A.GIF and SHOW.SLD remain, so the partly written file has been removed.
    EXPECT_EQ(files, 2);
}

// The menu lists C:\LINK, a link to a directory inside the drive. The link
// is swapped for one to the outside just when Alt+S goes to the host for the
// slide file, and the list is read again afterwards: nothing is written or
// listed outside the drive.
TEST_F(FileMenuTest, LinkSwappedToTheOutsideWhileTheMenuIsUpLeadsNowhere) {
    namespace fs = std::filesystem;
    TempDrive outside;
    ASSERT_TRUE(outside.make("kavo-outside"));
    outside.write("SECRET.GIF", "secret");
    write_file("PICS/A.GIF", small_gif());
    // The relative target is resolved from the folder that holds the link, so it leads to PICS
    // inside the drive.
    fs::create_symlink("PICS", root_ / "LINK");
    set_text(settings.work_dir, "C:\\LINK\\");
    set_text(settings.file_spec, "C:\\LINK\\*.*");
    auto listed = [] {
        std::vector<std::string> names;
        for (int16_t i = 0; i < menu_state.count; ++i) names.emplace_back(entry_name(entry_at(i)));
        return names;
    };
    std::vector<std::string> before, after;
    std::string message;
    bool swapped = false;
    // The hook gets the path relative to the drive root, with forward slashes and the added
    // extension. The new link is made under another name and renamed over LINK, since
    // create_symlink cannot replace an existing one. The flag limits this to one swap and later
    // proves that the hook ran.
    pc::dos::set_host_hooks({[&](std::string_view rel) {
                                 if (swapped || rel != "LINK/SHOW.SLD") return;
                                 fs::create_symlink(outside.root(), root_ / "SWAP");
                                 fs::rename(root_ / "SWAP", root_ / "LINK");
                                 swapped = true;
                             },
                             {}});
    at_wait([&] { before = listed(); }, ' ');  // tag A.GIF
    keys({{0, SCAN_ALT_S}});
    text_keys("LINK\\SHOW\r");
    host_.steps.push_back([&] {
        message = row_text(22, 0, 22);
        // The message is read first, and only then is a new listing asked for, so that the
        // directory is read again through the swapped link.
        file_list_changed = 1;
        pc::type_key('Q', 0);
    });
    at_wait([&] { after = listed(); }, kEsc);
    // The result is not checked, because the directory the menu started in may no longer be
    // usable. What counts is what was listed and written.
    run_menu();
    // The hook refers to locals of this test, so it has to go before they do.
    pc::dos::set_host_hooks({});
    EXPECT_TRUE(swapped);
    EXPECT_EQ(before, std::vector<std::string>{"A.GIF"});
    EXPECT_EQ(message, "Can't open slide file.");
    for (const std::string& name : after) EXPECT_NE(name, "SECRET.GIF");
    std::vector<std::string> outside_files;
    for (const auto& e : fs::directory_iterator(outside.root())) outside_files.push_back(e.path().filename());
    EXPECT_EQ(outside_files, (std::vector<std::string>{"SECRET.GIF", "data"}));
    // The slide file must not have landed in the link's first target either: the save fails
    // altogether.
    EXPECT_FALSE(fs::exists(root_ / "PICS/SHOW.SLD"));
}

}  // namespace
}  // namespace kavo::test
