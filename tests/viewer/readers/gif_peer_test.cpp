// GIF files made by two independent tools (giflib's gifbuild and
// ImageMagick) are shown through show_file, and the screen is compared pixel
// for pixel with the tools' own decodes, as the 6-bit DAC shows them.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/viewer/readers/reader_fixture.h"

namespace kavo {
namespace {

const char* const kMagick = test::imagemagick().c_str();

struct PeerCase {
    const char* name;
    const char* maker;  // "gifbuild" or kMagick
    uint16_t width, height;
    unsigned colors;
    bool interlaced;
    bool two_images;    // a second image with a local map
};

// A gifbuild description of a picture with random pixels and colours.
std::string gifbuild_text(const PeerCase& c) {
    std::mt19937 rng(c.width * 31u + c.colors);
    std::ostringstream t;
    t << "screen width " << c.width << "\nscreen height " << c.height << "\nscreen map\n";
    std::vector<std::string> global;
    for (unsigned i = 0; i < c.colors; ++i) {
        // Colours spread far apart so that a merged palette keeps them apart.
        global.push_back("\trgb " + std::to_string((i * 67 + rng() % 8) % 256) + ' ' +
                         std::to_string((i * 139 + rng() % 8) % 256) + ' ' + std::to_string(255 - (i * 29) % 256) +
                         '\n');
        t << global.back();
    }
    t << "end\n";
    const auto raster = [&](uint16_t w, uint16_t h, unsigned colors) {
        t << "image bits " << w << " by " << h << " hex\n";
        for (uint16_t y = 0; y < h; ++y) {
            for (uint16_t x = 0; x < w; ++x) {
                const auto v = static_cast<unsigned>(rng() % colors);
                t << "0123456789abcdef"[v >> 4] << "0123456789abcdef"[v & 15];
            }
            t << '\n';
        }
    };
    t << "image\n";
    if (c.interlaced) t << "image interlaced\n";
    raster(c.width, c.height, c.colors);
    if (c.two_images) {
        // Twice as many entries as the global map: half of them new colours.
        t << "image\nimage left " << c.width / 4 << "\nimage top " << c.height / 3 << "\nimage interlaced\n"
          << "image map\n";
        for (unsigned i = 0; i < 2 * c.colors; ++i) {
            if (i % 2 == 0) {
                t << global[(i / 2 + 1) % c.colors];
            } else {
                t << "\trgb " << (i * 53 + 100) % 256 << ' ' << (i * 97 + 30) % 256 << ' ' << (i * 17) % 256 << '\n';
            }
        }
        t << "end\n";
        raster(static_cast<uint16_t>(c.width / 2), static_cast<uint16_t>(c.height / 2), 2 * c.colors);
    }
    return t.str();
}

// An ImageMagick command that makes the picture.
std::string magick_command(const PeerCase& c, const std::string& out) {
    std::ostringstream cmd;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    cmd << kMagick << " -seed " << c.width << ' ';
    if (c.two_images) {
        // Two colours first; then a smaller image of five colours at (7, 5)
        // with its own map.
        cmd << "-size " << size << " xc:red +antialias -fill blue -draw 'circle 20,15 20,3' "
            << "\\( -size 20x10 xc:yellow -fill green -draw 'rectangle 0,0 9,4' -fill white "
            << "-draw 'rectangle 10,5 19,9' -fill magenta -draw 'point 3,7' -fill black -draw 'point 15,2' "
            << "-set page +7+5 \\) ";
    } else {
        cmd << "-size " << size << " plasma:fractal +dither -colors " << c.colors << ' ';
    }
    if (c.interlaced) cmd << "-interlace GIF ";
    cmd << out;
    return cmd.str();
}

class GifPeers : public test::ReaderTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(GifPeers, ScreenMatchesThePeersDecode) {
    const PeerCase& c = GetParam();
    const bool giflib = std::string(c.maker) == "gifbuild";
    if (giflib && !test::have_tool("gifbuild")) GTEST_SKIP() << "gifbuild is not installed";
    if (giflib && !c.two_images && !test::have_tool("gif2rgb")) GTEST_SKIP() << "gif2rgb is not installed";
    if ((!giflib || c.two_images) && !test::have_tool(kMagick)) GTEST_SKIP() << kMagick << " is not installed";

    if (giflib) {
        std::ofstream(path("peer.txt")) << gifbuild_text(c);
        ASSERT_TRUE(run("gifbuild < peer.txt > PEER.GIF"));
    } else {
        ASSERT_TRUE(run(magick_command(c, "PEER.GIF")));
    }
    // The peer's own decode of the whole logical screen: gif2rgb for its
    // single images (it colours every image with the last map it read, so
    // not for local maps), ImageMagick for the rest.
    if (giflib && !c.two_images) {
        ASSERT_TRUE(run("gif2rgb -1 -o peer.rgb PEER.GIF"));
    } else {
        ASSERT_TRUE(run(std::string(kMagick) + " PEER.GIF -coalesce -delete 0--2 -depth 8 rgb:peer.rgb"));
    }
    const auto rgb = test::read_host_file(path("peer.rgb"));
    ASSERT_EQ(rgb.size(), size_t{3} * c.width * c.height);

    settings.no_file_name = 1;
    ASSERT_EQ(show_file("PEER.GIF", 0, 0), 0);
    const auto shown = screen(image_header.origin_x, image_header.origin_y, c.width, c.height);
    const auto expected = as_displayed(rgb);
    size_t wrong = 0, first = 0;
    for (size_t i = shown.size(); i-- > 0;) {
        if (shown[i] != expected[i]) ++wrong, first = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at (" << first % c.width << ", " << first / c.width << "): " << std::hex
                         << shown[first] << " instead of " << expected[first];
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, GifPeers,
    ::testing::Values(PeerCase{"giflib_16_colours", "gifbuild", 37, 23, 16, false, false},
                      PeerCase{"giflib_256_colours_interlaced", "gifbuild", 64, 48, 256, true, false},
                      PeerCase{"giflib_2_colours_tall", "gifbuild", 9, 130, 2, false, false},
                      PeerCase{"giflib_local_map", "gifbuild", 40, 30, 4, false, true},
                      PeerCase{"magick_256_colours", kMagick, 160, 120, 256, false, false},
                      PeerCase{"magick_64_colours_interlaced", kMagick, 203, 77, 64, true, false},
                      PeerCase{"magick_8_colours_wide", kMagick, 600, 20, 8, false, false},
                      PeerCase{"magick_local_map", kMagick, 50, 40, 2, false, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kavo
