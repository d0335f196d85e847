// Setting modes, loading the palette and the chip-set routines on the
// virtual board.
#include "pc/video/rom_font.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/display/palette.h"
#include "viewer/runtime/pointer.h"

namespace kavo::test {
namespace {

// Sets modes, loads palettes and switches banks on a virtual board, then compares the viewer's
// records with what the BIOS, the ports and the scanned frame report. The usual order is settings
// first, then load_mode with a mode entry, then set_video_mode with its number, and load_palette
// last. The palette tests start from a known colour ramp, and the chip-set tests choose a driver
// through mode_selection.chipset_index before they program a bank or display start.
class ModeSet : public BoardTest {};

TEST_F(ModeSet, GraphicsModeWithTheBuiltInFont) {
    settings.color256 = 1;
    settings.locked_index_256 = 3;  // not the first entry: the bank must be programmed
    // Stale values are planted in the bank and plane records so that the checks at the end prove
    // the mode set replaced them.
    surface.bank_set = 4;
    surface.bank_wanted = 7;
    surface.plane_state = 2;
    load_mode(mode_structures().list_256[3]);
    ASSERT_EQ(set_video_mode(0x2E, 0, 0, 0), 0);
    pc::Frame frame;
    pc::scanout(frame);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    EXPECT_EQ(mode_selection.graphics_on, 1);
    EXPECT_EQ(current_font.char_height, 16);
    EXPECT_EQ(current_font.from_bios, 0);
    // The built-in font has 16 bytes a character, so row 5 of 'A' (65) is byte 65 * 16 + 5 = 1045.
    EXPECT_EQ(font_row('A', 5), builtin_font()['A' * 16 + 5]);
    EXPECT_EQ(surface.linear_screen, 1);
    EXPECT_EQ(surface.bank_set, kBankUnknown);
    EXPECT_EQ(surface.bank_wanted, 0);
    EXPECT_EQ(surface.plane_state, 0);
}

TEST_F(ModeSet, FillColourIsTheModesWhite) {
    settings.color256 = 1;
    // In a mode with one byte a pixel the fill colour follows text_fg, whatever its number.
    palette_state.text_fg = 7;
    load_mode(mode_structures().list_256[3]);
    ASSERT_EQ(set_video_mode(0x2E, 0, 0, 0), 0);
    EXPECT_EQ(pointer.fill_color, 7);

    // This is a copy, so changing its kind leaves the mode block alone. FFh in both bytes of a
    // pixel makes FFFFh, which is white in 64K colours.
    ModeEntry hi = mode_structures().list_256[3];
    hi.kind = 3;  // 64K colours: two bytes a pixel
    load_mode(hi);
    ASSERT_EQ(set_video_mode(0x2E, 0, 0, 0), 0);
    EXPECT_EQ(pointer.fill_color, 0xFF);
}

TEST_F(ModeSet, BankStateWithTheDefaultIndices) {
    settings.color256 = 0;
    settings.locked_index_16 = 1;
    surface.bank_set = 4;
    surface.packed16 = 0;
    ASSERT_EQ(set_video_mode(0x12, 0, 0, 0), 0);
    // With this index the mode set records bank 0 as current, where index 3 in the 256-colour test
    // leaves kBankUnknown.
    EXPECT_EQ(surface.bank_set, 0);
    EXPECT_EQ(surface.linear_screen, 0);  // planar

    mode_selection.temporary_16_color = 1;  // 16 colours for this picture only
    settings.color256 = 0;
    ASSERT_EQ(set_video_mode(0x12, 0, 0, 0), 0);
    EXPECT_EQ(surface.linear_screen, 0);
}

TEST_F(ModeSet, Mode13TakesTheBiosFont) {
    settings.color256 = 1;
    ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
    // The BIOS keeps the character height of the current mode in this byte of its data area.
    const uint8_t height = pc::read8(0x0040, 0x0085);
    ASSERT_EQ(height, 8);
    EXPECT_EQ(current_font.char_height, height);
    EXPECT_EQ(current_font.from_bios, 1);
    for (uint16_t r = 0; r < 8; ++r)
        EXPECT_EQ(font_row('K', r), pc::rom_font_8x8['K' * 8 + r]) << r;
    EXPECT_EQ(font_row(255, 0), pc::rom_font_8x8[255 * 8]);  // no pointer arrow there

    // In 16-colour use mode 13h keeps the built-in font.
    settings.color256 = 0;
    // The mode number is the same as before, so the font choice must depend on color256 too.
    ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
    EXPECT_EQ(current_font.char_height, 16);
}

TEST_F(ModeSet, UnusableBiosFontFallsBackToTheBuiltInOne) {
    settings.color256 = 1;
    ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
    for (uint8_t bad : {uint8_t{0}, uint8_t{33}, uint8_t{255}}) {
        // The byte is spoiled after the mode set and use_bios_font is called directly, because a
        // new mode set would make the BIOS write the height afresh.
        pc::write8(0x0040, 0x0085, bad);
        use_bios_font();
        EXPECT_EQ(current_font.char_height, 16) << int{bad};
        EXPECT_EQ(current_font.from_bios, 0);
    }
}

TEST_F(ModeSet, TextMode) {
    settings.color256 = 1;
    // Starting from a graphics mode makes the cleared graphics_on below a real change.
    ASSERT_EQ(set_video_mode(0x2E, 0, 0, 0), 0);
    ASSERT_EQ(set_video_mode(3, 0, 0, 0), 0);
    EXPECT_TRUE(pc::text_mode_active());
    EXPECT_EQ(mode_selection.graphics_on, 0);
    // The text screen is recorded in pixels: 80 columns of 8 and 25 rows of 16 give 640x400.
    EXPECT_EQ(screen_mode.screen_width, 640);
    EXPECT_EQ(screen_mode.screen_height, 400);
    EXPECT_EQ(screen_mode.bytes_per_line, 640);
    EXPECT_EQ(screen_mode.bytes_per_pixel, 1);
}

TEST_F(ModeSet, Adapter8514IsNotPresent) {
    EXPECT_EQ(set_video_mode(8514, 0, 0, 0), NO_8514);
    EXPECT_EQ(surface.adapter_interface, 0);
}

TEST_F(ModeSet, MouseRangesFollowTheScreen) {
    // The fixture's own boot has no mouse, so the machine is booted again with one.
    boot("default", true);
    ASSERT_TRUE(pc::mouse_reset());
    input_state.mouse_present = 1;
    settings.color256 = 1;
    load_mode(mode_structures().list_256[4]);
    ASSERT_EQ(set_video_mode(0x30, 0, 0, 0), 0);
    pc::MouseRange range = pc::mouse_range();
    EXPECT_EQ(range.min_x, 0);
    EXPECT_EQ(range.max_x, 799);
    EXPECT_EQ(range.min_y, 0);
    EXPECT_EQ(range.max_y, 599);
    ASSERT_EQ(set_video_mode(3, 0, 0, 0), 0);
    range = pc::mouse_range();
    EXPECT_EQ(range.max_x, 639);
    EXPECT_EQ(range.max_y, 399);

    // Without a mouse the ranges are left alone.
    input_state.mouse_present = 0;
    ASSERT_EQ(set_video_mode(0x30, 0, 0, 0), 0);
    // The 639 is left over from text mode; following the 800-pixel screen would have made it 799.
    EXPECT_EQ(pc::mouse_range().max_x, 639);
}

class LoadPalette : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        image_header.map_count = 1;
        // The three components run differently, so a swap shows up. Green wraps past 255: entry
        // 100 is 100, 144, 155.
        for (std::size_t i = 0; i < 256; ++i)
            palette_state.current_palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(4 * i),
                                                static_cast<uint8_t>(255 - i)};
    }
    static std::array<uint8_t, 3> six_bit(Rgb c) {
        return {static_cast<uint8_t>(c.red >> 2), static_cast<uint8_t>(c.green >> 2),
                static_cast<uint8_t>(c.blue >> 2)};
    }
};

TEST_F(LoadPalette, DacTakesEveryEntryShiftedToSixBits) {
    settings.color256 = 1;
    load_mode(mode_structures().list_256[0]);
    ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
    // BL names register 5 and BH gives it 3Fh. This must follow the mode set, which loads the
    // registers itself; load_palette then has to bring the register back to 5.
    call10(0x1000, 0x3F05);  // a stray palette register
    load_palette();
    for (uint8_t i : {uint8_t{0}, uint8_t{1}, uint8_t{100}, uint8_t{255}})
        EXPECT_EQ(dac(i), six_bit(palette_state.current_palette[i])) << int{i};
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(palette_register(i), i);
    EXPECT_EQ(palette_state.register_palette, 0);

    // What a monitor shows for a pixel of colour 200.
    pc::write8(0xA000, 10 * 320 + 10, 200);
    pc::Frame frame;
    pc::scanout(frame);
    // Entry 200 is 200, 32, 55, which becomes 50, 8, 13 in six bits before it is widened again for
    // the frame.
    const auto expected = six_bit(palette_state.current_palette[200]);
    const uint32_t rgb = uint32_t{pc::dac_to_8bit(expected[0])} << 16 |
                         uint32_t{pc::dac_to_8bit(expected[1])} << 8 | pc::dac_to_8bit(expected[2]);
    EXPECT_EQ(frame.rgb[10 * 320 + 10], rgb);
}

TEST_F(LoadPalette, Packed16ColourLayoutOfTheDac) {
    screen_mode.dac_palette = 1;
    surface.packed16 = 1;
    call10(0x1000, 0x2A07);  // registers are not loaded in packed modes
    load_palette();
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(dac(i), six_bit(palette_state.current_palette[i])) << int{i};
        // Colour 3, for example, is found at DAC entries 3 and 48. Entries 17 and 255, with both
        // half-bytes set, are checked to be black.
        EXPECT_EQ(dac(static_cast<uint8_t>(16 * i)), six_bit(palette_state.current_palette[i])) << int{i};
    }
    EXPECT_EQ(dac(17), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(dac(255), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(palette_register(7), 0x2A);
}

TEST_F(LoadPalette, RegisterModesLoadTheEgaRegisters) {
    settings.color256 = 0;
    load_mode(mode_structures().list_16[0]);  // 640x350, colours through the registers
    ASSERT_EQ(set_video_mode(0x10, 0, 0, 0), 0);
    for (uint8_t i = 0; i < 16; ++i) palette_state.ega_registers[i] = static_cast<uint8_t>(63 - i);
    palette_state.ega_registers[16] = 9;
    load_palette();
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(palette_register(i), 63 - i);
    // Entry 16 was set to 9 above, so a zero here shows that load_palette does not pass it on to
    // the border.
    EXPECT_EQ(call10(0x1008).bh(), 0);  // overscan
    EXPECT_EQ(palette_state.register_palette, 1);
}

TEST_F(LoadPalette, NothingWithoutAColourMap) {
    settings.color256 = 1;
    load_mode(mode_structures().list_256[0]);
    ASSERT_EQ(set_video_mode(0x13, 0, 0, 0), 0);
    const auto before = dac(77);
    // DAC entry 77 must keep the value read after the mode set, although current_palette still
    // holds the fixture's ramp.
    image_header.map_count = 0;
    load_palette();
    EXPECT_EQ(dac(77), before);
}

class Chipset : public BoardTest {};

TEST(ChipsetTable, OneDriverPerNameInTableOrder) {
    // A chip set's number indexes both tables, so a new one must take the same place in each.
    for (std::size_t i = 0; i < chipset_names.size(); ++i) {
        EXPECT_EQ(chipset_drivers[i].name, chipset_names[i]);
        EXPECT_EQ(find_chipset(chipset_names[i]), static_cast<int16_t>(i));
    }
    mode_selection.chipset_index = 99;  // not a chip set: the generic driver
    EXPECT_EQ(current_chipset().name, "GENERIC");
    // This is a plain TEST with no fixture to reset the records, so the index is put back by hand.
    mode_selection.chipset_index = GENERIC;
}

TEST_F(Chipset, TsengBankRegister) {
    boot("et4000");
    struct Case {
        int16_t chip;
        uint8_t bank, port;
    };
    // TS4000 repeats the bank in both half-bytes, so 5 gives 55h. TS3000 uses two three-bit fields
    // with 40h added: 40h + (5 << 3) + 5 = 6Dh.
    const Case cases[] = {{TS4000, 5, 0x55}, {TS4000HI, 15, 0xFF}, {TS3000, 5, 0x6D}, {TS3000, 0, 0x40}};
    for (const Case& c : cases) {
        mode_selection.chipset_index = c.chip;
        program_bank(c.bank);
        EXPECT_EQ(pc::in8(0x3CD), c.port) << chipset_names[static_cast<std::size_t>(c.chip)];
    }
    mode_selection.chipset_index = GENERIC;
    program_bank(3);
    // The generic driver leaves the port alone, so it still holds the 40h of the last case; the
    // order of the cases matters here.
    EXPECT_EQ(pc::in8(0x3CD), 0x40);
}

TEST_F(Chipset, VesaProgramsTheWindowsItHas) {
    mode_selection.chipset_index = VESA;
    ASSERT_EQ(call10(0x4F02, 0x101).ax, 0x004F);
    screen_mode.granularity_factor = 1;
    chipset_state.window_a = 1;
    program_bank(3);
    // BH = 1 asks for a window's position and BL = 0 names window A.
    EXPECT_EQ(call10(0x4F05, 0x0100).dx, 3);

    // Window B only: window A stays where it was.
    chipset_state.window_a = 0;
    chipset_state.window_b = 1;
    program_bank(6);
    // Bank 6 went to window B, so window A still reports the 3 from the first step.
    EXPECT_EQ(call10(0x4F05, 0x0100).dx, 3);
}

TEST_F(Chipset, VesaBankTimesGranularity) {
    boot("vesa");  // 4 KB granularity
    mode_selection.chipset_index = VESA;
    ASSERT_EQ(call10(0x4F02, 0x101).ax, 0x004F);
    // A 64 KB bank is 16 units of 4 KB, so bank 5 starts at unit 80.
    screen_mode.granularity_factor = 16;
    chipset_state.window_a = 1;
    program_bank(5);
    EXPECT_EQ(call10(0x4F05, 0x0100).dx, 80);
}

TEST_F(Chipset, DisplayStart) {
    boot("et4000");
    mode_selection.chipset_index = TS4000;
    // The start is split over three registers: 45h in 0Dh, 23h in 0Ch, and the top digit 5 in the
    // low bits of 33h.
    set_display_start(0x52345);
    EXPECT_EQ(crtc(0x0D), 0x45);
    EXPECT_EQ(crtc(0x0C), 0x23);
    EXPECT_EQ(crtc(0x33) & 0x07, 0x05);
    mode_selection.chipset_index = GENERIC;
    // The 5 left in register 33h by the TS4000 step shows whether the generic driver writes there.
    set_display_start(0x00102);
    EXPECT_EQ(crtc(0x0D), 0x02);
    EXPECT_EQ(crtc(0x0C), 0x01);
    EXPECT_EQ(crtc(0x33) & 0x07, 0x05);  // untouched
}

}  // namespace
}  // namespace kavo::test
