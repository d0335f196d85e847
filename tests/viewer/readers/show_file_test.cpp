// The show-one-file flow with a small test reader in the reader table: mode
// choice, placement, the picture buffer, errors and their messages.
#include <gtest/gtest.h>

#include <string>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "pc/services/keyboard.h"
#include "tests/viewer/startup/machine_fixture.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::test {
namespace {

// The tests put two small functions into one slot of the reader table and then drive show_file, so
// mode choice, placement and buffering run on pictures of known size. picture_file writes the four
// size bytes, test_header turns them into image_header, and test_decode hands rows to the context
// and counts them. Results are read from the scanned-out frame or from the global records
// settings, screen_mode and work_areas. Since that state is shared, start_up must run before a
// picture is shown, and again after a case calls reset_records.
constexpr int16_t TEST_READER = 3;  // the PCX slot: files named *.PCX
// Counts the rows of every decode since it was last zeroed. It is not one of the reset records, so
// a test that loops must clear it itself.
int rows_drawn = 0;

// Test files: width and height (2 bytes each, little-endian), then nothing.
// Every pixel is colour 1 (white); the palette has black at 0.
int16_t test_header(DecodeContext& ctx) {
    std::array<uint8_t, 4> header{};
    // A file shorter than the four size bytes ends here; the one-byte SHORT.PCX takes this path.
    if (ctx.read(header) != 4) return NOT_VALID;
    // Low byte first: a width of 300 is stored as 2C 01 and becomes 0x2C | 1 << 8 = 300.
    image_header.width = static_cast<uint16_t>(header[0] | header[1] << 8);
    image_header.height = static_cast<uint16_t>(header[2] | header[3] << 8);
    image_header.color_count = 2;
    image_header.palette_source = 1;
    image_header.file_palette[0] = {0, 0, 0};
    image_header.file_palette[1] = {255, 255, 255};
    image_header.map_count = 1;
    return 0;
}

int16_t test_decode(DecodeContext& ctx) {
    ctx.prepare();
    for (uint16_t row = 0; row < image_header.height; ++row) {
        // The fill and put_row use the same visible width, so the row handed over never holds
        // bytes left from an earlier one.
        std::fill_n(surface.line_buffer.begin(), screen_mode.visible_width, uint8_t{1});
        ctx.put_row(image_header.origin_x, static_cast<uint16_t>(image_header.origin_y + row),
                    screen_mode.visible_width, 1);
        ++rows_drawn;
        // The poll comes after the row is counted, so an Escape already waiting still leaves one
        // row drawn.
        if (ctx.poll() == KEY_ESCAPE) return KEY_ESCAPE;
    }
    return 0;
}

class ShowFileTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The entry is saved before it is overwritten; the table outlives the test, and TearDown
        // needs the real reader to put back.
        saved_entry_ = reader_table[TEST_READER];
        reader_table[TEST_READER].header = test_header;
        reader_table[TEST_READER].decode = test_decode;
        rows_drawn = 0;
        start_up();
    }
    void TearDown() override {
        reader_table[TEST_READER] = saved_entry_;
        MachineTest::TearDown();
    }

    // What start-up does before a picture is shown.
    static void start_up() {
        check_display();
        scan_mode_lists();
        settings.no_file_name = 1;
    }

    void picture_file(const std::string& name, uint16_t width, uint16_t height) {
        const char bytes[4] = {static_cast<char>(width & 0xFF), static_cast<char>(width >> 8),
                               static_cast<char>(height & 0xFF), static_cast<char>(height >> 8)};
        // The length is passed because the size bytes may be zero: a height of 200 is C8 00, and a
        // string ended by its first zero would lose bytes.
        write_file(name, std::string(bytes, 4));
    }

    // First lit column and row of the screen, or -1.
    static std::pair<int, int> first_lit() {
        pc::Frame frame;
        pc::scanout(frame);
        // Rows are searched from the top and columns from the left, so for a solid rectangle the
        // first pixel that is not black is its top left corner.
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (frame.rgb[static_cast<std::size_t>(y * frame.width + x)] != 0) return {x, y};
            }
        }
        return {-1, -1};
    }

    // The size comes from the scanned frame and not from screen_mode, so it shows that the mode
    // was really set.
    static std::pair<int, int> screen_size() {
        pc::Frame frame;
        pc::scanout(frame);
        return {frame.width, frame.height};
    }

private:
    ReaderDescriptor saved_entry_{};
};

TEST_F(ShowFileTest, CentresThePictureAndKeepsItOnAByteIn16Colours) {
    struct Case {
        const char* name;
        int16_t color256, locked_index;
        int left, top;
    };
    // On 640 x 480 a 300 x 200 picture is centred at (640 - 300) / 2 = 170 and (480 - 200) / 2 =
    // 140. In 16 colours the left edge drops to the multiple of 8 below it, 168.
    for (const Case c : {Case{"256 colours", 1, 3, 170, 140}, Case{"16 colours", 0, 1, 168, 140}}) {
        SCOPED_TRACE(c.name);
        // The first case leaves its margin in the settings, so the second must start from fresh
        // records.
        reset_records();
        start_up();
        rows_drawn = 0;
        settings.locked_resolution = 1;
        settings.color256 = c.color256;
        // Each colour depth has its own locked index: 3 in the 256-colour list and 1 in the
        // 16-colour list both lead to 640 x 480.
        if (c.color256) settings.locked_index_256 = c.locked_index;
        else settings.locked_index_16 = c.locked_index;
        picture_file("WIDE.PCX", 300, 200);
        ASSERT_EQ(show_file("WIDE.PCX", 0, 0), 0);
        EXPECT_EQ(screen_size(), std::make_pair(640, 480));
        EXPECT_EQ(first_lit(), std::make_pair(c.left, c.top));
        EXPECT_EQ(settings.left_margin, c.left);
        EXPECT_EQ(screen_mode.left, c.left);
        EXPECT_EQ(rows_drawn, 200);
    }
}

TEST_F(ShowFileTest, GivenMarginsAreUsedAndKept) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    settings.left_margin_given = 1;
    settings.left_margin = 20;
    picture_file("HUGE.PCX", 700, 100);  // wider than the screen
    ASSERT_EQ(show_file("HUGE.PCX", 0, 0), 0);
    // Only the left margin is given, so the top is still centred: (480 - 100) / 2 = 190.
    EXPECT_EQ(first_lit(), std::make_pair(20, 190));
    EXPECT_EQ(settings.left_margin, 20);
    EXPECT_EQ(settings.left_margin_given, 1);
}

TEST_F(ShowFileTest, DoublingOnlyForPicturesUpToHalfTheScreen) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    settings.double_size = 1;
    // Half of 640 is 320, so 321 is the first width that cannot be doubled. show_file clears the
    // setting, which is why it is set again for the second picture.
    picture_file("BIG.PCX", 321, 10);
    ASSERT_EQ(show_file("BIG.PCX", 0, 0), 0);
    EXPECT_EQ(settings.double_size, 0);

    settings.double_size = 1;
    picture_file("SMALL.PCX", 100, 10);
    ASSERT_EQ(show_file("SMALL.PCX", 0, 0), 0);
    EXPECT_EQ(settings.double_size, 1);
    // The header holds the doubled width after the call, not the width in the file.
    EXPECT_EQ(image_header.width, 200);
}

TEST_F(ShowFileTest, FailuresReturnTheirCodeWithoutSettingAMode) {
    EXPECT_EQ(show_file("MISSING.PCX", 0, 0), CANT_OPEN);
    write_file("SHORT.PCX", "x");
    EXPECT_EQ(show_file("SHORT.PCX", 0, 0), NOT_VALID);
    write_file("OTHER.BMP", "BX............");
    EXPECT_EQ(show_file("OTHER.BMP", 0, 0), NOT_VALID);  // not a BMP file
    EXPECT_TRUE(pc::text_mode_active());
    // A failed call must also give back what it took: no open file handle and no decode buffer may
    // remain.
    EXPECT_EQ(image_header.file_handle, NO_FILE);
    EXPECT_TRUE(work_areas.decode_buffer.empty());
}

TEST_F(ShowFileTest, HeaderOnlyReturnsThePaletteResult) {
    picture_file("INFO.PCX", 64, 32);
    EXPECT_EQ(show_file("INFO.PCX", SHOW_HEADER_ONLY, 0), 256);  // the file palette is copied whole
    EXPECT_TRUE(pc::text_mode_active());
    EXPECT_EQ(rows_drawn, 0);
    EXPECT_EQ(image_header.width, 64);
}

TEST_F(ShowFileTest, PreloadDecodesIntoDosMemoryAndShowsItLater) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    picture_file("SLIDE.PCX", 640, 200);
    ASSERT_EQ(show_file("SLIDE.PCX", SHOW_PRELOAD, 0), 0);
    EXPECT_TRUE(pc::text_mode_active());  // nothing on the screen yet
    const uint16_t segment = work_areas.picture_buffer_segment;
    // Zero stands for no buffer, so the reads below make sense only with a segment that is not
    // zero.
    ASSERT_NE(segment, 0);
    // One byte a pixel and 16 more: 640 x 200 + 16 = 128016. The last pixel is at offset 127999,
    // well past 65535.
    EXPECT_EQ(work_areas.picture_buffer_size, 640u * 200 + 16);
    // The last row lies beyond the first 64 KB of the buffer.
    EXPECT_NE(pc::read8(pc::linear(segment, 0) + 640u * 199 + 639), 0);

    ASSERT_EQ(show_file("SLIDE.PCX", SHOW_PRELOADED, 0), 0);
    // The picture is as wide as the screen, so it starts in column 0; the top is (480 - 200) / 2 =
    // 140.
    EXPECT_EQ(first_lit(), std::make_pair(0, 140));
    EXPECT_EQ(work_areas.picture_buffer_segment, 0);  // given back
}

TEST_F(ShowFileTest, PreloadThatDoesNotFitGivesNotEnoughMemory) {
    // The picture needs 640 x 480 = 307200 bytes, far more than this machine has. Booting again
    // replaces the one prepared in SetUp, so the records and start-up steps are repeated.
    boot("default", 64);  // 64 KB of conventional memory
    reset_records();
    start_up();
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    picture_file("SLIDE.PCX", 640, 480);
    EXPECT_EQ(show_file("SLIDE.PCX", SHOW_PRELOAD, 0), NO_MEMORY);
    EXPECT_EQ(work_areas.picture_buffer_segment, 0);
    EXPECT_EQ(surface.buffered, 0);
}

TEST_F(ShowFileTest, SteppingShowsThePictureInTheNextMode) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    picture_file("STEP.PCX", 100, 100);
    ASSERT_EQ(show_file("STEP.PCX", 0, 0), 0);
    EXPECT_EQ(screen_size(), std::make_pair(640, 480));
    // Each step counts from the mode shown last, so the order of these calls matters: larger goes
    // from 640 x 480 to 800 x 600, and smaller comes back.
    ASSERT_EQ(show_file("STEP.PCX", SHOW_LARGER_MODE, 0), 0);
    EXPECT_EQ(screen_size(), std::make_pair(800, 600));
    ASSERT_EQ(show_file("STEP.PCX", SHOW_SMALLER_MODE, 0), 0);
    EXPECT_EQ(screen_size(), std::make_pair(640, 480));
}

TEST_F(ShowFileTest, EscapeStopsTheDecode) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    picture_file("TALL.PCX", 100, 300);
    // The key is queued before the call, so the first poll of the decode finds it and 299 of the
    // 300 rows are never drawn.
    pc::type_key(27, 0x01);
    EXPECT_EQ(show_file("TALL.PCX", 0, 0), KEY_ESCAPE);
    EXPECT_EQ(rows_drawn, 1);
}

TEST_F(ShowFileTest, ReaderIsChosenByTheFirstTwoCharactersOfTheExtension) {
    struct Step {
        const char* name;
        int16_t reader;
    };
    select_reader(0);
    // The steps depend on their order, because a name without a usable extension keeps the reader
    // chosen before it. PICTURE.TIFF stays at 3 from A.PCX since its extension has four letters,
    // NOEXT stays at 12, and the dot in a directory name does not count.
    for (const Step s : {Step{"A.PCX", 3}, Step{"PICTURE.TIFF", 3}, Step{"B.TIF", 12},
                         Step{"NOEXT", 12}, Step{"C.SCI", 4}, Step{"C.sce", 4}, Step{"D.IFF", 5},
                         Step{"E.FRA", 0}, Step{"F.X", 0}, Step{"G.HRZ", 13},
                         Step{"C:\\DIR.PCX\\H", 13}, Step{"I.GIFX", 13}, Step{"J.LB", 5}}) {
        SCOPED_TRACE(s.name);
        choose_reader(s.name);
        EXPECT_EQ(image_header.reader_index, s.reader);
    }
}

TEST_F(ShowFileTest, ErrorMessagesStayInTheirBuffer) {
    struct Case {
        int16_t code;
        int16_t reader;
        const char* expected;
    };
    for (const Case c : {Case{CANT_OPEN, 0, "Can't open CATS.PCX"},
                         Case{NOT_VALID, 3, "CATS.PCX is not a valid PCX file"},
                         Case{FILE_ERROR, 3, "File error in CATS.PCX"},
                         Case{OUTPUT_FULL, 3, "Can't open output file, disk may be full"},
                         Case{NO_MEMORY, 3, "Not enough memory"},
                         Case{SIZE_CONFLICT, 3, "Image and screen sizes conflict in CATS.PCX"},
                         Case{MODE_NOT_SUPPORTED, 3, "This mode not supported."},
                         Case{NO_8514, 3, "8514A interface not present."},
                         Case{-9, 0, "Bad code in CATS.PCX"}, Case{-9, 3, ""}}) {
        SCOPED_TRACE(c.code);
        select_reader(c.reader);
        // The extension is set after the reader is selected, since the message for an invalid file
        // names it.
        image_header.extension = {'P', 'C', 'X', 0};
        std::array<char, MESSAGE_SIZE> message{};
        error_message(c.code, "CATS.PCX", message);
        EXPECT_EQ(std::string(message.data()), c.expected);
    }
    const std::string long_name(200, 'N');
    std::array<char, MESSAGE_SIZE> message{};
    error_message(NOT_VALID, long_name.c_str(), message);
    const std::string text(message.data());
    // One place is kept for the terminating zero. An overlong name is cut, not the words after it:
    // the last 26 characters are two letters of the name and the whole 24-character ending.
    EXPECT_EQ(text.size(), MESSAGE_SIZE - 1);
    EXPECT_EQ(text.substr(text.size() - 26), "NN is not a valid PCX file");
}

TEST_F(ShowFileTest, ReportsGoToTheTextRowOrTheConsole) {
    select_reader(3);
    report_error(CANT_OPEN, "X.PCX");
    std::string row;
    for (int col = 0; col < 16; ++col) row += static_cast<char>(pc::text_cell(kMessageRow, col).ch);
    EXPECT_EQ(row, "Can't open X.PCX");
    EXPECT_EQ(pc::text_cell(kMessageRow, 0).attr, message_attribute());

    settings.return_to_caller = 1;
    testing::internal::CaptureStdout();
    report_error(NO_MEMORY, "X.PCX");
    // Code 0 must print nothing, so the captured text holds just the line of the call before.
    report_error(0, "X.PCX");
    pc::console_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not enough memory\n");
}

TEST_F(ShowFileTest, ReportOnAPictureUsesItsLastTextRow) {
    settings.locked_resolution = 1;
    settings.locked_index_256 = 3;
    picture_file("DARK.PCX", 10, 10);
    ASSERT_EQ(show_file("DARK.PCX", 0, 0), 0);
    // The picture is wiped first, so whatever is lit afterwards belongs to the message.
    clear_display(640, 480, kWindowSegment);
    report_error(CANT_OPEN, "X.PCX");
    const auto lit = first_lit();
    // The message has 16 characters of 8 pixels, so its first lit pixel lies left of column 128,
    // and in the bottom 16 pixel rows, from 464 on.
    EXPECT_GE(lit.second, 480 - 16);
    EXPECT_LT(lit.first, 8 * 16);
}

}  // namespace
}  // namespace kavo::test
