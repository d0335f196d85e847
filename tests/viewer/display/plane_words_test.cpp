// Packing pixels into plane words: a picked example, and every vector way
// this processor offers against the integer one, on random pixels at every
// alignment and for runs that end on and between vector widths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "viewer/display/plane_words.h"

namespace kavo::test {
namespace {

TEST(PlaneWords, EightPixelsAsFourPlaneBytes) {
    // Colour bit p of pixel j goes to bit 7 - j of plane p's byte; bits
    // above 3 go nowhere. Pixel 4 is transparent.
    const uint8_t pixels[8] = {1, 2, 4, 8, 9, 0, 0x30, 15};
    uint32_t word = 0;
    uint8_t mask = 0;
    pack_plane_words({pixels, pixels, false, 9}, 1, &word, &mask, PackWay::kIntegers);
    EXPECT_EQ(word, 0x19214189u);
    EXPECT_EQ(mask, 0xFF);
    pack_plane_words({pixels, pixels, true, 9}, 1, &word, &mask, PackWay::kIntegers);
    EXPECT_EQ(mask, 0xF7);
}

TEST(PlaneWords, VectorWaysPackAsTheIntegerWay) {
    std::mt19937 rng(8);
    std::vector<uint8_t> colors(8 * 80 + 7), raw(colors.size());
    for (PackWay way : {PackWay::kSse2, PackWay::kAvx2}) {
        if (!pack_way_available(way)) continue;
        SCOPED_TRACE(static_cast<int>(way));
        for (int trial = 0; trial < 400; ++trial) {
            // Raw pixels often transparent (3), whole groups of them too;
            // the colours either the raw pixels or a translation of them.
            for (size_t i = 0; i < raw.size(); ++i) {
                raw[i] = static_cast<uint8_t>(rng() % 4 == 0 || (i / 8) % 7 == 3 ? 3 : rng());
                colors[i] = static_cast<uint8_t>(rng());
            }
            const size_t addresses = trial % 80;
            const size_t skew = rng() % 8;
            const bool overlay = trial % 3 != 0;
            const bool translated = trial % 2 != 0;
            const PlanarPixels pixels{(translated ? colors.data() : raw.data()) + skew, raw.data() + skew, overlay, 3};
            std::vector<uint32_t> want_planes(addresses + 1, 0xDEAD), got_planes(want_planes);
            std::vector<uint8_t> want_masks(addresses + 1, 0x5A), got_masks(want_masks);
            pack_plane_words(pixels, addresses, want_planes.data(), want_masks.data(), PackWay::kIntegers);
            pack_plane_words(pixels, addresses, got_planes.data(), got_masks.data(), way);
            ASSERT_EQ(got_planes, want_planes) << trial;
            ASSERT_EQ(got_masks, want_masks) << trial;
        }
    }
}

}  // namespace
}  // namespace kavo::test
