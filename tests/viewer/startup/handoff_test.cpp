// The hand-off record "picdata": written at the end of a /r run and taken up
// by a later run, on the same virtual PC (the display as the first run left
// it) with the viewer's records started afresh.
#include "viewer/startup/handoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/services/console.h"
#include "tests/pc/services/file_size_limit.h"
#include "tests/pc/video/board_file.h"
#include "tests/viewer/common/board_config.h"
#include "tests/viewer/startup/machine_fixture.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/status.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::test {
namespace {

// Saves the picture on a virtual display as picdata and takes it up again as a second run would,
// checking what comes back and which records are refused. A test picks a mode with find_entry(),
// draws with show() and saves with write_handoff(). begin_run() then wipes the viewer's records
// but leaves the display and drive C: as they are, so load_handoff() has just the file and the
// machine to work from. put_picdata() can swap in altered bytes in between. The order matters: a
// begin_run() ahead of write_handoff() would wipe the state that is to be saved.
class HandoffTest : public MachineTest {
protected:
    std::string board_name() const override { return "default"; }

    void SetUp() override {
        MachineTest::SetUp();
        begin_run();
    }

    // A new run on the machine as it is: fresh records, the start-up checks
    // (a board file configures the mode block; the default board's VESA
    // BIOS rebuilds it).
    void begin_run() {
        // The reset has to come first, as it would also wipe the ignore_vesa set below.
        // check_display() comes last because it works on the settings and mode block prepared
        // here.
        reset_records();
        restore_mode_block();
        if (!board_file_.empty()) {
            configure_mode_block(pc::test::read_board_file(board_file_));
            settings.ignore_vesa = 1;
        }
        check_display();
    }
    // The name is stored before begin_run(), so that this and each later begin_run() of the test
    // configures the mode block from the same board file.
    void use_board(const std::string& board) {
        board_file_ = board;
        boot(board);
        begin_run();
    }

    // Looks through the three lists in turn and returns the first entry that matches in all four
    // values, or null. Planar 16-colour modes need planes = 4, since the default of 1 passes them
    // over. The pointer leads into the mode block, which begin_run() restores, so look the entry
    // up after begin_run() and not before.
    static const ModeEntry* find_entry(uint8_t kind, uint16_t width, uint16_t height, uint8_t planes = 1) {
        const ModeStructures& block = mode_structures();
        for (const ModeList* list : {&block.list_256, &block.list_16, &block.list_hi}) {
            for (const ModeEntry& e : *list) {
                if (e.width == width && e.height == height && e.kind == kind && e.planes == planes) return &e;
            }
        }
        return nullptr;
    }

    // A picture of width x height shown in the mode of `e`, centred, its
    // rows drawn through put_line, as a /r run leaves it.
    static void show(const ModeEntry& e, uint16_t width, uint16_t height) {
        scan_mode_lists();
        settings.color256 = e.kind != 0;
        image_header.width = width;
        image_header.height = height;
        load_mode(e);
        // The mode is set before distinct_colors(), because a BIOS mode set loads its own palette
        // and would overwrite the test colours.
        ASSERT_EQ(set_video_mode(e.reg_ax, e.reg_bx, e.reg_cx, e.reg_dx), 0);
        distinct_colors();
        // Half of what is left over goes to each side: a 200x150 picture on 640x480 gets left =
        // (640 - 200) / 2 = 220 and top = (480 - 150) / 2 = 165.
        screen_mode.left = static_cast<int16_t>((screen_mode.screen_width - screen_mode.visible_width) / 2);
        screen_mode.top = static_cast<int16_t>((screen_mode.screen_height - screen_mode.visible_height) / 2);
        settings.left_margin = screen_mode.left;
        settings.top_margin = screen_mode.top;
        // Makes the table an identity: the distance of an element from the start of the table is
        // its own index. Pixel values then reach the screen unchanged.
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(&t - surface.translate_table.data());
        const uint16_t bytes = static_cast<uint16_t>(width * screen_mode.bytes_per_pixel);
        for (uint16_t y = 0; y < screen_mode.visible_height; ++y) {
            // Neighbouring bytes differ by 3 and neighbouring rows by 1, modulo 256, so a shifted
            // row or column changes the scanned frame. Byte 10 of row 5 is 35.
            for (uint16_t x = 0; x < bytes; ++x) surface.line_buffer[x] = static_cast<uint8_t>(x * 3 + y);
            put_line(kWindowSegment, static_cast<uint16_t>(screen_mode.left), static_cast<uint16_t>(screen_mode.top + y),
                     0, width, 0);
        }
        set_text(settings.file_spec, "C:\\PICS\\CATS.GIF");
        // The numbers differ from one another (200, 201, 3, 1), so a value restored into the wrong
        // field shows up in the round trip.
        image_header.color_count = 200;
        palette_state.contrast_color = 201;
        settings.locked_index_256 = 3;
        settings.locked_index_16 = 1;
        settings.return_to_caller = 1;
    }

    // Reads the record as raw bytes; a file that is not there gives an empty vector, which fails
    // the size check in the round trip.
    std::vector<uint8_t> picdata() const {
        std::ifstream in(root() / "PICDATA", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void put_picdata(std::span<const uint8_t> bytes) const {
        write_file("PICDATA", std::string(bytes.begin(), bytes.end()));
    }

    // What a run prints on the console during `f`.
    static std::string console_of(const std::function<void()>& f) {
        testing::internal::CaptureStdout();
        f();
        // Text still held in the console's buffer has to reach stdout before the capture ends, or
        // it would be missing from the result.
        pc::console_flush();
        return testing::internal::GetCapturedStdout();
    }

private:
    // Empty for the default board. It lives outside the viewer's records, so the reset in
    // begin_run() does not lose it.
    std::string board_file_;
};

TEST_F(HandoffTest, RoundTripRestoresTheModeAndEveryDerivedGlobal) {
    struct Case {
        const char* name;
        uint8_t kind;
        uint16_t width, height;
        uint8_t planes;
    };
    for (const Case c : {Case{"320x200x256", 1, 320, 200, 1}, Case{"640x480x256 banked", 1, 640, 480, 1},
                         Case{"640x480x16 planar", 0, 640, 480, 4}, Case{"640x480 64K colours", 3, 640, 480, 1}}) {
        SCOPED_TRACE(c.name);
        // Each case boots again, so that no mode or picture of the case before can make this one
        // pass.
        boot("default");
        begin_run();
        const ModeEntry* e = find_entry(c.kind, c.width, c.height, c.planes);
        ASSERT_NE(e, nullptr);
        show(*e, 200, 150);
        ScreenMode written = screen_mode;
        written.odd_banks_high = 0;  // the default board shows no bank at B000
        // These are copied now because begin_run() below resets the globals they come from.
        const int16_t banks_needed = surface.banks_needed;
        const uint8_t window_a = chipset_state.window_a;
        const pc::Frame frame = scanned_frame();

        ASSERT_EQ(write_handoff(0), 0);
        ASSERT_EQ(picdata().size(), kHandoffSize);

        begin_run();
        // 3 is the result for an accepted record throughout these tests; a refused one gives
        // FILE_ERROR.
        ASSERT_EQ(load_handoff(), 3);
        // Both modes are compared in the byte form used for the record, so one check covers
        // everything to_bytes() writes.
        std::array<uint8_t, kScreenModeBytes> expected{}, restored{};
        to_bytes(written, expected);
        to_bytes(screen_mode, restored);
        EXPECT_EQ(restored, expected);
        EXPECT_EQ(image_header.width, 200);
        EXPECT_EQ(image_header.height, 150);
        EXPECT_EQ(settings.color256, c.kind != 0 ? 1 : 0);
        EXPECT_EQ(surface.linear_screen, c.kind != 0 ? 1 : 0);
        EXPECT_EQ(surface.packed16, 0);
        EXPECT_EQ(row_source.target_kind, c.kind);
        EXPECT_EQ(surface.mode_line_limit, written.line_limit);
        EXPECT_EQ(settings.left_margin, written.left);
        EXPECT_EQ(settings.top_margin, written.top);
        EXPECT_EQ(image_header.color_count, 200);
        // One stored value can feed several globals: the colour count also sets colors_in_use, and
        // the contrast colour 201 also becomes the text foreground.
        EXPECT_EQ(palette_state.colors_in_use, 200);
        EXPECT_EQ(palette_state.contrast_color, 201);
        EXPECT_EQ(palette_state.text_fg, 201);
        EXPECT_EQ(palette_state.text_bg, 0);
        EXPECT_EQ(settings.locked_index_256, 3);
        EXPECT_EQ(settings.locked_index_16, 1);
        EXPECT_EQ(mode_selection.chipset_index, VESA);
        EXPECT_EQ(surface.banks_needed, banks_needed);
        EXPECT_EQ(chipset_state.window_a, window_a);
        // A fresh run cannot rely on which bank is selected, so the bank comes back as unknown and
        // not as a number.
        EXPECT_EQ(surface.bank_set, kBankUnknown);
        EXPECT_EQ(surface.dest_segment, kWindowSegment);
        EXPECT_EQ(mode_selection.graphics_on, 1);
        EXPECT_EQ(current_font.char_height, 16);
        EXPECT_EQ(settings.screen_restored, 1);
        EXPECT_EQ(settings.locked_resolution, 1);
        EXPECT_EQ(image_header.map_count, 1);
        EXPECT_EQ(text_of(std::span<const char>(handoff_record.file_name)), "C:\\PICS\\CATS.GIF");
        // The palette is what the display shows, read back.
        for (int i : {0, 1, 100, 255}) {
            // distinct_colors() put i & 63 in red and i >> 6 in green as 6-bit values, and the
            // viewer's palette holds them times 4. Entry 100 is red 36 and green 1, so 144 and 4
            // are expected; entry 255 gives 252 and 12.
            const Rgb expected_color{static_cast<uint8_t>((i & 0x3F) << 2), static_cast<uint8_t>((i >> 6) << 2), 0};
            EXPECT_EQ(palette_state.current_palette[static_cast<std::size_t>(i)], expected_color) << i;
        }
        EXPECT_EQ(palette_state.saved_palette, palette_state.current_palette);
        // Loading changes nothing on the screen.
        EXPECT_EQ(scanned_frame().rgb, frame.rgb);
    }
}

TEST_F(HandoffTest, TheBiosFontComesBackWithTheFirstLockedMode) {
    const ModeEntry* e = find_entry(1, 320, 200);
    ASSERT_NE(e, nullptr);
    show(*e, 100, 100);
    // Replaces the 3 that show() stored, so it has to follow show(). With index 0 the 8-line BIOS
    // font is expected, where the round trip with index 3 gets a 16-line font.
    settings.locked_index_256 = 0;
    ASSERT_EQ(write_handoff(0), 0);
    begin_run();
    ASSERT_EQ(load_handoff(), 3);
    EXPECT_EQ(current_font.from_bios, 1);
    EXPECT_EQ(current_font.char_height, 8);
}

TEST_F(HandoffTest, FullScreenHandoffDescribesTheWholeScreen) {
    const ModeEntry* e = find_entry(1, 640, 480);
    ASSERT_NE(e, nullptr);
    show(*e, 200, 150);
    // Without this flag the record would describe the 200x150 picture at 220,165. With it the
    // visible area is the full 640x480 at 0,0, and such a record still has to pass the checks of
    // load_handoff().
    settings.full_screen_handoff = 1;
    ASSERT_EQ(write_handoff(0), 0);
    // The temporary vector behind the span lives until the end of this statement, which is long
    // enough because the result is a record of its own.
    const HandoffRecord r = handoff_from_bytes(std::span<const uint8_t, kHandoffSize>(picdata().data(), kHandoffSize));
    EXPECT_EQ(r.screen_mode.visible_width, 640);
    EXPECT_EQ(r.screen_mode.visible_height, 480);
    EXPECT_EQ(r.screen_mode.left, 0);
    EXPECT_EQ(r.screen_mode.top, 0);
    begin_run();
    EXPECT_EQ(load_handoff(), 3);
}

TEST_F(HandoffTest, OddBanksAtB000AreKeptInTheRecord) {
    use_board("tri88br");
    const ModeEntry* e = find_entry(1, 640, 480);
    ASSERT_NE(e, nullptr);
    show(*e, 640, 480);
    ASSERT_EQ(write_handoff(0), 0);
    std::vector<uint8_t> bytes = picdata();
    // Byte 14 of the record holds odd_banks_high.
    EXPECT_EQ(bytes[14], 1);

    begin_run();
    // Cleared by hand, so that a 1 left by the start-up cannot pass for the one from the record.
    surface.odd_banks_high = 0;
    ASSERT_EQ(load_handoff(), 3);
    scan_mode_lists();  // as the start-up does after the command line
    EXPECT_EQ(surface.odd_banks_high, 1);
    // A row in bank 1 reaches the screen through the odd window.
    const uint16_t row = 200;  // 200 * 640 lies in bank 1
    // show() left 200, 203, 206 and 209 in the first four pixels of this row, so a 9 read back can
    // come only from this write.
    fill_line({9, 9, 9, 9});
    ASSERT_EQ(put_line(kWindowSegment, 0, row, 0, 4, 0), 0);
    EXPECT_EQ(row_at(0, row, 4), (std::vector<int>{9, 9, 9, 9}));

    // A record without the flag would put odd banks in the wrong window.
    bytes[14] = 0;
    put_picdata(bytes);
    begin_run();
    EXPECT_EQ(load_handoff(), FILE_ERROR);
}

// Records that lie: each is refused as a whole ("File error in picdata")
// and nothing of it is used.
TEST_F(HandoffTest, RecordsThatDoNotFitTheBoardOrTheDisplayAreRefused) {
    const ModeEntry* e = find_entry(1, 640, 480);
    ASSERT_NE(e, nullptr);
    show(*e, 200, 150);
    ASSERT_EQ(write_handoff(0), 0);
    const HandoffRecord good = handoff_from_bytes(std::span<const uint8_t, kHandoffSize>(picdata().data(), kHandoffSize));
    const pc::Frame frame = scanned_frame();

    struct Lie {
        const char* what;
        std::function<void(HandoffRecord&)> change;
    };
    // Each entry spoils one thing in a good record, so a refusal points to one check. Some values
    // depend on the mode: 640x480 at one byte per pixel is 307200 bytes, which spans five 64 KB
    // banks, so banks_needed = 1 is too few. Flipping a bit of window_b gives a wrong value
    // whatever the board's flags are.
    const std::vector<Lie> lies = {
        {"kind beyond 5", [](HandoffRecord& r) { r.screen_mode.kind = 6; }},
        {"more banks than the board has", [](HandoffRecord& r) { r.screen_mode.bank_count = 200; }},
        {"zero granularity", [](HandoffRecord& r) { r.screen_mode.granularity_factor = 0; }},
        {"line limit beyond display memory", [](HandoffRecord& r) { r.screen_mode.line_limit = 60000; }},
        {"zero line limit", [](HandoffRecord& r) { r.screen_mode.line_limit = 0; }},
        {"bytes per line of another mode", [](HandoffRecord& r) { r.screen_mode.bytes_per_line = 4000; }},
        {"bits per pixel of another kind", [](HandoffRecord& r) { r.screen_mode.bits_per_pixel = 16; }},
        {"screen size of no mode", [](HandoffRecord& r) { r.screen_mode.screen_width = 4000; }},
        {"picture wider than the screen", [](HandoffRecord& r) { r.screen_mode.visible_width = 2000; }},
        {"margin beyond the screen", [](HandoffRecord& r) { r.screen_mode.left = 5000; }},
        {"negative margin", [](HandoffRecord& r) { r.screen_mode.top = -1; }},
        {"shown lines beyond the line limit",
         [](HandoffRecord& r) { r.screen_mode.shown_lines = static_cast<uint16_t>(r.screen_mode.line_limit + 1); }},
        {"odd banks on a chip without them", [](HandoffRecord& r) { r.screen_mode.odd_banks_high = 1; }},
        {"set-mode registers of no mode", [](HandoffRecord& r) { r.screen_mode.reg_bx = 0x1234; }},
        {"the 8514/A", [](HandoffRecord& r) { r.screen_mode.reg_ax = kAdapter8514; }},
        {"chip set outside the table", [](HandoffRecord& r) { r.chipset_index = 200; }},
        {"another chip set", [](HandoffRecord& r) { r.chipset_index = TS4000; }},
        {"name without its NUL", [](HandoffRecord& r) { r.file_name.fill('A'); }},
        {"locked 256-colour index outside the list", [](HandoffRecord& r) { r.locked_index_256 = 10; }},
        {"negative locked 16-colour index", [](HandoffRecord& r) { r.locked_index_16 = -1; }},
        {"contrast colour beyond the palette", [](HandoffRecord& r) { r.contrast_color = 256; }},
        {"more colours than the palette holds", [](HandoffRecord& r) { r.color_count = 257; }},
        {"fewer banks than the screen spans", [](HandoffRecord& r) { r.banks_needed = 1; }},
        {"window flags of another mode", [](HandoffRecord& r) { r.window_b ^= 1; }},
        {"ATI port the ROM does not name", [](HandoffRecord& r) { r.ati_port = 0x1CE; }},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        // A fresh copy each time, so that the changes do not add up.
        HandoffRecord r = good;
        lie.change(r);
        put_picdata(to_bytes(r));
        begin_run();
        // Taken after begin_run(), so the memcmp below shows that a refused record did not alter
        // even part of the mode.
        const ScreenMode before = screen_mode;
        EXPECT_EQ(load_handoff(), FILE_ERROR);
        EXPECT_EQ(text_of(std::span<const char>(settings.file_spec)), "picdata");
        EXPECT_EQ(settings.screen_restored, 0);
        EXPECT_EQ(settings.locked_resolution, 0);
        EXPECT_EQ(std::memcmp(&screen_mode, &before, sizeof before), 0);
        EXPECT_EQ(mode_selection.graphics_on, 0);
    }
    EXPECT_EQ(scanned_frame().rgb, frame.rgb);

    // The record itself was good.
    put_picdata(to_bytes(good));
    // Accepting the unchanged record on the same display shows that the refusals above came from
    // the changes and not from the setup.
    begin_run();
    EXPECT_EQ(load_handoff(), 3);
}

TEST_F(HandoffTest, ARecordOfAnotherModeThanTheDisplaysIsRefused) {
    const ModeEntry* e = find_entry(1, 640, 480);
    ASSERT_NE(e, nullptr);
    show(*e, 200, 150);
    ASSERT_EQ(write_handoff(0), 0);
    // Standard BIOS modes: 0x13 is 320x200 in 256 colours, 0x12 has the record's 640x480 but 16
    // colours, and 0x03 is text. The record stays valid in itself; it just no longer matches what
    // the display shows.
    for (const uint16_t other : {uint16_t{0x13}, uint16_t{0x12}, uint16_t{0x03}}) {
        SCOPED_TRACE(other);
        set_video_mode(other, 0, 0, 0);
        begin_run();
        EXPECT_EQ(load_handoff(), FILE_ERROR);
        EXPECT_EQ(settings.screen_restored, 0);
    }
}

TEST_F(HandoffTest, MissingShortAndEmptyRecords) {
    begin_run();
    // No file at all gives CANT_OPEN, while a file that is there but too short, even an empty one,
    // gives FILE_ERROR below.
    EXPECT_EQ(load_handoff(), CANT_OPEN);
    EXPECT_EQ(text_of(std::span<const char>(settings.file_spec)), "picdata");

    const ModeEntry* e = find_entry(1, 320, 200);
    ASSERT_NE(e, nullptr);
    show(*e, 100, 100);
    ASSERT_EQ(write_handoff(0), 0);
    std::vector<uint8_t> bytes = picdata();
    // Each size keeps the first bytes of a good record, so length alone is the reason for refusal,
    // down to a single missing byte.
    for (std::size_t size : {std::size_t{0}, std::size_t{38}, kHandoffSize - 1}) {
        SCOPED_TRACE(size);
        put_picdata(std::span<const uint8_t>(bytes.data(), size));
        begin_run();
        EXPECT_EQ(load_handoff(), FILE_ERROR);
        EXPECT_EQ(text_of(std::span<const char>(settings.file_spec)), "picdata");
        EXPECT_EQ(settings.screen_restored, 0);
    }
}

TEST_F(HandoffTest, AFailedRunWritesNoRecord) {
    const ModeEntry* e = find_entry(1, 320, 200);
    ASSERT_NE(e, nullptr);
    show(*e, 100, 100);
    // The screen is ready to be handed over, so the error passed in is the one reason not to
    // write. It comes back unchanged as the result.
    EXPECT_EQ(write_handoff(FILE_ERROR), FILE_ERROR);
    EXPECT_FALSE(std::filesystem::exists(root() / "PICDATA"));
}

TEST_F(HandoffTest, ARecordThatCannotBeWrittenWholeIsRemoved) {
    const ModeEntry* e = find_entry(1, 320, 200);
    ASSERT_NE(e, nullptr);
    show(*e, 100, 100);
    // An older record has to go as well, or a later run could take it for the result of this one.
    write_file("PICDATA", "an older record");
    int16_t result = 0;
    const std::string printed = console_of([&] {
        // The limit of 50 bytes has to stay below kHandoffSize for the write to fail. It ends with
        // the lambda, before console_of() flushes the message to the capture.
        const pc::testing::FileSizeLimit full_disk(50);
        result = write_handoff(0);
    });
    EXPECT_EQ(result, OUTPUT_FULL);
    EXPECT_EQ(printed, "Can't open output file, disk may be full\n");
    EXPECT_FALSE(std::filesystem::exists(root() / "PICDATA"));
    EXPECT_FALSE(pc::text_mode_active());  // the screen is left as it is
}

}  // namespace
}  // namespace kavo::test
