// The TIFF reader through the reader kit: palette, grey and bilevel files
// made by ImageMagick, netpbm and tiffcp in every compression, both byte
// orders, one strip and many, compared with ImageMagick's decode; RGB files
// shown exactly in a 24-bit mode and reduced in 256 colours; hand-made and
// broken files from tests/corpus/tiff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/services/dos.h"
#include "pc/video/scanout.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/text_screen.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/readers/peer_decode.h"
#include "tests/viewer/readers/true_color_fixture.h"
#include "viewer/readers/tiff.h"

namespace kavo {
namespace {

using test::PeerDir;

// In the peer tests a source command writes S.TIF, tiffcp recodes it as P.TIF, and the same file
// goes to the reader and to ImageMagick. kit::read_header supplies the palette and description and
// kit::decode the rows, which are then compared by colour or, for grey ramps, by index. The RGB
// tests read the scanned frame instead, because their result depends on the screen mode. Tests
// that need the outside tools skip themselves when these are absent, while those on corpus files
// run without them.
constexpr uint16_t kWidth = 37, kHeight = 23;

// The fixed seed makes the fractal the same in every run. The text ends in a space because callers
// append their own options and the output name.
std::string plasma(int seed) {
    return std::string(test::kMagick) + " -seed " + std::to_string(seed) + " -size " + std::to_string(kWidth) + "x" +
           std::to_string(kHeight) + " plasma:fractal -depth 8 ";
}

// The source pictures, each written as S.TIF (uncompressed), and what the
// reader should make of them.
struct Source {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string command;
    const char* description;  // uncompressed
    // Grey pictures without a colour map: the levels of the ramp (their
    // entries are the reader's own: i x 256 / levels), compared by index.
    int grey_levels = 0;
    // Index 0 is then white, so both the expected indices and the palette ramp run backwards.
    bool white_is_zero = false;
};

std::vector<Source> sources() {
    return {
        {"palette_8", plasma(1) + "-colors 200 -type Palette -depth 8 -compress None TIFF:S.TIF",
         "TIFF color map 1 plane image "},
        {"palette_4", plasma(2) + "-colors 12 -type Palette -depth 4 -compress None TIFF:S.TIF",
         "TIFF color map 1 plane image "},
        {"grey_8", plasma(3) + "-colorspace gray -compress None TIFF:S.TIF", "TIFF 1 plane image ", 256},
        {"grey_4", plasma(4) + "-colorspace gray -depth 4 -compress None TIFF:S.TIF", "TIFF 1 plane image ", 16},
        {"bilevel_black_is_zero", plasma(5) + "-monochrome pbm:- | pnmtotiff > S.TIF", "TIFF 1 plane image ", 2},
        {"bilevel_white_is_zero", plasma(6) + "-monochrome pbm:- | pnmtotiff -miniswhite > S.TIF",
         "TIFF 1 plane image ", 2, true},
    };
}

struct PeerCase {
    Source source;
    const char* compression;  // tiffcp -c
    bool big_endian;
    // With 4 rows to a strip, the 23 rows make five full strips and a last one of 3; with kHeight
    // the whole picture is one strip.
    uint16_t rows_per_strip;
    std::string name;
};

// Six sources, three compressions and two layouts give 36 cases. Byte order and strip size change
// together: little-endian goes with one strip, big-endian with many.
std::vector<PeerCase> peer_cases() {
    std::vector<PeerCase> cases;
    for (const Source& s : sources()) {
        for (const char* c : {"none", "packbits", "lzw"}) {
            cases.push_back({s, c, false, kHeight, std::string(s.name) + "_" + c + "_ii_one_strip"});
            cases.push_back({s, c, true, 4, std::string(s.name) + "_" + c + "_mm_strips_of_4"});
        }
    }
    return cases;
}

// The pixels whose index is not the level of the peer's grey.
std::size_t wrong_grey(const kit::Result& r, const std::vector<uint8_t>& peer, const Source& source) {
    const std::vector<uint8_t> indices = r.picture(kWidth, kHeight, 0xFF);
    const int top = source.grey_levels - 1;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Rounds the peer's 0 to 255 grey to the nearest level. With 16 levels, grey 130 gives
        // (130 * 15 + 127) / 255 = 8; with 256 levels the value comes out unchanged.
        const int level = (peer[3 * i] * top + 127) / 255;
        // When white is zero the index counts down from the top: in a bilevel picture white is
        // level 1 and so index 1 - 1 = 0.
        if (indices[i] != (source.white_is_zero ? top - level : level)) ++wrong;
    }
    return wrong;
}

class TiffPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(TiffPeers, RowsShowWhatImageMagickDecodes) {
    if (!test::have_tool(test::kMagick) || !test::have_tool("tiffcp") || !test::have_tool("pnmtotiff")) {
        GTEST_SKIP() << "no peer tools";
    }
    const PeerCase& c = GetParam();
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(c.source.command)) << c.source.command;
    const std::string tiffcp = std::string("tiffcp -c ") + c.compression + (c.big_endian ? " -B" : " -L") + " -r " +
                               std::to_string(c.rows_per_strip) + " S.TIF P.TIF";
    ASSERT_TRUE(dir.run(tiffcp)) << tiffcp;
    const std::vector<uint8_t> bytes = dir.read("P.TIF");

    const kit::Result header = kit::read_header("TIF", bytes);
    // A successful header read ends with 1, while the full decode further down ends with 0.
    ASSERT_EQ(header.status, 1);
    EXPECT_EQ(header.header.width, kWidth);
    EXPECT_EQ(header.header.height, kHeight);
    std::string description = c.source.description;
    // The compression goes in before the last 7 characters, " image ", so "TIFF 1 plane image "
    // becomes "TIFF 1 plane LZW compressed image ". The spaces at the ends of the source
    // descriptions are needed for this.
    if (std::string(c.compression) == "lzw") description.insert(description.size() - 7, " LZW compressed");
    EXPECT_EQ(std::string(header.header.description.data()), description);

    const kit::Result decoded = kit::decode("TIF", bytes);
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.rows.size(), kHeight);
    const std::vector<uint8_t> peer = test::magick_rgb(dir, "P.TIF", kWidth, kHeight);
    // Grey ramps are not compared by colour, because the reader's entries stop short of full
    // white: with 16 levels the last one is 15 * 16 = 240 where the peer has 255.
    if (c.source.grey_levels > 0) {
        ASSERT_FALSE(peer.empty());
        EXPECT_EQ(wrong_grey(decoded, peer, c.source), 0u);
        // The ramps: 0, 256 / levels, ... (white is zero: 255 down by the same step).
        const int step = 256 / c.source.grey_levels;
        for (int i = 0; i < c.source.grey_levels; ++i) {
            // For two levels the step is 128, so the entries are 0 and 128, or 255 and 127 when
            // white is zero.
            const int v = c.source.white_is_zero ? 255 - i * step : i * step;
            EXPECT_EQ(header.header.file_palette[static_cast<std::size_t>(i)], (Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}));
        }
    } else {
        // The palette comes from the header read and the indices from the decode; together they
        // give the colours the peer is compared with.
        EXPECT_TRUE(test::matches_peer(decoded, header.header.file_palette, peer, kWidth, kHeight));
    }
}

INSTANTIATE_TEST_SUITE_P(Made, TiffPeers, ::testing::ValuesIn(peer_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// ImageMagick's own LZW files: grey and RGB with horizontal differencing.
TEST(TiffMagick, LzwWithPredictorShowsTheGreyPicture) {
    if (!test::have_tool(test::kMagick)) GTEST_SKIP() << "no ImageMagick";
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(plasma(7) + "-colorspace gray -compress LZW TIFF:P.TIF"));
    const std::vector<uint8_t> bytes = dir.read("P.TIF");
    const kit::Result header = kit::read_header("TIF", bytes);
    const kit::Result decoded = kit::decode("TIF", bytes);
    ASSERT_EQ(decoded.status, 0);
    // Comparing by colour works for this grey picture because a ramp of 256 levels has a step of
    // 1, so each index equals its grey.
    EXPECT_TRUE(test::matches_peer(decoded, header.header.file_palette, test::magick_rgb(dir, "P.TIF", kWidth, kHeight),
                                   kWidth, kHeight));
}

// The hand-made files: a grey picture (x * 9 + y * 23) mod 256, 21 x 10.
class TiffCorpusPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(TiffCorpusPictures, ShowTheGreyPicture) {
    const kit::Result r = kit::decode("TIF", test::corpus_file("tiff", GetParam()));
    ASSERT_EQ(r.status, 0);
    std::vector<uint8_t> expected(21 * 10);
    // i % 21 is the column and i / 21 the row: i = 30 is column 9, row 1, giving 81 + 23 = 104.
    // The last pixel, column 20 of row 9, reaches 387 and wraps to 131.
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>((i % 21 * 9 + i / 21 * 23) % 256);
    EXPECT_EQ(r.picture(21, 10), expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TiffCorpusPictures,
                         ::testing::Values("tiff-lzw-three-strips-mm.tif", "tiff-packbits-two-strips.tif",
                                           "tiff-strip-table-in-field-mm.tif", "tiff-self-pointing-ifd.tif"),
                         [](const auto& param_info) { return test::test_name(param_info.param); });

struct HostileCase {
    const char* file;
    int16_t status;
};

class TiffHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(TiffHostile, EndsWithItsStatus) {
    const std::vector<uint8_t> bytes = test::corpus_file("tiff", GetParam().file);
    // An empty result would mean that the corpus file was not read, and decoding nothing could
    // fail with the very status expected.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(kit::decode("TIF", bytes).status, GetParam().status);
}

// The exact status matters, not just failure: FILE_ERROR is expected where offsets or data run
// past what the file holds, NOT_VALID where the header asks for something the reader does not
// take. The -10 for CCITT is the status whose message is checked in TiffCcitt.
INSTANTIATE_TEST_SUITE_P(
    Corpus, TiffHostile,
    ::testing::Values(HostileCase{"tiff-magic-43.tif", NOT_VALID}, HostileCase{"tiff-ifd-past-end.tif", FILE_ERROR},
                      HostileCase{"tiff-65535-entries.tif", FILE_ERROR},
                      HostileCase{"tiff-strip-offset-past-end.tif", FILE_ERROR},
                      HostileCase{"tiff-strip-offset-past-end-lzw.tif", FILE_ERROR},
                      HostileCase{"tiff-short-strip-table.tif", NOT_VALID},
                      HostileCase{"tiff-no-strip-offsets.tif", NOT_VALID},
                      HostileCase{"tiff-16-bit-samples.tif", NOT_VALID},
                      HostileCase{"tiff-two-samples.tif", NOT_VALID},
                      HostileCase{"tiff-compression-7.tif", NOT_VALID}, HostileCase{"tiff-ccitt.tif", -10},
                      HostileCase{"tiff-predictor-3.tif", NOT_VALID},
                      HostileCase{"tiff-lzw-code-beyond-table.tif", FILE_ERROR},
                      HostileCase{"tiff-lzw-strip-cut.tif", FILE_ERROR},
                      HostileCase{"tiff-packbits-cut.tif", FILE_ERROR}, HostileCase{"tiff-rows-cut.tif", FILE_ERROR},
                      HostileCase{"tiff-60000-pixel-rows.tif", SIZE_CONFLICT}),
    [](const auto& param_info) { return test::test_name(param_info.param.file); });

TEST(TiffHostileRows, RowsBeforeACutStay) {
    // 100 of 210 bytes: 4 whole rows of 21, then the file ends.
    const kit::Result cut = kit::decode("TIF", test::corpus_file("tiff", "tiff-rows-cut.tif"));
    EXPECT_EQ(cut.status, FILE_ERROR);
    // 100 / 21 is 4 with 16 bytes over, and the incomplete fifth row must not be handed on.
    EXPECT_EQ(cut.rows.size(), 4u);
    const kit::Result lzw = kit::decode("TIF", test::corpus_file("tiff", "tiff-lzw-strip-cut.tif"));
    EXPECT_EQ(lzw.status, FILE_ERROR);
    // How many rows come out before the cut depends on the LZW codes, so only the bounds are
    // checked: some rows, but not all 10.
    EXPECT_GT(lzw.rows.size(), 0u);
    EXPECT_LT(lzw.rows.size(), 10u);
}

// RGB files on the VESA board: exact in its 24-bit mode, reduced to 256
// colours when the picture is decoded into the picture buffer.
class TiffRgb : public test::TrueColorTest {
protected:
    // Shows the file on the screen; the status.
    static int16_t show(const std::vector<uint8_t>& bytes) {
        // The source refers to this local object, which stays alive until show_source has
        // returned.
        MemorySource file(bytes);
        return show_source("P.TIF", file.source(), RowOutput{}, SHOW_ON_SCREEN, 0);
    }
};

TEST_F(TiffRgb, EveryCompressionAndByteOrderShowsExactlyIn24Bits) {
    if (!test::have_tool(test::kMagick) || !test::have_tool("tiffcp")) GTEST_SKIP() << "no peer tools";
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(plasma(11) + "-compress LZW TIFF:S.TIF"));  // LZW with horizontal differencing
    // One peer picture serves all the copies, since every compression used here is lossless.
    const std::vector<uint8_t> peer = test::magick_rgb(dir, "S.TIF", kWidth, kHeight);
    ASSERT_FALSE(peer.empty());
    // The plain copy keeps ImageMagick's own LZW file with its differencing. The strips of 5 and 3
    // rows do not divide 23, so the last strip is short, with 3 and 2 rows.
    const std::vector<std::string> copies{"cp S.TIF P.TIF", "tiffcp -c none -L S.TIF P.TIF",
                                          "tiffcp -c packbits -B -r 5 S.TIF P.TIF", "tiffcp -c lzw -B -r 3 S.TIF P.TIF",
                                          "tiffcp -c lzw -L S.TIF P.TIF"};
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        ASSERT_TRUE(dir.run(copy));
        // Each copy starts from cleared records, so the board, the mode lists and the 24-bit
        // choice must all be set up again before the file is shown.
        reset_records();
        configure_vesa_block();
        settings.vga_present = 1;
        scan_mode_lists();
        mode_selection.hicolor_available = 1;
        mode_selection.chipset_index = VESA;
        settings.no_file_name = 1;
        settings.hicolor_mode = KIND_24BIT;
        ASSERT_EQ(show(dir.read("P.TIF")), 0);
        // Three bytes a pixel confirm that the 24-bit mode was used; the exact comparison below
        // would make no sense in a reduced mode.
        EXPECT_EQ(screen_mode.bytes_per_pixel, 3);
        const pc::Frame f = test::scanned_frame();
        std::size_t wrong = 0;
        for (uint16_t y = 0; y < kHeight; ++y) {
            for (uint16_t x = 0; x < kWidth; ++x) {
                const std::size_t i = 3 * (std::size_t{y} * kWidth + x);
                // Packs the peer's bytes the way the frame holds them, red highest: 0x12, 0x34,
                // 0x56 become 0x123456.
                const uint32_t want = uint32_t{peer[i]} << 16 | uint32_t{peer[i + 1]} << 8 | peer[i + 2];
                // The picture need not start at the screen's corner, so its origin is added to
                // both coordinates.
                if (test::scanned_pixel(f, image_header.origin_x + x, image_header.origin_y + y) != want) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
        // rfind from position 0 finds the text only at the very start, so this tests the prefix
        // and leaves the ending, which differs with the compression, open.
        EXPECT_EQ(std::string(image_header.description.data()).rfind("TIFF 24 bit 1 plane", 0), 0u);
    }
}

// In 256 colours uncompressed and PackBits RGB are reduced by median cut,
// LZW RGB goes to the colour cube: both stay near the picture's colours.
TEST(TiffRgb256, RgbIsReducedNearThePicture) {
    if (!test::have_tool(test::kMagick) || !test::have_tool("tiffcp")) GTEST_SKIP() << "no peer tools";
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(plasma(12) + "-compress None TIFF:S.TIF"));
    const std::vector<uint8_t> peer = test::magick_rgb(dir, "S.TIF", kWidth, kHeight);
    ASSERT_FALSE(peer.empty());
    for (const char* c : {"none", "packbits", "lzw"}) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(dir.run(std::string("tiffcp -c ") + c + " S.TIF P.TIF"));
        const kit::Result r = kit::show("TIF", dir.read("P.TIF"));
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.rows.size(), kHeight);
        const pc::Frame f = test::scanned_frame();
        // The largest error of a single component is kept, not a count of wrong pixels, since
        // reducing the colours may change nearly every pixel a little.
        int worst = 0;
        for (uint16_t y = 0; y < kHeight; ++y) {
            for (uint16_t x = 0; x < kWidth; ++x) {
                const uint32_t shown = test::scanned_pixel(f, r.header.origin_x + x, r.header.origin_y + y);
                const std::size_t i = 3 * (std::size_t{y} * kWidth + x);
                for (int k = 0; k < 3; ++k) {
                    // The shift picks the component in the peer's order: 16 for red, 8 for green,
                    // 0 for blue.
                    const int got = static_cast<int>(shown >> (16 - 8 * k) & 0xFF);
                    worst = std::max(worst, std::abs(got - peer[i + static_cast<std::size_t>(k)]));
                }
            }
        }
        // The cube's steps are 51 apart: no component is further than half a step and the DAC's loss.
        EXPECT_LE(worst, 30);
    }
}

// "CCITT compression not supported" stays on the menu's message line: the
// empty message of the status does not wipe it.
TEST(TiffCcitt, TheMessageStaysOnTheMenuLine) {
    kit::Options menu;
    // The message goes to the text line only with the menu active, so the flag is set in the hook
    // that runs ahead of the show.
    menu.before = [] { screen_context.menu_active = 1; };
    const kit::Result r = kit::show("TIF", test::corpus_file("tiff", "tiff-ccitt.tif"), SHOW_ON_SCREEN, menu);
    ASSERT_EQ(r.status, -10);
    // The call must come between the show and the reading of the cells: it has no text for -10,
    // and the line written during the show has to survive it.
    report_error(r.status, "P.TIF");
    const std::string line = "CCITT compression not supported";
    std::string shown;
    for (int c = 0; c < static_cast<int>(line.size()); ++c) shown += static_cast<char>(pc::text_cell(kMessageRow, c).ch);
    EXPECT_EQ(shown, line);
}

}  // namespace
}  // namespace kavo
