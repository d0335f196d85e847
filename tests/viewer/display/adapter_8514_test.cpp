// The 8514/A path: a mode entry with AX = 8514 opens the adapter; rows,
// the palette, saved areas and the writers' read-back go through its
// interface; without the interface the mode set reports it missing.
#include "viewer/display/adapter_8514.h"

#include <gtest/gtest.h>

#include "pc/core/address_space.h"
#include "pc/video/ai8514.h"
#include "pc/video/scanout.h"
#include "tests/viewer/writers/writer_fixture.h"
#include "viewer/runtime/memory.h"
#include "viewer/writers/gif_writer.h"

namespace kavo::test {
namespace {

// Draws through the viewer's own calls on a virtual PC booted with the 8514 board, then checks the
// result in the adapter's pixels, in a scanned frame, in saved memory or in a decoded GIF. Tests
// that draw call open_screen first, since put_line, save_area and the writer work from the shared
// screen_mode and surface records it fills. The last two tests cover leaving the adapter for text
// mode and asking for it on a board or in a mode that lacks it.
constexpr uint16_t kAdapter = 8514;

class Adapter8514 : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        boot("8514");
    }

    // A 640x480 screen on the adapter, as load_mode would describe it.
    static void open_screen() {
        settings.color256 = 1;
        // The second argument selects the adapter's mode: 1 gives the 640x480 screen, while 5 is
        // refused in the last test.
        ASSERT_EQ(set_video_mode(kAdapter, 1, 0, 0), 0);
        // No load_mode call precedes the mode set here, so the geometry is written by hand. At one
        // byte a pixel, a line takes 640 bytes.
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 480;
        screen_mode.bytes_per_line = 640;
        screen_mode.bytes_per_pixel = 1;
        screen_mode.line_limit = 480;
        screen_mode.kind = 1;
        // Each entry gets its own index, so colour numbers reach the screen unchanged and can be
        // compared with the pattern directly.
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(&t - surface.translate_table.data());
    }

    static uint8_t screen(int x, int y) { return pc::adapter_pixel(x, y); }
};

// The product term keeps rows from being shifted copies of one another, so a misplaced row shows
// up. At (7, 100) this is 335 ^ 100 = 299, cut to the byte 43.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 5 + y * 3) ^ (x * y / 7)); }

TEST_F(Adapter8514, RowsPaletteAndReadBackGoThroughTheInterface) {
    open_screen();
    EXPECT_EQ(surface.adapter_interface, 1);
    palette(256);
    // With a zero map_count, load_palette would leave the colours alone.
    image_header.map_count = 1;
    load_palette();
    const Picture p = draw(300, 200, 20, 30, pattern);
    const pc::Frame f = [] {
        pc::Frame frame;
        pc::scanout(frame);
        return frame;
    }();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The picture starts at column 20, row 30, so its first pixel is at 30 * 640 + 20 =
            // 19220 in the frame.
            const Rgb c = palette_state.current_palette[p.at(x, y)];
            ASSERT_EQ(f.rgb[static_cast<size_t>(y + 30) * 640 + static_cast<size_t>(x + 20)],
                      (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue)
                << x << "," << y;
        }
    }
    std::vector<uint8_t> row(300), column(200);
    // The row comes before the column in these calls. The second one starts at screen column 25,
    // which is picture column 5.
    read_screen_pixels(30, 20, ALONG_ROW, 300, row);
    read_screen_pixels(30, 25, DOWN_COLUMN, 200, column);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], p.at(i, 0));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(column[static_cast<size_t>(i)], p.at(5, i));
}

TEST_F(Adapter8514, OverlayKeepsTheScreenUnderTransparentPixels) {
    open_screen();
    draw(8, 1, 0, 0, [](int, int) { return 9; });
    // Zero bytes in the line now leave the screen pixel as it is, so the 9 drawn before shows
    // through at the odd positions.
    surface.overlay_mode = 1;
    surface.transparent_color = 0;
    const std::array<uint8_t, 8> row{1, 0, 2, 0, 3, 0, 4, 0};
    std::copy(row.begin(), row.end(), surface.line_buffer.begin());
    ASSERT_EQ(put_line(kWindowSegment, 0, 0, 0, 8, 0), 0);
    const std::array<uint8_t, 8> want{1, 9, 2, 9, 3, 9, 4, 9};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(screen(x, 0), want[static_cast<size_t>(x)]);
}

TEST_F(Adapter8514, SavedAreasComeBackInChunksOf48Rows) {
    open_screen();
    draw(120, 130, 100, 50, pattern);
    // 120 * 130 = 15600 bytes fill 975 paragraphs; one more is asked for.
    const uint16_t segment = alloc_paragraphs(static_cast<uint16_t>(120 * 130 / 16 + 1));
    ASSERT_NE(segment, 0);
    // Both corners are inclusive: columns 100 to 219 and rows 50 to 179.
    save_area(segment, 0, 100, 50, 219, 179);
    // Saved rows lie end to end, 120 bytes apart. Row 100 falls in the third chunk, rows 96 to
    // 129.
    EXPECT_EQ(pc::read8(pc::linear(segment, 0) + 120 * 100 + 7), pattern(7, 100)) << "row 100 of the area, past two chunks";
    // Blanking the area first means that a pixel matching afterwards was put there by
    // restore_area.
    draw(120, 130, 100, 50, [](int, int) { return 0; });
    restore_area(segment, 0, 100, 50, 219, 179);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(screen(100 + x, 50 + y), pattern(x, y)) << x << "," << y;
    free_paragraphs(segment);
}

TEST_F(Adapter8514, APictureShownIsSavedBackExactly) {
    open_screen();
    palette(256);
    image_header.map_count = 1;
    load_palette();
    const Picture p = draw(160, 120, 0, 0, pattern);
    std::array<char, kOutputNameSize> name{};
    std::snprintf(name.data(), name.size(), "C:\\ADAPTER");
    keys("Y");
    ASSERT_EQ(run([&] { write_gif(name, 0, GIF_NORMAL); }), 0);
    restore_all_areas();
    const auto gif = host_file("ADAPTER.GIF");
    ASSERT_TRUE(std::filesystem::exists(gif));
    int readers = 0;
    for (const PeerDecoder& peer : peer_decoders()) {
        if (!have_tool(peer.tool)) continue;
        const auto d = peer_decode(peer, gif);
        ASSERT_TRUE(d.has_value()) << peer.tool;
        ASSERT_EQ(d->width, 160);
        ASSERT_EQ(d->height, 120);
        size_t wrong = 0;
        for (int i = 0; i < 160 * 120; ++i) {
            // Decoders return RGB triples, not colour numbers, so each pixel is compared through
            // the palette.
            const Rgb want = palette_state.current_palette[p.pixels[static_cast<size_t>(i)]];
            if (d->rgb[3 * static_cast<size_t>(i)] != want.red || d->rgb[3 * static_cast<size_t>(i) + 1] != want.green ||
                d->rgb[3 * static_cast<size_t>(i) + 2] != want.blue)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << peer.tool;
        ++readers;
    }
    // Without this, a machine with no decoder would report a pass although no pixel was compared.
    if (readers == 0) GTEST_SKIP() << "no peer GIF decoder installed";
}

TEST_F(Adapter8514, AnotherModeClosesTheAdapter) {
    open_screen();
    ASSERT_TRUE(pc::adapter_display_on());
    ASSERT_EQ(set_video_mode(3, 0, 0, 0), 0);
    EXPECT_FALSE(pc::adapter_display_on());
    EXPECT_EQ(surface.adapter_interface, 0);
    EXPECT_EQ(adapter_state.state_segment, 0);
    pc::Frame f;
    pc::scanout(f);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 400);
}

TEST_F(Adapter8514, WithoutTheInterfaceTheModeSetFails) {
    boot("vga");
    EXPECT_EQ(set_video_mode(kAdapter, 1, 0, 0), NO_8514);
    EXPECT_EQ(surface.adapter_interface, 0);
    boot("8514");
    EXPECT_EQ(set_video_mode(kAdapter, 5, 0, 0), NO_8514) << "a mode the adapter does not have";
    EXPECT_EQ(surface.adapter_interface, 0);
}

}  // namespace
}  // namespace kavo::test
