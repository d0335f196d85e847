// Mode selection: scanning the lists, choosing an entry, loading it, stepping.
#include "tests/viewer/display/display_fixture.h"

namespace kavo::test {
namespace {

// Drives mode handling end to end: scanning the two mode lists, choosing an entry for a picture,
// loading it into screen_mode and stepping to a neighbour. The steps share state through the
// globals settings, mode_selection, screen_mode and surface, so a test sets its inputs there,
// makes the call and reads the results back. choose_mode builds on the maxima and default indices
// that scan_mode_lists records, so a test that edits the lists does so before the scan. load_mode
// and step_mode are also tested without a scan, on an entry or a current_entry given directly.
class Modes : public DisplayTest {
protected:
    // The usual start-up: a VGA, the lists scanned.
    static void start_with_vga() {
        settings.vga_present = 1;
        scan_mode_lists();
    }
    // The reference points into the program's own mode block: writing through it changes what the
    // scan and the choice see, and its address can be compared with the pointers that choose_mode
    // and step_mode return.
    static ModeEntry& e256(std::size_t i) { return mode_structures().list_256[i]; }
    static ModeEntry& e16(std::size_t i) { return mode_structures().list_16[i]; }
    // Builds a 256-colour entry with one byte per pixel, so the pitch equals the width. Fields not
    // set here, such as lines and banks, stay zero until a test fills them.
    static ModeEntry entry(uint16_t width, uint16_t height) {
        ModeEntry e{};
        e.kind = 1;
        e.width = width;
        e.height = height;
        e.colors = 256;
        e.bytes_per_line = width;
        e.granularity_kb = 64;
        e.planes = 1;
        return e;
    }
};

TEST_F(Modes, ScanFindsMaximaDefaultsAndBanking) {
    start_with_vga();
    EXPECT_EQ(settings.color256, 1);
    EXPECT_EQ(settings.locked_index_256, 3);  // 640x480, the last not taller than 480
    // Entry 1, 640x480, is not taller than 480 either, yet the default stays at entry 0: the two
    // lists do not share one rule.
    EXPECT_EQ(settings.locked_index_16, 0);   // 640x350
    EXPECT_EQ(mode_selection.max_height_256, 768);
    EXPECT_EQ(mode_selection.max_width_256, 1024);
    EXPECT_EQ(mode_selection.max_height_16, 768);
    EXPECT_EQ(surface.banking_enabled, 1);
    EXPECT_EQ(mode_selection.tall_16, 1);
}

TEST_F(Modes, ScanKeepsLockedIndicesAndColourChoice) {
    settings.vga_present = 1;
    settings.locked_resolution = 1;
    // Differs from the default 3 that the scan would store, so an overwrite would show. With the
    // resolution locked, color256 also stays 0, where the previous test saw it become 1.
    settings.locked_index_256 = 5;
    scan_mode_lists();
    EXPECT_EQ(settings.color256, 0);
    EXPECT_EQ(settings.locked_index_256, 5);
}

struct ChooseCase {
    const char* name;
    int16_t auto_resolution, locked_resolution, color256, vga;
    // Zero leaves the choice to the settings. Numbers 1 to 10 count through the 256-colour list
    // and higher ones go on into the 16-colour list: 5 gives index 4, and 15 gives 15 - 11 = 4
    // there, although the built-in list fills just four entries.
    int16_t mode_number;
    uint16_t width, height;
    bool in_256;  // expected list
    std::size_t index;
};

TEST_F(Modes, ChooseModeRules) {
    const ChooseCase cases[] = {
        {"auto 700x500 takes 800x600", 1, 0, 1, 1, 0, 700, 500, true, 4},
        {"auto exact fit", 1, 0, 1, 1, 0, 640, 480, true, 3},
        {"auto larger than all takes the largest", 1, 0, 1, 1, 0, 1500, 700, true, 5},
        {"auto in 16 colours", 1, 0, 0, 1, 0, 700, 500, false, 2},
        {"normal 320x200 stays", 0, 0, 1, 1, 0, 320, 200, true, 0},
        {"normal wider picture takes the default", 0, 0, 1, 1, 0, 321, 200, true, 3},
        {"normal taller picture takes the default", 0, 0, 1, 1, 0, 100, 201, true, 3},
        {"normal in 16 colours", 0, 0, 0, 1, 0, 100, 100, false, 0},
        {"locked 256", 0, 1, 1, 1, 0, 100, 100, true, 3},
        {"slide mode 5", 1, 0, 1, 1, 5, 100, 100, true, 4},
        {"slide mode 15", 0, 0, 1, 1, 15, 100, 100, false, 4},
        {"slide mode 1..10 ignored without a VGA", 0, 0, 0, 0, 5, 100, 100, false, 0},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a reset, the lock and the colour choice of one case would steer the scan of the
        // next.
        reset_records();
        settings.vga_present = 1;
        scan_mode_lists();  // defaults: 256 index 3, 16 index 0
        // The case's values go in after the scan, which needs the VGA to set the defaults and
        // itself writes color256. Set earlier, they could be overwritten.
        settings.vga_present = c.vga;
        settings.auto_resolution = c.auto_resolution;
        settings.locked_resolution = c.locked_resolution;
        settings.color256 = c.color256;
        picture(c.width, c.height);
        const ModeEntry* chosen = choose_mode(c.mode_number);
        EXPECT_EQ(chosen, c.in_256 ? &e256(c.index) : &e16(c.index));
        // No case here falls back to 16 colours. Even 1500x700, wider than the whole list, is not
        // taller than its 768 lines and so keeps the last 256-colour entry.
        EXPECT_EQ(mode_selection.temporary_16_color, 0);
    }
}

TEST_F(Modes, AutoFallsBackTo16ColoursForThatPictureOnly) {
    // 256-colour modes up to 640x480; the 16-colour list goes to 1024x768.
    e256(4) = ModeEntry{};
    e256(5) = ModeEntry{};
    // The scan has to follow the edit, because the fallback depends on the recorded maximum
    // height: 600 lines now exceed 480.
    start_with_vga();
    settings.auto_resolution = 1;
    picture(800, 600);
    EXPECT_EQ(choose_mode(0), &e16(2));
    EXPECT_EQ(settings.color256, 0);
    EXPECT_EQ(mode_selection.temporary_16_color, 1);
    // The fallback cleared color256 itself, so this call is what gives the next picture its 256
    // colours back.
    end_temporary_16_color();
    EXPECT_EQ(settings.color256, 1);
    EXPECT_EQ(mode_selection.temporary_16_color, 0);
}

TEST_F(Modes, AutoWithAllTenInUseAndNoneLargeEnoughTakesTheLast) {
    // Widths run from 320 to 410 and fill the list, so no empty entry marks its end; the search
    // has to stop at kModeListLength.
    for (std::size_t i = 0; i < kModeListLength; ++i)
        e256(i) = entry(static_cast<uint16_t>(320 + 10 * i), 200);
    e16(0) = ModeEntry{};  // nothing to fall back on
    for (auto& e : mode_structures().list_16) e = ModeEntry{};
    start_with_vga();
    settings.auto_resolution = 1;
    picture(2000, 100);
    EXPECT_EQ(choose_mode(0), &e256(9));
}

TEST_F(Modes, AutoWithAnEmpty256ListUsesThe16ColourList) {
    for (auto& e : mode_structures().list_256) e = ModeEntry{};
    start_with_vga();
    // Set by hand after the scan, so that the choice starts from the 256-colour list although it
    // is empty.
    settings.color256 = 1;
    settings.auto_resolution = 1;
    picture(0, 0);  // not even taller than the (empty) 256-colour list
    EXPECT_EQ(choose_mode(0), &e16(0));
    EXPECT_EQ(mode_selection.temporary_16_color, 1);
}

struct LoadCase {
    const char* name;
    int16_t color256;
    std::size_t index;  // into the built-in list of that colour use
    uint16_t line_limit;
};

TEST_F(Modes, LineLimitOfTheBuiltInModes) {
    // In 256 colours the limit counts the lines that fit in the banks, rounded down: 1638.4
    // becomes 1638. In 16 colours it counts one 64 KB bank. For 1024x768 that would be 65536 / 128
    // = 512, less than the screen height, and the limit is 768 instead.
    const LoadCase cases[] = {
        {"640x480x256, 16 banks: 16 x 65536 / 640", 1, 3, 1638},
        {"320x200x256, BIOS mode 13h: one window, 65536 / 320", 1, 0, 204},
        {"640x350x16: 65536 / 80", 0, 0, 819},
        {"800x600x16: 65536 / 100", 0, 2, 655},
        {"1024x768x16", 0, 3, 768},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings.color256 = c.color256;
        picture(100, 100);
        load_mode(c.color256 ? e256(c.index) : e16(c.index));
        EXPECT_EQ(screen_mode.line_limit, c.line_limit);
    }
}

TEST_F(Modes, LineLimitEdgeCases) {
    settings.color256 = 0;
    ModeEntry wide = entry(1280, 1024);
    wide.kind = 0;
    wide.bytes_per_line = 160;
    load_mode(wide);
    // One bank holds 65536 / 160 = 409 lines, fewer than the screen shows, and the limit is the
    // screen height.
    EXPECT_EQ(screen_mode.line_limit, 1024);

    ModeEntry given = entry(640, 480);
    // A filled lines field replaces the calculation.
    given.lines = 500;
    load_mode(given);
    EXPECT_EQ(screen_mode.line_limit, 500);

    settings.color256 = 1;
    ModeEntry planes = entry(320, 240);
    planes.bytes_per_line = 80;
    planes.planes = 4;
    planes.banks = 1;
    load_mode(planes);
    // In 256 colours the plane count multiplies the limit: 819 lines times 4 gives 3276.
    EXPECT_EQ(screen_mode.line_limit, 65536 / 80 * 4);

    // 16 banks of 64 KB at 8 bytes a line: 131072 lines, low 16 bits kept.
    ModeEntry narrow = entry(8, 8);
    narrow.banks = 16;
    load_mode(narrow);
    EXPECT_EQ(screen_mode.line_limit, 0);

    ModeEntry no_pitch = entry(640, 480);
    no_pitch.bytes_per_line = 0;
    load_mode(no_pitch);
    // A zero pitch gives a limit of zero instead of a division by zero.
    EXPECT_EQ(screen_mode.line_limit, 0);
}

TEST_F(Modes, LoadModeFillsScreenMode) {
    settings.color256 = 1;
    picture(700, 500);
    ModeEntry& e = e256(4);  // 800x600
    e.reg_bx = 0x101;
    e.window_b = 1;
    load_mode(e);
    EXPECT_EQ(screen_mode.screen_width, 800);
    EXPECT_EQ(screen_mode.screen_height, 600);
    EXPECT_EQ(screen_mode.bytes_per_line, 800);
    EXPECT_EQ(screen_mode.visible_width, 700);
    EXPECT_EQ(screen_mode.visible_height, 500);
    EXPECT_EQ(screen_mode.shown_lines, 500);
    EXPECT_EQ(screen_mode.bank_count, 16);  // board_banks
    EXPECT_EQ(screen_mode.granularity_factor, 1);
    EXPECT_EQ(screen_mode.reg_ax, 0x30);
    EXPECT_EQ(screen_mode.reg_bx, 0x101);
    EXPECT_EQ(screen_mode.bits_per_pixel, 8);
    EXPECT_EQ(screen_mode.bytes_per_pixel, 1);
    EXPECT_EQ(screen_mode.component_bits, 8);
    EXPECT_EQ(screen_mode.odd_banks_high, 0);
    // The larger of screen and picture height counts: 600 lines, not 500, give 480000 / 65536 + 1
    // = 8 banks. Below, the 2000 lines of the picture give 25, more than the 16 banks of the
    // board.
    EXPECT_EQ(surface.banks_needed, 600 * 800 / 65536 + 1);
    EXPECT_EQ(surface.packed16, 0);
    EXPECT_EQ(chipset_state.window_a, 1);
    EXPECT_EQ(chipset_state.window_b, 1);

    picture(2000, 2000);  // larger than the screen
    load_mode(e);
    EXPECT_EQ(screen_mode.visible_width, 800);
    EXPECT_EQ(screen_mode.visible_height, 600);
    // Shown lines are bounded by memory, not by the screen: 16 x 65536 / 800 = 1310, less than
    // 2000 but more than 600.
    EXPECT_EQ(screen_mode.shown_lines, screen_mode.line_limit);
    EXPECT_EQ(surface.banks_needed, 2000 * 800 / 65536 + 1);
}

struct FormatCase {
    uint8_t kind;
    uint16_t colors;
    uint8_t planes;
    uint8_t bits, bytes, component_bits;
    int16_t packed16;
};

TEST_F(Modes, PixelFormatByKind) {
    // Kind 0 depends on the planes: four planes hold one bit of a pixel each, a single plane packs
    // four bits and sets packed16. For kinds 2 to 5 the odd colour counts 0, 123 and 321 show that
    // the depth comes from the kind.
    const FormatCase cases[] = {
        {0, 16, 4, 1, 1, 2, 0}, {0, 16, 1, 4, 1, 2, 1}, {1, 256, 1, 8, 1, 8, 0},
        {2, 0, 1, 15, 2, 8, 0}, {3, 0, 1, 16, 2, 8, 0}, {4, 123, 1, 24, 3, 8, 0},
        {5, 321, 1, 32, 4, 8, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ModeEntry e = entry(640, 480);
        e.kind = c.kind;
        e.colors = c.colors;
        e.planes = c.planes;
        load_mode(e);
        EXPECT_EQ(screen_mode.bits_per_pixel, c.bits);
        EXPECT_EQ(screen_mode.bytes_per_pixel, c.bytes);
        EXPECT_EQ(screen_mode.component_bits, c.component_bits);
        EXPECT_EQ(surface.packed16, c.packed16);
        EXPECT_EQ(screen_mode.kind, c.kind);
    }
}

TEST_F(Modes, GranularityAndOddWidths) {
    ModeEntry e = entry(640, 480);
    e.granularity_kb = 4;
    load_mode(e);
    // The factor is the number of granularity steps in 64 KB: 64 / 4 = 16.
    EXPECT_EQ(screen_mode.granularity_factor, 16);
    e.granularity_kb = 0;  // a bad configuration must not divide by zero
    load_mode(e);
    EXPECT_EQ(screen_mode.granularity_factor, 1);

    ModeEntry x360 = entry(360, 480);
    load_mode(x360);
    // The entry says 360 bytes a line, but a width of 360 is loaded with a quarter of that.
    EXPECT_EQ(screen_mode.bytes_per_line, 90);
}

TEST_F(Modes, StepModeMovesWithinTheUsedPartOfTheList) {
    mode_selection.current_entry = &e256(2);
    EXPECT_EQ(step_mode(1), &e256(3));
    EXPECT_EQ(mode_selection.current_entry, &e256(3));
    EXPECT_EQ(step_mode(-1), &e256(2));

    mode_selection.current_entry = &e256(5);  // the last used entry
    // Entry 6 is empty and ends the used part. A refused step returns null and leaves
    // current_entry alone, so the caller can keep showing the present mode.
    EXPECT_EQ(step_mode(1), nullptr);
    EXPECT_EQ(mode_selection.current_entry, &e256(5));

    mode_selection.current_entry = &e16(0);
    // The 16-colour list begins right behind the ten 256-colour entries (88 + 26 x 10 = 348), so
    // an unchecked step back would land in the other list.
    EXPECT_EQ(step_mode(-1), nullptr);
    EXPECT_EQ(mode_selection.current_entry, &e16(0));

    for (std::size_t i = 0; i < kModeListLength; ++i) e16(i) = entry(640, 480);
    mode_selection.current_entry = &e16(9);  // the end of a full list
    EXPECT_EQ(step_mode(1), nullptr);
    EXPECT_EQ(step_mode(-1), &e16(8));

    mode_selection.current_entry = nullptr;
    EXPECT_EQ(step_mode(1), nullptr);
}

TEST_F(Modes, ChipSetNames) {
    EXPECT_EQ(find_chipset("TS4000"), TS4000);
    EXPECT_EQ(find_chipset("VESA"), 21);
    EXPECT_EQ(find_chipset("ACUMOS"), 28);
    // The comparison is case-sensitive, and a name without a match gives GENERIC.
    EXPECT_EQ(find_chipset("ts4000"), GENERIC);
    EXPECT_EQ(find_chipset("UNKNOWN"), GENERIC);
}

}  // namespace
}  // namespace kavo::test
