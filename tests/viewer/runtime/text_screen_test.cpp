/*
 * Checks the text-screen routines, the line editor, the prompt and the paragraph allocator by
 * looking at what they leave in the virtual PC's memory. Text tests write through the viewer and
 * read the cells back from segment 0xB800; graphics tests do the same with pixels at 0xA000. Both
 * kinds share one fixture chain: boot the machine, set text mode 3, then, for graphics, load and
 * set a 320 by 200 mode. Keys must be typed before the call that reads them, because the call
 * waits and the host ends the program once its script is out.
 */
#include <array>
#include <string>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"
#include "tests/viewer/runtime/runtime_fixture.h"
#include "viewer/display/font.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/text_screen.h"

namespace kavo::test {
namespace {

// Reads cells straight from video memory and not through the viewer, so a mistake in the viewer's
// own addressing can't hide itself.
class TextScreenTest : public MenuTest {
protected:
    void SetUp() override {
        // The base set-up boots the machine, so it has to run before a video mode can be set.
        MenuTest::SetUp();
        ASSERT_EQ(set_video_mode(3, 0, 0, 0), 0);
    }

    static uint8_t cell_char(int row, int col) {
        // A cell is two bytes, the character at the even offset and the attribute after it. Row 3,
        // column 9 is cell 249, so its character is at 498 and its attribute at 499.
        return pc::read8(0xB800, static_cast<uint16_t>((row * 80 + col) * 2));
    }
    static uint8_t cell_attr(int row, int col) {
        return pc::read8(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
    }
    static std::string row_text(int row, int col, int count) {
        std::string s;
        // There is no stop at column 80: a count that runs past the end of a row goes on into the
        // next one.
        for (int i = 0; i < count; ++i) s += static_cast<char>(cell_char(row, col + i));
        return s;
    }

    // Types a script of keys: "\x1b" Escape, "\b" Backspace, "\r" Enter;
    // '~' stands for an extended key (F1).
    static void type_script(std::string_view keys) {
        for (char k : keys) {
            if (k == '~') {
                // An extended key arrives as character 0 with the key in the scan code, which is
                // why '~' itself can't be typed by a script.
                type(0, SCAN_F1);
            } else {
                type(static_cast<uint8_t>(k));
            }
        }
    }
};

TEST_F(TextScreenTest, BuildStringNeverOverflowsItsDestination) {
    struct Case {
        std::size_t size;
        std::string expected;
    };
    // The pieces join to 8 characters, so size 9 is the exact fit with the closing zero, and size
    // 6 keeps 5. The empty piece must not end the joining.
    const std::array<Case, 5> cases = {{
        {1, ""}, {2, "a"}, {6, "abcde"}, {9, "abcdefgh"}, {20, "abcdefgh"},
    }};
    for (const Case& c : cases) {
        // Four guard bytes follow the part handed over; they must still be '#' afterwards.
        std::vector<char> storage(c.size + 4, '#');
        char* result = build_string(std::span<char>(storage.data(), c.size), {"abc", "", "de", "fgh"});
        EXPECT_EQ(result, storage.data());
        EXPECT_EQ(std::string(storage.data()), c.expected) << c.size;
        for (std::size_t i = c.size; i < storage.size(); ++i) EXPECT_EQ(storage[i], '#') << c.size;
    }
    // With size 0 there is no room even for the closing zero, so nothing may be written.
    std::array<char, 1> none{'#'};
    build_string(std::span<char>(none.data(), 0), {"abc"});
    EXPECT_EQ(none[0], '#');
}

TEST_F(TextScreenTest, PutTextWritesCellsAndStopsAtTheEndOfTheScreen) {
    put_text(3, 5, 0x1E, "Hello");
    EXPECT_EQ(row_text(3, 5, 5), "Hello");
    EXPECT_EQ(cell_attr(3, 9), 0x1E);
    // 80 * 25 * 2 = 4000 is the first byte behind the visible page. Its value is noted beforehand
    // and not assumed.
    const uint8_t after = pc::read8(0xB800, 4000);
    // Column 78 of the last row is offset 3996, so W and X take the last two cells and Y would
    // land on 4000.
    put_text(24, 78, 0x4F, "WXYZ");
    EXPECT_EQ(row_text(24, 78, 2), "WX");
    EXPECT_EQ(pc::read8(0xB800, 4000), after);
}

TEST_F(TextScreenTest, ClearAndCursor) {
    put_text(10, 10, 0x07, "junk");
    // The cursor is moved away from the corner so that the clear has something to bring home.
    set_cursor(7, 9);
    clear_text_screen(0x1E);
    EXPECT_EQ(get_cursor().row, 0);
    EXPECT_EQ(get_cursor().col, 0);
    for (auto [row, col] : {std::pair{0, 0}, {10, 10}, {24, 79}}) {
        EXPECT_EQ(cell_char(row, col), ' ');
        EXPECT_EQ(cell_attr(row, col), 0x1E);
    }
    set_cursor(12, 34);
    EXPECT_EQ(get_cursor().row, 12);
    EXPECT_EQ(get_cursor().col, 34);

    set_cursor(2, 3);
    // The five characters fill columns 3 to 7, column 8 keeps its blank, and the cursor stays
    // where it was.
    repeat_char('=', 0x4E, 5);
    EXPECT_EQ(row_text(2, 3, 6), "===== ");
    EXPECT_EQ(cell_attr(2, 7), 0x4E);
    EXPECT_EQ(get_cursor().col, 3);
}

TEST_F(TextScreenTest, HideCursorTogglesBitFiveOfTheStartLine) {
    // BIOS video function 3 returns the cursor shape, with the start line in CH. Asking the BIOS
    // checks the state the machine really holds.
    auto start_line = [] {
        pc::Regs r;
        r.ax = 0x0300;
        pc::int10(r);
        return r.ch();
    };
    const uint8_t shown = start_line();
    hide_cursor(1);
    EXPECT_EQ(start_line(), shown | 0x20);
    hide_cursor(0);
    EXPECT_EQ(start_line(), shown & ~0x20);
}

TEST_F(TextScreenTest, DerivedColoursComeFromTheTextAttribute) {
    mode_structures().text_attribute = 0x1E;
    EXPECT_EQ(text_attribute(), 0x1E);
    EXPECT_EQ(message_attribute(), 0x1C);
    EXPECT_EQ(tagged_attribute(), 0x1D);
    EXPECT_EQ(current_slot_attribute(), 0x1E);
    EXPECT_EQ(slot_attribute(), 0x19);
    // 0xF2 has background bits 0x70 once the blink bit is masked off; with the message foreground
    // 0x0C that makes 0x7C, and not 0xFC.
    mode_structures().text_attribute = 0xF2;  // blink bit is not background
    EXPECT_EQ(message_attribute(), 0x7C);
}

TEST_F(TextScreenTest, MenuMessageGoesToRow22OrTheConsole) {
    mode_structures().text_attribute = 0x1E;
    screen_context.menu_active = 1;
    menu_message("No files found.");
    EXPECT_EQ(row_text(22, 0, 15), "No files found.");
    EXPECT_EQ(cell_attr(22, 0), 0x1C);

    screen_context.menu_active = 0;
    // Wipes the first message, so that the last check can tell that the console route leaves row
    // 22 alone.
    put_text(22, 0, 0x07, "               ");
    testing::internal::CaptureStdout();
    menu_message("Not enough memory");
    // The joined line is cut at 79 characters: "ab" and 77 of the 100 c's, then the line end.
    print_line({"a", "b", std::string(100, 'c')});
    // Console output has to be flushed before the capture is closed, or text still held back would
    // be missed.
    pc::console_flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Not enough memory\nab" + std::string(77, 'c') + "\n");
    EXPECT_EQ(row_text(22, 0, 3), "   ");
}

struct LineCase {
    const char* name;
    const char* keys;
    // May be larger than the buffer; the smaller of the two limits counts.
    int16_t max_length;
    // 0 when Enter ended the line, 27 when Escape did.
    int16_t result;
    const char* buffer;  // expected text (Enter) or nullptr (Escape: void)
    // Compared over its own length only. A blank at its end shows that nothing was echoed, or left
    // behind, after the text.
    const char* echo;    // what the row shows from the start column
};

class LineInputTest : public TextScreenTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInputTest, KeysGiveTheLine) {
    const LineCase& c = GetParam();
    put_text(4, 10, 0x07, "          ");
    set_cursor(4, 10);
    type_script(c.keys);
    // Eight bytes hold 7 characters and the zero, so the case with max_length 40 must come back as
    // "abcdefg".
    std::array<char, 8> buffer;
    buffer.fill('#');
    EXPECT_EQ(line_input(buffer, 0x4C, c.max_length), c.result);
    // After Escape the buffer's content is not promised, so it is not looked at.
    if (c.buffer) {
        EXPECT_STREQ(buffer.data(), c.buffer);
    }
    EXPECT_EQ(row_text(4, 10, static_cast<int>(std::string_view(c.echo).size())), c.echo);
    EXPECT_EQ(read_key_byte(), 'z');  // nothing read past Enter / Escape
}

// Characters beyond the limit are read and dropped: with a limit of 3, "abcdef" gives "abc", and
// d, e and f don't stay queued in front of 'z'. The name of each case becomes part of the test
// name, so it must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputTest,
    ::testing::Values(
        LineCase{"plain", "ab1\rz", 8, 0, "ab1", "ab1 "},
        LineCase{"stops_at_max", "abcdef\rz", 3, 0, "abc", "abc "},
        LineCase{"max_zero_takes_only_enter", "ab\b\b\rz", 0, 0, "", "  "},
        LineCase{"max_zero_escape", "ab\x1bz", 0, 27, nullptr, "  "},
        LineCase{"backspace", "ab\bc\rz", 8, 0, "ac", "ac "},
        LineCase{"backspace_at_start", "\b\bx\rz", 8, 0, "x", "x "},
        LineCase{"extended_keys_ignored", "a~b\rz", 8, 0, "ab", "ab "},
        LineCase{"escape_leaves_buffer_void", "ab\x1bz", 8, 27, nullptr, "ab"},
        LineCase{"max_beyond_buffer", "abcdefghij\rz", 40, 0, "abcdefg", "abcdefg "}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST_F(TextScreenTest, LineInputNeverTouchesTheMouse) {
    // The button is down before the line is read. Had the line editor polled the mouse, the press
    // would be used up and the poll at the end would not report it.
    click_cell(10, 22, 1);
    type_script("ok\r");
    std::array<char, 8> buffer{};
    EXPECT_EQ(line_input(buffer, 0x07, 7), 0);
    EXPECT_STREQ(buffer.data(), "ok");
    EXPECT_EQ(get_input(INPUT_POLL), KEY_OUTSIDE);  // the click is still there
}

TEST_F(TextScreenTest, PromptLineOnTheTextScreen) {
    mode_structures().text_attribute = 0x1E;
    std::array<char, 50> buffer{};
    type_script("C:\\PICS\r");
    // The prompt takes 10 columns, so the answer starts at column 10 and column 12 checks the
    // colour of the answer, not of the prompt.
    EXPECT_EQ(prompt_line("New path? ", 22, buffer, 45), 0);
    EXPECT_STREQ(buffer.data(), "C:\\PICS");
    EXPECT_EQ(row_text(22, 0, 17), "New path? C:\\PICS");
    EXPECT_EQ(cell_attr(22, 0), 0x1C);
    EXPECT_EQ(cell_attr(22, 12), 0x1C);

    // The row passed in is added to this base: 3 + 1 puts the prompt on row 4.
    screen_context.prompt_base_row = 3;
    type_script("x\x1b");
    // Escape is -1 here, not the 27 of line_input, and the typed text stays on the screen.
    EXPECT_EQ(prompt_line("Name: ", 1, buffer, 12), -1);
    EXPECT_EQ(row_text(4, 0, 7), "Name: x");
}

// ---- Graphics text ----

class DrawTextGraphics : public TextScreenTest {
protected:
    void SetUp() override {
        TextScreenTest::SetUp();
        settings.color256 = 1;
        // One byte per pixel in a single plane: 320 * 200 = 64000 bytes fit one 64 KB window, so
        // one bank is enough and pixels can be read without switching.
        ModeEntry entry{};
        entry.kind = 1;
        entry.dac_palette = 1;
        entry.reg_ax = 0x13;
        entry.width = 320;
        entry.height = 200;
        entry.colors = 256;
        entry.bytes_per_line = 320;
        entry.granularity_kb = 64;
        entry.planes = 1;
        entry.banks = 1;
        image_header.width = 320;
        image_header.height = 200;
        load_mode(entry);
        ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
        // 0x33 is neither the text colour 15 nor the background 0, so both kinds of drawn pixel
        // stand out from untouched ones.
        pc::fill(pc::linear(0xA000, 0), 0x33, 64000);
    }

    static uint8_t pixel(int x, int y) {
        return pc::read8(pc::linear(0xA000, 0) + static_cast<uint32_t>(y * 320 + x));
    }

    // Pixels that are no longer 0x33 lie inside [x0,x1) x [y0,y1).
    static void expect_changes_inside(int x0, int y0, int x1, int y1) {
        int changed = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (pixel(x, y) == 0x33) continue;
                ++changed;
                EXPECT_TRUE(x >= x0 && x < x1 && y >= y0 && y < y1) << x << "," << y;
            }
        }
        // Without this a routine that draws nothing would pass.
        EXPECT_GT(changed, 0);
    }
};

TEST_F(DrawTextGraphics, DrawsInTheFontAtTheCell) {
    // The height comes from the loaded font, while the cells are 8 pixels wide: column 3 starts at
    // x = 24 and two characters end before x = 40.
    const int height = current_font.char_height;
    draw_text(2, 3, 15, "HI");
    expect_changes_inside(24, 2 * height, 40, 3 * height);
    int foreground = 0;
    for (int y = 2 * height; y < 3 * height; ++y) {
        for (int x = 24; x < 40; ++x) {
            EXPECT_TRUE(pixel(x, y) == 15 || pixel(x, y) == 0);
            foreground += pixel(x, y) == 15;
        }
    }
    EXPECT_GT(foreground, 0);
}

TEST_F(DrawTextGraphics, TextIsCutAtTheRightEdge) {
    const int height = current_font.char_height;
    draw_text(1, 38, 15, "ABCDEFGH");  // 40 columns: only A and B fit
    expect_changes_inside(304, height, 320, 2 * height);
    // The first call has already changed the screen, so the second is judged against a full copy
    // and not against the 0x33 fill.
    std::vector<uint8_t> before;
    for (int i = 0; i < 320 * 200; ++i) before.push_back(pixel(i % 320, i / 320));
    draw_text(1, 45, 15, "X");  // wholly off the screen: nothing
    int moved = 0;
    for (int i = 0; i < 320 * 200; ++i) moved += pixel(i % 320, i / 320) != before[static_cast<size_t>(i)];
    EXPECT_EQ(moved, 0);
}

TEST_F(DrawTextGraphics, PromptEchoesAfterThePromptInTheFillColour) {
    const int height = current_font.char_height;
    pointer.fill_color = 15;
    screen_context.prompt_base_row = 4;
    std::array<char, 13> buffer{};
    type_script("ab\bcd\r");
    EXPECT_EQ(prompt_line("Name: ", 1, buffer, 12), 0);
    EXPECT_STREQ(buffer.data(), "acd");
    // "Name: acd" and the blank of the backspace: columns 0 to 8 of row 5.
    expect_changes_inside(0, 5 * height, 9 * 8, 6 * height);
    // The answer starts after the 6 columns of the prompt, at x = 48; counting only there proves
    // that the echo itself is drawn in the fill colour.
    int foreground_in_answer = 0;
    for (int y = 5 * height; y < 6 * height; ++y) {
        for (int x = 6 * 8; x < 9 * 8; ++x) foreground_in_answer += pixel(x, y) == 15;
    }
    EXPECT_GT(foreground_in_answer, 0);
}

// ---- Far memory ----

TEST_F(TextScreenTest, ParagraphMemory) {
    const uint16_t free_before = largest_free_block();
    ASSERT_GT(free_before, 0x100);
    const uint16_t seg = alloc_paragraphs(0x100);
    ASSERT_NE(seg, 0);
    // At least 0x100 paragraphs (4096 bytes) must go; the comparison leaves room for the
    // allocator's own header.
    EXPECT_LE(largest_free_block(), free_before - 0x100);
    // 0xFFFF paragraphs are almost 1 MB, more than DOS memory can offer; failure is segment 0.
    EXPECT_EQ(alloc_paragraphs(0xFFFF), 0);
    // Only the exact start of a block can be freed, and only once.
    EXPECT_EQ(free_paragraphs(static_cast<uint16_t>(seg + 1)), -1);
    EXPECT_EQ(free_paragraphs(seg), 0);
    EXPECT_EQ(free_paragraphs(seg), -1);
    // The full size is back, so the block has joined its free neighbour and the refused calls took
    // nothing.
    EXPECT_EQ(largest_free_block(), free_before);
}

}  // namespace
}  // namespace kavo::test
