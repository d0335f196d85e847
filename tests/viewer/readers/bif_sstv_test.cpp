// The grey BIF and SSTV readers: BIF frames written by the test from the
// layout (both sizes, the interlaced large one, files cut short), and SSTV
// frames written by ImageMagick's HRZ coder, shown on a 256-colour screen
// (reduced by median cut) and in a direct-colour mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/peer_picture.h"
#include "viewer/readers/sstv.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- Grey BIF ----

// The grey level of file row k, pixel x: differs from row to row.
uint8_t file_level(uint32_t k, uint32_t x) { return static_cast<uint8_t>(k * 3 + x / 5); }

Bytes bif_file(uint8_t size_byte, uint32_t width, uint32_t rows) {
    Bytes f{size_byte};
    for (uint32_t k = 0; k < rows; ++k) {
        for (uint32_t x = 0; x < width; ++x) f.push_back(file_level(k, x));
    }
    return f;
}

struct BifCase {
    const char* name;
    uint8_t size_byte;
    uint16_t width, height;
    bool interlaced;
};

class BifFrames : public ::testing::TestWithParam<BifCase> {};

// Screen row y of an interlaced frame comes from file row y / 2 (even y)
// or height / 2 + y / 2 (odd y): rows 0 and 1 from offsets 1 and
// 1 + 240 x 640.
TEST_P(BifFrames, RowsComeFromTheirFileOffsetsInGrey) {
    const BifCase& c = GetParam();
    const kit::Result r = kit::decode("BIF", bif_file(c.size_byte, c.width, c.height));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.width, c.width);
    EXPECT_EQ(r.header.height, c.height);
    EXPECT_EQ(r.header.color_count, 256);
    EXPECT_EQ(r.header.palette_source, 1);
    EXPECT_EQ(text_of(r.header.description), "gray BIF image");
    for (unsigned i : {0u, 1u, 77u, 255u}) {
        EXPECT_EQ(r.header.file_palette[i], (Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)}));
    }
    ASSERT_EQ(r.rows.size(), c.height);
    const Bytes shown = r.picture(c.width, c.height);
    size_t wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y) {
        const uint32_t k = c.interlaced ? (y % 2 == 0 ? y / 2 : c.height / 2 + y / 2) : y;
        for (uint32_t x = 0; x < c.width; ++x) wrong += shown[y * c.width + x] != file_level(k, x);
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BifFrames,
                         ::testing::Values(BifCase{"large", 0, 640, 480, true}, BifCase{"small", 1, 320, 240, false},
                                           BifCase{"small_by_any_nonzero_byte", 0xFF, 320, 240, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BifBroken, EmptyFileAndRowsCutShortAreFileErrorsAndDrawnRowsStay) {
    EXPECT_EQ(kit::read_header("BIF", Bytes{}).status, FILE_ERROR);
    // The large frame ends 100 bytes into its 11th even row: 10 rows drawn.
    Bytes f = bif_file(0, 640, 10);
    f.resize(f.size() + 100, 7);
    for (const int colors256 : {1, 0}) {
        kit::Options options;
        options.color256 = static_cast<int16_t>(colors256);
        const kit::Result r = kit::show("BIF", f, SHOW_ON_SCREEN, options);
        EXPECT_EQ(r.status, FILE_ERROR);
        EXPECT_EQ(r.rows.size(), 10u);
    }
    // Only the size byte.
    EXPECT_EQ(kit::decode("BIF", Bytes{1}).status, FILE_ERROR);
}

TEST(BifKeys, EscapeStopsAndOtherKeysComeBack) {
    kit::Options esc;
    esc.polls = {0, 0, 27};
    const kit::Result stopped = kit::decode("BIF", bif_file(1, 320, 240), esc);
    EXPECT_EQ(stopped.status, 27);
    EXPECT_EQ(stopped.rows.size(), 3u);
    kit::Options key;
    key.polls = {0, 'A'};
    const kit::Result keyed = kit::decode("BIF", bif_file(1, 320, 240), key);
    EXPECT_EQ(keyed.status, 'A');
    EXPECT_EQ(keyed.rows.size(), 240u);
}

// ---- SSTV ----

// 256 colours whose components are even 6-bit levels (multiples of 8 in
// 8 bits), each a block of 16 x 15 pixels.
uint32_t even_level_color(int x, int y) {
    const int i = x / 16 + y / 15 * 16;
    const auto r = static_cast<uint32_t>(i % 16 * 16), g = static_cast<uint32_t>(i / 16 * 16),
               b = static_cast<uint32_t>(i * 7 % 32 * 8);
    return r << 16 | g << 8 | b;
}

// Any colours: every pixel different from its neighbours. Components stay
// below 252: ImageMagick writes 252 and above as the level 64, which it
// (and the reader) shows as 0.
uint32_t any_color(int x, int y) {
    const auto level = [](int v) { return static_cast<uint32_t>((v & 0xFF) * 251 / 255); };
    return level(x) << 16 | level(y) << 8 | level(x * 7 + y * 13);
}

struct SstvCase {
    const char* name;
    uint32_t (*pixel)(int x, int y);
    bool direct_mode;
};

class SstvFrames : public ::testing::TestWithParam<SstvCase> {};

TEST_P(SstvFrames, ShowWhatImageMagickReadsFromItsOwnFile) {
    const SstvCase& c = GetParam();
    test::PeerDir dir;
    ASSERT_TRUE(dir.ready());
    const test::PeerPicture source = test::make_picture(kSstvWidth, kSstvHeight, c.pixel);
    dir.write("in.ppm", test::ppm_text(source));
    ASSERT_TRUE(dir.run("convert-im6.q16 in.ppm pic.hrz && convert-im6.q16 pic.hrz ppm:peer.ppm"));
    const Bytes file = dir.read("pic.hrz");
    ASSERT_EQ(file.size(), kSstvFileSize);
    const test::PeerPicture peer = test::parse_ppm(dir.read("peer.ppm"));
    const size_t lost = test::pixels_differing(peer, source, test::kDacTolerance);
    ASSERT_EQ(lost, 0u) << "the peer lost colours";

    kit::Options options;
    if (c.direct_mode) {
        options.board = "vesa";
        options.before = [] { test::VesaModes::use(); };
    } else {
        // No direct-colour mode: the picture is reduced by median cut.
        options.before = [] { mode_structures().list_hi = {}; };
    }
    const kit::Result shown = kit::show("HRZ", file, SHOW_ON_SCREEN, options);
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.header.width, kSstvWidth);
    EXPECT_EQ(shown.header.height, kSstvHeight);
    EXPECT_EQ(text_of(shown.header.description), "SSTV 24");
    if (c.direct_mode) {
        EXPECT_EQ(pc::adapter.mode_number & 0x1FF, 0x112);
    } else {
        EXPECT_EQ(screen_mode.bytes_per_pixel, 1);
    }
    EXPECT_EQ(test::pixels_off(peer, shown.header.origin_x, shown.header.origin_y, test::kDacTolerance), 0u);
}

INSTANTIATE_TEST_SUITE_P(Peer, SstvFrames,
                         ::testing::Values(SstvCase{"even_levels_256_colours_on_a_256_colour_screen", even_level_color, false},
                                           SstvCase{"any_colours_in_a_direct_colour_mode", any_color, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SstvBroken, FileShorterThanAFrameIsAFileErrorBeforeAnyMode) {
    for (const size_t size : {size_t{0}, size_t{768}, size_t{kSstvFileSize - 1}}) {
        const kit::Result r = kit::show("HRZ", Bytes(size, 0x20));
        EXPECT_EQ(r.status, FILE_ERROR) << size;
        EXPECT_TRUE(r.rows.empty()) << size;
    }
    // A longer file shows its first frame.
    EXPECT_EQ(kit::decode("HRZ", Bytes(kSstvFileSize + 5, 0x20)).status, 0);
}

}  // namespace
}  // namespace kavo
