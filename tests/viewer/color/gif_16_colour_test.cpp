// A 256-colour GIF made by ImageMagick shown in a 16-colour mode: median cut
// reduces its palette to 16 colours, and every pixel shows the colour of the
// box that holds its file colour.
#include <gtest/gtest.h>

#include <set>

#include "tests/viewer/color/box_check.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/color/convert.h"

namespace kavo::test {
namespace {

const char* const kMagick = imagemagick().c_str();

class Gif16Colours : public ReaderTest {};

TEST_F(Gif16Colours, PaletteOf256IsCutToBoxesOf16) {
    if (!have_tool(kMagick)) GTEST_SKIP() << kMagick << " is not installed";
    constexpr int kWidth = 160, kHeight = 120;
    ASSERT_TRUE(run(std::string(kMagick) + " -seed 7 -size 160x120 plasma:fractal +dither -colors 256 PEER.GIF"));
    ASSERT_TRUE(run(std::string(kMagick) + " PEER.GIF -depth 8 rgb:peer.rgb"));
    const auto gif = read_bytes(path("PEER.GIF"));
    const auto rgb = read_bytes(path("peer.rgb"));
    ASSERT_EQ(rgb.size(), std::size_t{3} * kWidth * kHeight);
    ASSERT_GE(gif.size(), 13u);
    ASSERT_TRUE(gif[10] & 0x80) << "no global colour table";
    const std::size_t count = std::size_t{2} << (gif[10] & 7);
    ASSERT_GT(count, 16u);
    ASSERT_GE(gif.size(), 13 + 3 * count);
    std::vector<Rgb> file;
    for (std::size_t i = 0; i < count; ++i) file.push_back({gif[13 + 3 * i], gif[14 + 3 * i], gif[15 + 3 * i]});

    settings.no_file_name = 1;
    settings.no_background_swap = 1;  // /p
    // /m12: locked to the second 16-colour mode.
    settings.locked_resolution = 1;
    settings.color256 = 0;
    settings.locked_index_16 = 1;
    ASSERT_EQ(show_file("PEER.GIF", 0, 0), 0);
    ASSERT_EQ(screen_mode.screen_width, 640);
    ASSERT_EQ(screen_mode.kind, 0);

    // The file's colours are cut into boxes whose centres are the palette.
    std::vector<uint16_t> words;
    for (const Rgb c : file) words.push_back(to_15bit(c));
    const std::vector<uint8_t> index(surface.translate_table.begin(), surface.translate_table.begin() + count);
    expect_boxes(words, index, 16, [](std::size_t i) { return palette_state.current_palette[i]; });

    // Each pixel shows its box's colour; there are at most 16 of them.
    const auto shown = screen(image_header.origin_x, image_header.origin_y, kWidth, kHeight);
    std::set<uint32_t> colours(shown.begin(), shown.end());
    EXPECT_LE(colours.size(), 16u);
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < shown.size(); ++p) {
        const Rgb c{rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
        const auto k = static_cast<std::size_t>(std::find(file.begin(), file.end(), c) - file.begin());
        ASSERT_LT(k, count) << "pixel colour not in the file's palette";
        const Rgb box = palette_state.current_palette[surface.translate_table[k]];
        const auto expected = as_displayed({box.red, box.green, box.blue});
        if (shown[p] != expected[0]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace kavo::test
