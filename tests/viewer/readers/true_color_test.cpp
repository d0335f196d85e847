// Choosing a direct-colour mode for a true-colour picture, and quantizing the
// picture when there is none.
#include "tests/viewer/color/box_check.h"
#include "tests/viewer/readers/true_color_fixture.h"

namespace kavo::test {
namespace {

using ChooseHicolor = TrueColorTest;

// The picture's 256-colour mode, the settings, and the hi-colour entry (or
// none) that must be taken.
struct ChooseCase {
    const char* what;
    std::size_t mode_256;   // entry of the 256-colour list chosen for the picture
    int16_t locked;
    int16_t hicolor_mode;   // demanded kind, 0 automatic
    int16_t palette_source;
    int expected;           // index into the hi-colour list, -1 none
};

TEST_F(ChooseHicolor, TheFirstFittingEntryIsTaken) {
    const ChooseCase cases[] = {
        {"same size as the picture's mode", 1, 0, 0, 0, 0},
        {"locked to the same size", 1, 1, 0, 0, 0},
        {"mode 13h: any entry fits", 0, 0, 0, 0, 0},
        {"locked to 320x200: no entry of that size", 0, 1, 0, 0, -1},
        {"the picture's mode is larger than every entry", 2, 0, 0, 0, -1},
        {"64K demanded", 1, 0, KIND_16BIT, 0, 1},
        {"24-bit demanded", 0, 0, KIND_24BIT, 0, 2},
        {"32-bit demanded: none in the list", 1, 0, KIND_32BIT, 0, -1},
        {"256 colours demanded", 1, 0, KIND_256, 0, -1},
        {"a picture with a palette", 1, 0, 0, 1, -1},
    };
    hold_picture(320, 240);
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.what);
        describe_held_picture();
        settings.locked_resolution = c.locked;
        settings.hicolor_mode = c.hicolor_mode;
        image_header.palette_source = c.palette_source;
        use_mode(list_256(c.mode_256));
        const ModeEntry* found = find_hicolor_entry();
        EXPECT_EQ(found, c.expected < 0 ? nullptr : &list_hi(static_cast<std::size_t>(c.expected)));
        const int16_t b = choose_hicolor_mode();
        if (c.expected < 0) {
            EXPECT_EQ(b, 1);
            EXPECT_EQ(screen_mode.kind, KIND_256);
            EXPECT_EQ(row_source.target_kind, KIND_256);
        } else {
            EXPECT_EQ(b, kind_bytes(found->kind));
            EXPECT_EQ(screen_mode.kind, found->kind);
            EXPECT_EQ(row_source.target_kind, found->kind);
            EXPECT_EQ(pc::adapter.mode_number & 0x1FF, found->reg_bx);
        }
    }
}

TEST_F(ChooseHicolor, NeitherIn16ColoursNorForPalettePixelsNorIntoThePictureBuffer) {
    hold_picture(320, 240);
    describe_held_picture();
    use_mode(list_256(1));
    settings.color256 = 0;
    EXPECT_EQ(find_hicolor_entry(), nullptr);
    settings.color256 = 1;
    row_source.bytes_per_pixel = 1;
    EXPECT_EQ(find_hicolor_entry(), nullptr);
    row_source.bytes_per_pixel = 3;
    surface.buffered = 1;
    EXPECT_EQ(find_hicolor_entry(), nullptr);
    surface.buffered = 0;
    mode_structures().list_hi = {};
    EXPECT_EQ(find_hicolor_entry(), nullptr);
}

// The mode set is the entry's: its size, its line length, the board's 64
// banks (the entry gives none), the picture centred, text and pointer in
// the mode's white, and the component order from the colours field.
TEST_F(ChooseHicolor, TheModeIsLoadedFromTheEntryAndThePictureCentred) {
    hold_picture(320, 240);
    describe_held_picture();
    mode_structures().list_hi[2].colors = 321;
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    ASSERT_EQ(choose_hicolor_mode(), 3);
    EXPECT_EQ(screen_mode.screen_width, 640);
    EXPECT_EQ(screen_mode.bytes_per_line, 1920);
    EXPECT_EQ(screen_mode.bits_per_pixel, 24);
    EXPECT_EQ(screen_mode.bank_count, 64);
    EXPECT_EQ(screen_mode.line_limit, 64u * 65536 / 1920);
    EXPECT_EQ(screen_mode.order_321, 1);
    EXPECT_EQ(image_header.origin_x, 160);
    EXPECT_EQ(image_header.origin_y, 120);
    EXPECT_EQ(screen_mode.left, 160);
    EXPECT_EQ(screen_mode.top, 120);
    EXPECT_EQ(palette_state.text_fg, 0xFF);
    EXPECT_EQ(palette_state.text_bg, 0);
    EXPECT_EQ(pointer.fill_color, 0xFF);
    EXPECT_EQ(surface.bank_set, kBankUnknown);

    // Given margins stand; the 123 order is blue first.
    describe_held_picture();
    settings.left_margin = 8;
    settings.left_margin_given = 1;
    settings.hicolor_mode = 0;
    use_mode(list_256(0));
    ASSERT_EQ(choose_hicolor_mode(), 2);
    EXPECT_EQ(image_header.origin_x, 8);
    EXPECT_EQ(image_header.origin_y, 120);
    EXPECT_EQ(screen_mode.order_321, 0);
}

using Quantize = TrueColorTest;

// The picture is read once for the histogram; its colours become the
// palette in the adapter, rows come as 15-bit words from then on and start
// again from the top.
TEST_F(Quantize, ThePaletteIsMadeFromThePictureAndLoaded) {
    hold_picture(64, 48);
    describe_held_picture();
    use_mode(list_256(1));
    ASSERT_EQ(quantize_picture(), 1);
    EXPECT_EQ(held_picture.fetches, 48);
    EXPECT_EQ(row_source.mode, ROW_MODE_15BIT);
    EXPECT_EQ(row_source.restart, 1);
    EXPECT_EQ(row_source.rows_left, 48);
    EXPECT_EQ(image_header.color_count, 256);
    ASSERT_FALSE(inverse_table().empty());
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb c = palette_state.current_palette[i];
        ASSERT_EQ(c, palette_state.screen_palette[i]) << i;
        EXPECT_EQ(dac(static_cast<uint8_t>(i)), (std::array<uint8_t, 3>{static_cast<uint8_t>(c.red >> 2),
                                                                       static_cast<uint8_t>(c.green >> 2),
                                                                       static_cast<uint8_t>(c.blue >> 2)}))
            << i;
    }
    // The pixels' colours are cut into boxes whose centres are the palette.
    std::vector<uint16_t> words;
    std::vector<uint8_t> index;
    for (std::size_t p = 0; p < held_picture.rgb.size(); p += 3) {
        words.push_back(to_15bit({held_picture.rgb[p], held_picture.rgb[p + 1], held_picture.rgb[p + 2]}));
        index.push_back(inverse_table()[words.back()]);
    }
    expect_boxes(words, index, 256, [](std::size_t i) { return palette_state.current_palette[i]; });
    // Text is drawn in the brightest and darkest of the new colours.
    const auto brightness = [](Rgb c) { return c.red * c.red + c.green * c.green + c.blue * c.blue; };
    EXPECT_EQ(brightness(palette_state.current_palette[palette_state.text_fg]),
              brightness(*std::max_element(palette_state.current_palette.begin(), palette_state.current_palette.end(),
                                           [&](Rgb a, Rgb b) { return brightness(a) < brightness(b); })));
}

TEST_F(Quantize, In16ColoursSixteenAreMade) {
    hold_picture(64, 48);
    describe_held_picture();
    settings.color256 = 0;
    use_mode(mode_structures().list_16[0]);
    ASSERT_EQ(quantize_picture(), 1);
    EXPECT_EQ(image_header.color_count, 16);
    const auto inverse = inverse_table();
    for (std::size_t p = 0; p < held_picture.rgb.size(); p += 3)
        ASSERT_LT(inverse[to_15bit({held_picture.rgb[p], held_picture.rgb[p + 1], held_picture.rgb[p + 2]})], 16);
}

TEST_F(Quantize, AFailedReadIsAFileError) {
    hold_picture(64, 48);
    held_picture.fail_at_row = 20;
    describe_held_picture();
    use_mode(list_256(1));
    EXPECT_EQ(quantize_picture(), FILE_ERROR);
    EXPECT_TRUE(inverse_table().empty());
}

// Without memory for the colour table the cube stays on the screen and rows
// come in their own kind again, to be converted to cube indices.
TEST_F(Quantize, WithoutMemoryTheCubeStays) {
    hold_picture(64, 48);
    describe_held_picture();
    use_mode(list_256(1));
    const ColorMap cube = palette_state.current_palette;
    EXPECT_EQ(cube[215], (Rgb{231, 231, 231}));
    uint16_t segment = 0, largest = 0;
    pc::dos::allocate(0xFFFF, segment, largest);
    ASSERT_EQ(pc::dos::allocate(largest, segment, largest), 0);
    EXPECT_EQ(quantize_picture(), 1);
    pc::dos::release(segment);
    EXPECT_TRUE(inverse_table().empty());
    EXPECT_EQ(palette_state.current_palette, cube);
    EXPECT_NE(row_source.mode, ROW_MODE_15BIT);
    EXPECT_EQ(row_source.restart, 1);
    EXPECT_EQ(row_source.rows_left, 48);
}

TEST(RowSource, UnpackPixelsSpreadsBitsFromTheTop) {
    struct Case {
        uint16_t p;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {4, {0xB4}, {2, 3, 1, 0}},
        {2, {0xB4, 0x1F}, {0xB, 0x4, 0x1, 0xF}},
        {8, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {1, {7, 9}, {7, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row = c.in;
        row.resize(c.out.size());
        EXPECT_EQ(unpack_pixels(row, static_cast<uint16_t>(c.in.size()), c.p), c.out.size());
        EXPECT_EQ(row, c.out) << "p = " << c.p;
    }
    std::vector<uint8_t> short_row{0xFF, 0xFF, 0xFF};
    EXPECT_EQ(unpack_pixels(short_row, 1, 8), 3);  // what does not fit is left out
    EXPECT_EQ(short_row, (std::vector<uint8_t>{1, 1, 1}));
}

TEST(RowSource, LineBufferNeedCountsTheWidestStage) {
    RowSource s;
    s.width = 1300;
    s.planes = 3;
    s.plane_bytes = 1300;
    s.row_bytes = 3900;
    s.source_kind = KIND_24BIT;
    s.row_bytes_per_pixel = 3;
    image_header.width = 1300;
    EXPECT_EQ(line_buffer_need(s, KIND_256, false), 3900u);
    EXPECT_EQ(line_buffer_need(s, KIND_256, true), 3900u);
    EXPECT_TRUE(rows_fit_line_buffer(s, KIND_15BIT, true));
    EXPECT_EQ(line_buffer_need(s, KIND_32BIT, false), 5200u);
    EXPECT_FALSE(rows_fit_line_buffer(s, KIND_32BIT, false));
    s.width = image_header.width = 2100;
    s.planes = 1;
    s.plane_bytes = s.row_bytes = 2100;
    s.source_kind = KIND_256;
    s.row_bytes_per_pixel = 1;
    EXPECT_TRUE(rows_fit_line_buffer(s, KIND_256, false));
    EXPECT_FALSE(rows_fit_line_buffer(s, KIND_256, true));  // 15-bit words while quantized
    image_header = ImageHeader{};
}

}  // namespace
}  // namespace kavo::test
