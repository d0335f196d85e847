/*
 * Feeds synthetic key presses and mouse clicks to get_input and checks the code it returns in its
 * four modes. A character key or a zone with a plain code comes back directly; an extended key in
 * INPUT_WAIT, or a click on its label, comes back as 0 with the scan code queued for a second
 * read. Which zones apply depends on the mode argument and on shared globals such as graphics_on,
 * help_shown and bytes_per_pixel. A reported press is latched, so tests that click repeatedly call
 * release() in between and read any queued scan code before the next click.
 */
#include <array>

#include "tests/viewer/runtime/runtime_fixture.h"

namespace kavo::test {
namespace {

using InputTestFixture = MenuTest;

// Button bit masks: 1 | 2 = 3 means both are held.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kBoth = 3;

// ---- Keys ----

TEST_F(InputTestFixture, PollWithNothingPressedReturnsZeroWithoutWaiting) {
    EXPECT_EQ(get_input(INPUT_POLL), 0);
    EXPECT_EQ(host_.idles, 0);
    // The same with the button held over a zone already reported.
    click_cell(10, 22, kLeft);
    // The first poll reports the press and latches it. The button is still down at the second
    // poll, which must return 0 without an idle call.
    EXPECT_EQ(get_input(INPUT_POLL), KEY_OUTSIDE);
    EXPECT_EQ(get_input(INPUT_POLL), 0);
    EXPECT_EQ(host_.idles, 0);
}

TEST_F(InputTestFixture, CharacterKeysFoldLettersInEveryMode) {
    struct Case {
        uint8_t ascii;
        int16_t expected;
    };
    // 'a' and 'z' are the ends of the folded range. '{' is 0x7B, one past 'z' (0x7A), so it
    // catches a range that is one too wide.
    const std::array<Case, 6> cases = {{
        {'a', 'A'}, {'A', 'A'}, {'z', 'Z'}, {'5', '5'}, {'{', '{'}, {13, 13},
    }};
    for (int16_t mode : {INPUT_WAIT, INPUT_POLL, INPUT_WAIT_SCAN, INPUT_TREE}) {
        for (const Case& c : cases) {
            // The scan code is the same for every character, so the result can depend on the ASCII
            // byte alone.
            type(c.ascii, 0x10);
            EXPECT_EQ(get_input(mode), c.expected) << "mode " << mode << " key " << int{c.ascii};
            EXPECT_FALSE(key_byte_available());
        }
    }
}

TEST_F(InputTestFixture, ExtendedKeysByMode) {
    // Waiting modes without scan: 0, then the scan code unfolded by the plain read.
    for (int16_t mode : {INPUT_WAIT, INPUT_TREE}) {
        type(0, SCAN_ALT_F10);
        EXPECT_EQ(get_input(mode), 0);
        // This second read must give 0x71 and not the folded 0x51. It also empties the queue
        // before the next mode is tried.
        EXPECT_EQ(read_key_byte(), SCAN_ALT_F10);
    }
    // Scan modes: the scan code itself, folded like a letter (0x71 'q' -> 0x51).
    for (int16_t mode : {INPUT_POLL, INPUT_WAIT_SCAN}) {
        type(0, SCAN_F1);
        EXPECT_EQ(get_input(mode), SCAN_F1);
        type(0, SCAN_ALT_F10);
        EXPECT_EQ(get_input(mode), 0x51);
        EXPECT_FALSE(key_byte_available());
    }
}

TEST_F(InputTestFixture, WaitingModesWaitForTheKey) {
    host_.steps = {[] {}, [] { pc::type_key('x', 0x2D); }};
    // Each idle call runs one step: the first does nothing and the second types 'x', so two idles
    // pass before 'X' is returned.
    EXPECT_EQ(get_input(INPUT_WAIT_SCAN), 'X');
    EXPECT_EQ(host_.idles, 2);
}

TEST_F(InputTestFixture, KeyClearsAndClickSetsTheClickFlag) {
    click_cell(10, 22, kLeft);
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_OUTSIDE);
    EXPECT_EQ(input_state.last_was_click, 1);
    // The button from the click above is still held, but its press is latched, so the space is
    // what this call returns.
    type(' ');
    EXPECT_EQ(get_input(INPUT_WAIT), ' ');
    EXPECT_EQ(input_state.last_was_click, 0);
}

TEST_F(InputTestFixture, SlideShowCountsKeysReadInScanModesOnly) {
    settings.slide_show = 1;
    // All four keys are queued up front and read in this order, one per call. The first space is
    // the pause and 'q' and F1 are the two other keys; the last space goes through INPUT_WAIT, so
    // pause_count stays at 1 instead of reaching 2.
    type(' ');
    type('q');
    type(0, SCAN_F1);
    type(' ');
    EXPECT_EQ(get_input(INPUT_POLL), ' ');
    EXPECT_EQ(get_input(INPUT_WAIT_SCAN), 'Q');
    EXPECT_EQ(get_input(INPUT_POLL), SCAN_F1);
    EXPECT_EQ(get_input(INPUT_WAIT), ' ');  // not counted
    EXPECT_EQ(input_state.pause_count, 1);
    EXPECT_EQ(input_state.other_key_count, 2);
}

TEST_F(InputTestFixture, NoMouseReadsTheKeyboardOnly) {
    pc::mouse_set_present(false);
    // mouse_present is refreshed by the reset, so the reset has to follow the change of the
    // simulated hardware.
    mouse_reset();
    EXPECT_EQ(input_state.mouse_present, 0);
    EXPECT_EQ(mouse_read(), 0);
    click_cell(10, 22, kLeft);
    EXPECT_EQ(get_input(INPUT_POLL), 0);
}

// ---- Clicks: latch and buttons ----

TEST_F(InputTestFixture, HeldButtonReportsOneClick) {
    click_cell(10, 22, kLeft);
    EXPECT_EQ(get_input(INPUT_POLL), KEY_OUTSIDE);
    EXPECT_EQ(get_input(INPUT_POLL), 0);
    EXPECT_EQ(get_input(INPUT_POLL), 0);
    release();
    // Just the buttons change here and the pointer stays on its cell, so the new report comes from
    // the release and the second press, not from a movement.
    pc::mouse_host_buttons(kLeft);
    EXPECT_EQ(get_input(INPUT_POLL), KEY_OUTSIDE);
}

TEST_F(InputTestFixture, HeldButtonInWaitModeWaitsForTheNextPress) {
    click_cell(10, 22, kLeft);
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_OUTSIDE);
    // Still held: nothing new until it is released and pressed again.
    host_.steps = {[] {}, [] { pc::mouse_host_buttons(0); },
                   [] { pc::mouse_host_buttons(kRight); }};
    // Three idles pass: the button still held, its release, then a press of the other button. On
    // row 22 the right button gives the same code as the left.
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_OUTSIDE);
    EXPECT_EQ(host_.idles, 3);
}

TEST_F(InputTestFixture, BothButtonsGiveEscapeOnEveryScreen) {
    struct Screen {
        const char* name;
        int16_t graphics;
        int16_t help;
        int16_t mode;
    };
    // Cell (3, 5) is a list entry on the menu and plain picture area in graphics, where one button
    // alone gives other codes. Getting Escape on all five rows shows that the two-button test
    // comes before the zone lookup.
    const std::array<Screen, 5> screens = {{
        {"menu", 0, 0, INPUT_WAIT},
        {"tree", 0, 0, INPUT_TREE},
        {"menu help", 0, 1, INPUT_WAIT},
        {"picture", 1, 0, INPUT_WAIT},
        {"command screen", 1, 1, INPUT_WAIT_SCAN},
    }};
    screen_mode.bytes_per_pixel = 1;
    for (const Screen& s : screens) {
        mode_selection.graphics_on = s.graphics;
        input_state.help_shown = s.help;
        click_cell(3, 5, kBoth);
        EXPECT_EQ(get_input(s.mode), KEY_ESCAPE) << s.name;
        // Without the release the latch would hold, and the next waiting call would sit there
        // until a new press.
        release();
    }
}

TEST_F(InputTestFixture, RightButtonInPollIsEscape) {
    // On a list entry, where a right click in the other modes is an entry click.
    click_cell(3, 5, kRight);
    EXPECT_EQ(get_input(INPUT_POLL), KEY_ESCAPE);
    release();
    click_cell(3, 5, kRight);
    // Entries start on row 2, so row 5 in the first column is entry 5 - 2 = 3 of the page.
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_ENTRY_CLICK + 3);
    // The code is the same for either button, so a caller has to look at mouse_buttons to tell a
    // right click on an entry from a left one.
    EXPECT_EQ(input_state.mouse_buttons, kRight);
    release();
    // With a picture on the screen the right button would otherwise be '/'.
    mode_selection.graphics_on = 1;
    click_cell(3, 5, kRight);
    EXPECT_EQ(get_input(INPUT_POLL), KEY_ESCAPE);
}

// ---- Extended-key zones read exactly like the keys ----

TEST_F(InputTestFixture, F1AndAClickOnF1HelpGiveTheSameTwoReads) {
    // The real key gives the reference pair for the clicks below. Its values are checked at the
    // end, so two equal but wrong results do not pass.
    type(0, SCAN_F1);
    const int16_t key_first = get_input(INPUT_WAIT);
    const int16_t key_second = read_key_byte();

    for (int col : {36, 39, 42}) {  // "F1=Help" covers columns 36-42
        click_cell(col, 23, kLeft);
        EXPECT_EQ(get_input(INPUT_WAIT), key_first) << col;
        EXPECT_EQ(read_key_byte(), key_second) << col;
        EXPECT_FALSE(key_byte_available());
        release();
    }
    EXPECT_EQ(key_first, 0);
    EXPECT_EQ(key_second, SCAN_F1);
}

TEST_F(InputTestFixture, ClickOnAnExtendedKeyInPollModeArrivesAsItsScanCode) {
    click_cell(76, 24, kLeft);  // PgDn
    // The click queues the scan code and returns 0, which in this mode looks the same as no input.
    // The next poll then takes the code from the queue; the button is still held, but the latch
    // keeps the label from being reported twice.
    EXPECT_EQ(get_input(INPUT_POLL), 0);
    EXPECT_EQ(get_input(INPUT_POLL), SCAN_PGDN);
}

// ---- Menu zones ----

struct ZoneCase {
    int col;
    int row;
    int16_t mode;
    int16_t code;   // returned code; 0 with `scan` pushed
    int16_t scan;   // pushed scan code, or -1
};

class MenuZones : public MenuTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(MenuZones, ClickGivesTheCodeOfTheLabel) {
    const ZoneCase& c = GetParam();
    // A page that does not start at 0 shows that the entry code counts from the start of the list
    // and not from the top of the screen.
    screen_context.page_top = 40;
    click_cell(c.col, c.row, kLeft);
    EXPECT_EQ(get_input(c.mode), c.code);
    if (c.scan >= 0) {
        // ASSERT ends the case here, before a read from an empty queue.
        ASSERT_TRUE(key_byte_available());
        EXPECT_EQ(read_key_byte(), c.scan);
    }
    EXPECT_FALSE(key_byte_available());
}

// Negative, so it cannot be mistaken for a scan code.
constexpr int16_t kNone = -1;

// The list fills rows 2 to 21 in four columns of 20 cells, giving page_top + (col / 20) * 20 + row
// - 2. Cell (25, 7) is 40 + 20 + 5 = 65 and cell (79, 21) is 40 + 60 + 19 = 119. Neighbouring
// cells pin the label borders: on row 0, column 29 is still F4 and column 30 is F9. The mode
// matters too: (3, 24) is F6 on the menu but Alt+S in the tree.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuZones,
    ::testing::Values(
        ZoneCase{0, 0, INPUT_WAIT, 0, SCAN_F4}, ZoneCase{29, 0, INPUT_WAIT, 0, SCAN_F4},
        ZoneCase{30, 0, INPUT_WAIT, 0, SCAN_F9}, ZoneCase{79, 0, INPUT_TREE, 0, SCAN_F9},
        ZoneCase{0, 2, INPUT_WAIT, KEY_ENTRY_CLICK + 40, kNone},
        ZoneCase{79, 21, INPUT_WAIT, KEY_ENTRY_CLICK + 40 + 60 + 19, kNone},
        ZoneCase{25, 7, INPUT_TREE, KEY_ENTRY_CLICK + 40 + 20 + 5, kNone},
        ZoneCase{50, 22, INPUT_WAIT, KEY_OUTSIDE, kNone},
        ZoneCase{0, 23, INPUT_WAIT, ' ', kNone}, ZoneCase{7, 23, INPUT_WAIT, 0, SCAN_ALT_T},
        ZoneCase{14, 23, INPUT_WAIT, 0, SCAN_ALT_U}, ZoneCase{16, 23, INPUT_WAIT, 13, kNone},
        ZoneCase{34, 23, INPUT_WAIT, 27, kNone}, ZoneCase{44, 23, INPUT_WAIT, 0, SCAN_F2},
        ZoneCase{60, 23, INPUT_WAIT, 0, SCAN_F3}, ZoneCase{71, 23, INPUT_WAIT, 0, SCAN_F4},
        ZoneCase{74, 23, INPUT_WAIT, 0, SCAN_LEFT}, ZoneCase{79, 23, INPUT_WAIT, 0, SCAN_RIGHT},
        ZoneCase{1, 24, INPUT_WAIT, 0, SCAN_F5}, ZoneCase{3, 24, INPUT_WAIT, 0, SCAN_F6},
        ZoneCase{14, 24, INPUT_WAIT, 0, SCAN_F7}, ZoneCase{31, 24, INPUT_WAIT, 0, SCAN_F8},
        ZoneCase{45, 24, INPUT_WAIT, 0, SCAN_F9}, ZoneCase{47, 24, INPUT_WAIT, 0, SCAN_ALT_F9},
        ZoneCase{69, 24, INPUT_WAIT, 0, SCAN_F10}, ZoneCase{71, 24, INPUT_WAIT, 0, SCAN_PGUP},
        ZoneCase{79, 24, INPUT_WAIT, 0, SCAN_PGDN},
        // The tree: drive letters on row 1, Alt+S on the left of row 24.
        ZoneCase{0, 1, INPUT_TREE, 'A', kNone}, ZoneCase{7, 1, INPUT_TREE, 'C', kNone},
        ZoneCase{3, 24, INPUT_TREE, 0, SCAN_ALT_S}, ZoneCase{15, 24, INPUT_TREE, 0, SCAN_ALT_S},
        ZoneCase{79, 24, INPUT_TREE, 0, SCAN_PGDN}));

TEST_F(InputTestFixture, ClicksBetweenLabelsAreIgnored) {
    for (auto [col, row] : {std::pair{5, 23}, {15, 23}, {35, 23}, {72, 23}, {77, 23},
                            {2, 24}, {12, 24}, {20, 24}, {30, 24}, {57, 24}, {75, 24}}) {
        click_cell(col, row, kLeft);
        // Polling is needed here: an ignored click gives a waiting mode nothing to return.
        EXPECT_EQ(get_input(INPUT_POLL), 0) << col << "," << row;
        EXPECT_EQ(input_state.last_was_click, 0);
        EXPECT_FALSE(key_byte_available());
        release();
    }
}

TEST_F(InputTestFixture, ResolutionLabelsStoreTheSetting) {
    struct Case {
        int col;
        int16_t locked;
        int16_t automatic;
    };
    for (const Case& c : {Case{16, 1, 0}, Case{24, 0, 1}, Case{29, 0, 0}}) {
        // Both flags start at 1, a pair that no label stores, so a click that writes nothing fails
        // in every case.
        settings.locked_resolution = 1;
        settings.auto_resolution = 1;
        click_cell(c.col, 24, kLeft);
        EXPECT_EQ(get_input(INPUT_WAIT), KEY_MODE_PICKED) << c.col;
        EXPECT_EQ(settings.locked_resolution, c.locked) << c.col;
        EXPECT_EQ(settings.auto_resolution, c.automatic) << c.col;
        release();
    }
}

TEST_F(InputTestFixture, ModeSlotClickPicksAUsedSlotOfTheCurrentClass) {
    ModeStructures& ms = mode_structures();
    // A width other than 0 marks a slot as used. Slot 3 is empty in one list and filled in the
    // other, so the same slot gives opposite results depending on color256.
    ms.list_256[2].width = 640;
    ms.list_256[3].width = 0;
    ms.list_16[3].width = 800;

    settings.color256 = 1;
    settings.locked_index_256 = 1;
    settings.locked_index_16 = 0;
    click_cell(35, 1, kLeft);  // slot 3, unused in the 256-colour list
    // A refused slot must leave both stored indexes as they were.
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_REFUSED);
    EXPECT_EQ(settings.locked_index_256, 1);
    EXPECT_EQ(settings.locked_index_16, 0);
    release();

    click_cell(29, 1, kLeft);  // slot 2
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_MODE_PICKED);
    EXPECT_EQ(settings.locked_index_256, 2);
    release();

    // The class now selects the other list, where slot 3 has a width. The index stored for 256
    // colours must survive the change.
    settings.color256 = 0;
    click_cell(30, 1, kLeft);  // slot 3 of the 16-colour list
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_MODE_PICKED);
    EXPECT_EQ(settings.locked_index_16, 3);
    EXPECT_EQ(settings.locked_index_256, 2);
}

// ---- Help screens ----

TEST_F(InputTestFixture, MenuHelpZones) {
    input_state.help_shown = 1;
    struct Case {
        int col;
        int row;
        int16_t code;
        int16_t scan;
    };
    // Labels queue their scan codes, while cells such as (40, 8) and (10, 2) act as Enter and
    // return 13.
    const std::array<Case, 14> cases = {{
        {2, 5, 0, SCAN_ALT_T},   {30, 5, 0, SCAN_ALT_U}, {20, 6, 0, SCAN_ALT_M},
        {55, 7, 0, SCAN_ALT_Z},  {4, 8, 0, SCAN_ALT_R},  {40, 8, 13, kNone},
        {28, 14, 0, SCAN_F2},    {49, 15, 0, SCAN_F4},   {4, 16, 0, SCAN_F6},
        {50, 20, 0, SCAN_ALT_F9}, {1, 21, 0, SCAN_F10},  {60, 21, 13, kNone},
        {10, 2, 13, kNone},      {10, 24, 13, kNone},
    }};
    for (const Case& c : cases) {
        click_cell(c.col, c.row, kLeft);
        EXPECT_EQ(get_input(INPUT_WAIT), c.code) << c.col << "," << c.row;
        if (c.scan != kNone) {
            // Leaving this byte unread would make it the answer to the next case.
            EXPECT_EQ(read_key_byte(), c.scan) << c.col << "," << c.row;
        }
        release();
    }
    // Rows whose clicks off the labels are ignored.
    for (auto [col, row] : {std::pair{10, 5}, {40, 15}, {10, 16}, {20, 20}}) {
        click_cell(col, row, kLeft);
        EXPECT_EQ(get_input(INPUT_POLL), 0) << col << "," << row;
        release();
    }
    // The right button leaves the help screen.
    click_cell(2, 5, kRight);
    // A left click on this cell gives Alt+T in the table above, so the button decides here, not
    // the label.
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_ESCAPE);
}

TEST_F(InputTestFixture, RightButtonOnTheTreeIsEscape) {
    // With the left button this cell is drive letter C.
    click_cell(7, 1, kRight);
    EXPECT_EQ(get_input(INPUT_TREE), KEY_ESCAPE);
}

// ---- Picture zones ----

TEST_F(InputTestFixture, PictureWithoutCommandScreen) {
    mode_selection.graphics_on = 1;
    screen_mode.bytes_per_pixel = 1;
    // Both clicks hit the same cell, so the difference between '/' and Enter comes from the
    // button.
    click_cell(50, 10, kRight);
    EXPECT_EQ(get_input(INPUT_WAIT), '/');
    release();
    click_cell(50, 10, kLeft);
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_ENTER);
}

TEST_F(InputTestFixture, CommandScreenZonesByPixelSize) {
    mode_selection.graphics_on = 1;
    input_state.help_shown = 1;
    // Row 25 begins at y = 25 * 16 = 400, past the last line of a 400-line text screen, so the
    // range has to be widened for the lowest zones.
    pc::mouse_set_y_range(0, 479);
    struct Case {
        int bytes_per_pixel;
        int16_t targa;
        int col;
        int row;
        int16_t code;
        int16_t scan;
    };
    // The pixel size changes what a row means: row 3 is 'A' at one byte and Enter at three, and
    // row 25 is Alt+F10 at one byte and Enter at three. The usable width differs as well: column
    // 24 is ignored on row 13 at one byte, yet column 69 still counts on row 19 at three.
    const std::array<Case, 16> cases = {{
        {1, 0, 0, 3, 'A', kNone},  {1, 0, 23, 13, 'R', kNone},
        {1, 0, 24, 13, 0, kNone},  // beyond column 23: ignored
        {1, 0, 5, 7, 13, kNone},   {1, 1, 5, 7, 'E', kNone},
        {1, 0, 5, 20, '<', kNone}, {1, 0, 5, 21, '>', kNone},
        {1, 0, 5, 23, 0, SCAN_ALT_F}, {1, 0, 5, 25, 0, SCAN_ALT_F10},
        {1, 0, 5, 0, 13, kNone},   {1, 0, 5, 22, 13, kNone},
        {3, 0, 5, 3, 13, kNone},   // one-byte commands become Enter
        {3, 0, 5, 15, 'T', kNone}, {3, 0, 69, 19, 'Z', kNone},
        {3, 0, 5, 24, 0, SCAN_ALT_X}, {3, 0, 5, 25, 13, kNone},
    }};
    for (const Case& c : cases) {
        screen_mode.bytes_per_pixel = static_cast<uint8_t>(c.bytes_per_pixel);
        screen_context.expand_offered = c.targa;
        click_cell(c.col, c.row, kLeft);
        EXPECT_EQ(get_input(INPUT_POLL), c.code)
            << "bpp " << c.bytes_per_pixel << " col " << c.col << " row " << c.row;
        if (c.scan != kNone) {
            EXPECT_EQ(read_key_byte(), c.scan) << "row " << c.row;
        }
        // Tells an ignored click from an extended key, since both return 0: the ignored one leaves
        // no byte behind.
        EXPECT_FALSE(key_byte_available());
        release();
    }
    click_cell(5, 3, kRight);
    EXPECT_EQ(get_input(INPUT_WAIT), KEY_ESCAPE);
}

TEST_F(InputTestFixture, Mode13RowsAreEightPixelsHigh) {
    mode_selection.graphics_on = 1;
    input_state.help_shown = 1;
    screen_mode.bytes_per_pixel = 1;
    screen_mode.reg_ax = 0x13;
    pc::mouse_set_x_range(0, 319);
    pc::mouse_set_y_range(0, 199);
    click_cell(2, 9, kLeft, 8);  // y 76: row 9 of 8 pixels ('G'), row 4 of 16 ('B')
    EXPECT_EQ(get_input(INPUT_WAIT), 'G');
    // mouse_read still sees the held button after get_input has reported it. Column 2 and row 9
    // with the left button pack to 0x8902: the row byte is 0x80 | 9 and the column byte is 2.
    const uint16_t packed = mouse_read();
    EXPECT_EQ(packed & 0x7F, 2);
    EXPECT_EQ((packed >> 8) & 0x7F, 9);
    EXPECT_EQ(packed & 0x8080, 0x8000);  // left button: bit 7 of the row byte
}

}  // namespace
}  // namespace kavo::test
