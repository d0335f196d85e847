// The display pass of true-colour pictures, fed by a test row decoder, read
// back through the scanout and display memory.
#include <functional>
#include <set>

#include "pc/services/keyboard.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/readers/true_color_fixture.h"

namespace kavo::test {
namespace {

constexpr uint32_t kBlack = 0;

uint32_t as_rgb(Rgb c) { return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue; }

// A colour as the DAC shows it (6 bits a component).
uint32_t through_dac(Rgb c) {
    auto d = [](uint8_t v) { return uint32_t{pc::dac_to_8bit(static_cast<uint8_t>(v >> 2))}; };
    return d(c.red) << 16 | d(c.green) << 8 | d(c.blue);
}

class TrueColorPass : public TrueColorTest {
protected:
    Rgb held(std::size_t x, std::size_t y) const {
        const std::size_t at = 3 * (y * held_picture.width + x);
        return {held_picture.rgb[at], held_picture.rgb[at + 1], held_picture.rgb[at + 2]};
    }
    // Compares the picture on the screen (from its origin) with `expected`
    // of each held pixel; returns the number of pixels that differ.
    template <class Expected>
    std::size_t wrong_pixels(Expected expected, std::size_t rows) const {
        const pc::Frame f = scanned_frame();
        std::size_t wrong = 0;
        for (std::size_t y = 0; y < rows; ++y) {
            for (std::size_t x = 0; x < held_picture.width; ++x) {
                const uint32_t shown = scanned_pixel(f, static_cast<int>(image_header.origin_x + x),
                                                     static_cast<int>(image_header.origin_y + y));
                if (shown != expected(held(x, y))) ++wrong;
            }
        }
        return wrong;
    }
};

// In each direct-colour mode the screen shows the picture at the mode's
// precision: 5-5-5, 5-6-5 and 8-8-8.
TEST_F(TrueColorPass, DirectColourModesShowThePictureAtTheirPrecision) {
    const auto five = [](uint8_t v) { return static_cast<uint32_t>((v & 0xF8) | (v >> 5)); };
    const auto six = [](uint8_t v) { return static_cast<uint32_t>((v & 0xFC) | (v >> 6)); };
    struct Case {
        int16_t kind;
        uint16_t bx;
        std::function<uint32_t(Rgb)> expected;
    };
    const Case cases[] = {
        {KIND_15BIT, 0x110, [&](Rgb c) { return five(c.red) << 16 | five(c.green) << 8 | five(c.blue); }},
        {KIND_16BIT, 0x111, [&](Rgb c) { return five(c.red) << 16 | six(c.green) << 8 | five(c.blue); }},
        {KIND_24BIT, 0x112, [](Rgb c) { return as_rgb(c); }},
    };
    hold_picture(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bx);
        describe_held_picture();
        settings.hicolor_mode = c.kind;
        use_mode(list_256(1));
        ASSERT_EQ(show_true_color(decode_held_row), 0);
        ASSERT_EQ(pc::adapter.mode_number & 0x1FF, c.bx);
        EXPECT_EQ(image_header.origin_x, 170);
        EXPECT_EQ(wrong_pixels(c.expected, 200), 0u);
        EXPECT_EQ(scanned_pixel(scanned_frame(), 169, 150), kBlack);
    }
}

// A picture taller than the screen in the 24-bit mode reaches past 960 KB
// of display memory; every row of it is there, blue first.
TEST_F(TrueColorPass, RowsPastTheFifteenthBankAreDrawn) {
    hold_picture(640, 600);
    describe_held_picture();
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    ASSERT_EQ(show_true_color(decode_held_row), 0);
    ASSERT_EQ(screen_mode.bank_count, 64);
    const auto& vram = pc::adapter.vram;
    ASSERT_GE(vram.size(), std::size_t{600} * 1920);
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 600; ++y) {
        for (std::size_t x = 0; x < 640; ++x) {
            const std::size_t at = y * 1920 + 3 * x;
            const Rgb c = held(x, y);
            if (vram[at] != c.blue || vram[at + 1] != c.green || vram[at + 2] != c.red) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(std::size_t{599} * 1920, std::size_t{960} * 1024);
}

// Without a direct-colour mode the picture is quantized: each pixel shows
// the palette entry its colour maps to, in 256 colours and in 16.
TEST_F(TrueColorPass, WithoutADirectColourModeEveryPixelShowsItsBox) {
    hold_picture(200, 150);
    for (int16_t color256 : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(color256);
        describe_held_picture();
        settings.color256 = color256;
        use_mode(color256 ? list_256(2) : mode_structures().list_16[0]);  // 800x600: no entry that large
        ASSERT_EQ(show_true_color(decode_held_row), 0);
        EXPECT_TRUE(inverse_table().empty());
        const ColorMap palette = palette_state.current_palette;
        std::set<uint32_t> shown;
        const pc::Frame f = scanned_frame();
        for (std::size_t y = 0; y < 150; ++y)
            for (std::size_t x = 0; x < 200; ++x)
                shown.insert(scanned_pixel(f, static_cast<int>(image_header.origin_x + x),
                                           static_cast<int>(image_header.origin_y + y)));
        EXPECT_LE(shown.size(), color256 ? 256u : 16u);
        // Each pixel is its box's colour: the same colours a fresh cut
        // of the same picture gives.
        describe_held_picture();
        row_source.mode = ROW_MODE_15BIT;
        const PictureRows rows{[] { return fetch_row(row_source); }, row_span(row_source), 200, 150};
        ASSERT_GT(median_cut(0, color256 ? 256 : 16, {}, &rows), 0);
        const auto inverse = inverse_table();
        EXPECT_EQ(wrong_pixels([&](Rgb c) { return through_dac(palette[inverse[to_15bit(c)]]); }, 150), 0u);
        release_inverse_table();
    }
}

// Without memory for the quantizer, rows are converted to the cube (256
// colours) or to the nearest standard colour (16 colours).
TEST_F(TrueColorPass, WithoutMemoryForTheQuantizerRowsGoToTheCube) {
    hold_picture(200, 150);
    describe_held_picture();
    use_mode(list_256(2));
    uint16_t segment = 0, largest = 0;
    pc::dos::allocate(0xFFFF, segment, largest);
    ASSERT_EQ(pc::dos::allocate(largest, segment, largest), 0);
    const int16_t result = show_true_color(decode_held_row);
    pc::dos::release(segment);
    ASSERT_EQ(result, 0);
    const ColorMap palette = palette_state.current_palette;
    EXPECT_EQ(wrong_pixels([&](Rgb c) { return through_dac(palette[cube_index(c.red, c.green, c.blue)]); }, 150),
              0u);
}

// A read that delivers nothing ends the picture with a file error; the rows
// drawn before it stay.
TEST_F(TrueColorPass, AFailedReadEndsWithFileErrorKeepingTheRowsDrawn) {
    hold_picture(300, 200);
    describe_held_picture();
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    held_picture.fail_at_row = 120;
    EXPECT_EQ(show_true_color(decode_held_row), FILE_ERROR);
    EXPECT_EQ(wrong_pixels([](Rgb c) { return as_rgb(c); }, 120), 0u);
    const pc::Frame f = scanned_frame();
    EXPECT_EQ(scanned_pixel(f, image_header.origin_x + 150, image_header.origin_y + 120), kBlack);

    // While quantizing the first pass ends the same way, before anything is drawn.
    describe_held_picture();
    settings.hicolor_mode = 0;
    use_mode(list_256(2));
    held_picture.fail_at_row = 50;
    EXPECT_EQ(show_true_color(decode_held_row), FILE_ERROR);
    EXPECT_TRUE(inverse_table().empty());
}

// Rows of a file that stores the bottom row first go from first_row up.
TEST_F(TrueColorPass, BottomFirstRowsAreDrawnUpwards) {
    hold_picture(300, 200);
    describe_held_picture();
    row_source.first_row = 199;
    row_source.row_step = -1;
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    ASSERT_EQ(show_true_color(decode_held_row), 0);
    const pc::Frame f = scanned_frame();
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 200; ++y)
        for (std::size_t x = 0; x < 300; ++x)
            wrong += scanned_pixel(f, static_cast<int>(image_header.origin_x + x),
                                   static_cast<int>(image_header.origin_y + 199 - y)) != as_rgb(held(x, y));
    EXPECT_EQ(wrong, 0u);
}

// At twice the size (the viewing command '2'), rows of the picture's own
// width are converted and put_line doubles them; a direct-colour mode shows
// the picture at its own size.
TEST_F(TrueColorPass, TwiceTheSizeDoublesQuantizedRowsOnly) {
    hold_picture(200, 150);
    describe_held_picture();
    settings.double_size = 1;
    image_header.width = 400;  // as the show flow leaves it for a doubled picture
    use_mode(list_256(2));
    ASSERT_EQ(show_true_color(decode_held_row), 0);
    const ColorMap palette = palette_state.current_palette;
    describe_held_picture();
    row_source.mode = ROW_MODE_15BIT;
    const PictureRows rows{[] { return fetch_row(row_source); }, row_span(row_source), 200, 150};
    ASSERT_GT(median_cut(0, 256, {}, &rows), 0);
    const pc::Frame f = scanned_frame();
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 150; ++y) {
        for (std::size_t x = 0; x < 200; ++x) {
            const uint32_t expected = through_dac(palette[inverse_table()[to_15bit(held(x, y))]]);
            for (std::size_t k = 0; k < 2; ++k)
                wrong += scanned_pixel(f, static_cast<int>(image_header.origin_x + 2 * x + k),
                                       static_cast<int>(image_header.origin_y + y)) != expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
    for (int x = 400; x < 420; ++x)  // nothing right of it: the cleared screen, entry 0
        EXPECT_EQ(scanned_pixel(f, image_header.origin_x + x, image_header.origin_y + 10), through_dac(palette[0]));
    release_inverse_table();

    describe_held_picture();
    settings.double_size = 1;
    image_header.width = 400;
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    ASSERT_EQ(show_true_color(decode_held_row), 0);
    EXPECT_EQ(settings.double_size, 0);
    EXPECT_EQ(image_header.width, 200);
    EXPECT_EQ(image_header.origin_x, 220);
    EXPECT_EQ(wrong_pixels([](Rgb c) { return as_rgb(c); }, 150), 0u);
}

TEST_F(TrueColorPass, EscapeStopsAfterTheRowDrawn) {
    hold_picture(300, 200);
    describe_held_picture();
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    ASSERT_TRUE(pc::type_key(27, 1));
    EXPECT_EQ(show_true_color(decode_held_row), 27);
    EXPECT_EQ(held_picture.fetches, 1);
}

// Rows that would not fit the line buffer in the screen's pixel kind are
// refused before the direct-colour mode is set.
TEST_F(TrueColorPass, RowsTooWideForTheLineBufferAreRefusedFirst) {
    mode_structures().list_hi[3] = vesa_entry(KIND_32BIT, 0x129, 640, 480, 123, 2560);
    hold_picture(1100, 4);
    describe_held_picture();
    settings.hicolor_mode = KIND_32BIT;
    use_mode(list_256(1));
    EXPECT_EQ(show_true_color(decode_held_row), SIZE_CONFLICT);
    EXPECT_EQ(pc::adapter.mode_number & 0x1FF, 0x101);
    EXPECT_EQ(held_picture.fetches, 0);
    // In 24 bits the same rows fit.
    describe_held_picture();
    settings.hicolor_mode = KIND_24BIT;
    use_mode(list_256(1));
    EXPECT_EQ(show_true_color(decode_held_row), 0);
}

}  // namespace
}  // namespace kavo::test
