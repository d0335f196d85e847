// The BMP reader through the reader kit: files made by netpbm and
// ImageMagick in every depth and header form, hand-made run-length files,
// each compared with ImageMagick's decode; broken files end with their
// status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/readers/peer_decode.h"
#include "viewer/readers/bmp.h"

namespace kavo {
namespace {

using test::PeerDir;

// The name becomes the gtest name suffix unchanged, so it may hold only letters, digits and
// underscores and must be unique in the list. The command is run by the shell in the test's own
// directory, so the relative name P.BMP is where the test then looks for its result.
struct PeerCase {
    const char* name;
    std::string command;  // writes P.BMP
    uint16_t width, height;
    const char* description;
};

// The fixed seed gives the same picture on each run with the same ImageMagick. The text ends in a
// space because callers append the output part of the command directly, either ppm:- and a pipe or
// the BMP3: target.
std::string plasma(int seed, uint16_t width, uint16_t height, int colors) {
    return std::string(test::kMagick) + " -seed " + std::to_string(seed) + " -size " + std::to_string(width) + "x" +
           std::to_string(height) + " plasma:fractal -colors " + std::to_string(colors) + " ";
}

// The widths leave part of the last stored bytes unused, since BMP rows are padded to 4 bytes: 33
// pixels at 1 bit take 5 bytes and are stored as 8, 3 pixels at 4 bits take 2 and are stored as 4.
// A reader that forgot the padding would shift each row after the first.
std::vector<PeerCase> peer_cases() {
    // The colour count must fit the depth asked for in the options (2 for 1 bit, 16 for 4 bits),
    // because ppmtobmp has to put every colour into the palette.
    const auto netpbm = [](int seed, uint16_t w, uint16_t h, int colors, const char* options) {
        return plasma(seed, w, h, colors) + "ppm:- | ppmtobmp " + options + " > P.BMP";
    };
    return {
        {"netpbm_1_bit_33_wide", netpbm(1, 33, 9, 2, "-bpp 1"), 33, 9, "Windows 3.0 Uncompressed Bitmap"},
        {"netpbm_1_bit_os2", netpbm(2, 45, 7, 2, "-bpp 1 -os2"), 45, 7, "OS/2 PM Bitmap"},
        {"netpbm_4_bit_3_wide", netpbm(3, 3, 5, 16, "-bpp 4"), 3, 5, "Windows 3.0 Uncompressed Bitmap"},
        {"netpbm_4_bit_os2", netpbm(4, 37, 11, 16, "-bpp 4 -os2"), 37, 11, "OS/2 PM Bitmap"},
        {"netpbm_8_bit", netpbm(5, 37, 11, 200, "-bpp 8"), 37, 11, "Windows 3.0 Uncompressed Bitmap"},
        {"netpbm_8_bit_os2", netpbm(6, 30, 13, 256, "-bpp 8 -os2"), 30, 13, "OS/2 PM Bitmap"},
        {"magick_rle8", plasma(7, 61, 17, 200) + "-type Palette BMP3:P.BMP", 61, 17,
         "Windows 3.0 Compressed RLE8 Bitmap"},
        {"magick_8_bit", plasma(8, 61, 17, 200) + "-type Palette -compress None BMP3:P.BMP", 61, 17,
         "Windows 3.0 Uncompressed Bitmap"},
        {"magick_4_bit", plasma(9, 29, 15, 12) + "-type Palette BMP3:P.BMP", 29, 15,
         "Windows 3.0 Uncompressed Bitmap"},
    };
}

class BmpPeers : public ::testing::TestWithParam<PeerCase> {};

// Missing tools skip the test instead of failing it. The header is read on its own first, where
// success is status 1, while a finished decode gives 0. The rows hold palette indices, so they are
// compared as colours through the file's palette: ImageMagick may number its colours differently
// and still show the same picture.
TEST_P(BmpPeers, RowsShowWhatImageMagickDecodes) {
    if (!test::have_tool(test::kMagick) || !test::have_tool("ppmtobmp")) GTEST_SKIP() << "no peer tools";
    const PeerCase& c = GetParam();
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    ASSERT_TRUE(dir.run(c.command)) << c.command;
    const std::vector<uint8_t> bytes = dir.read("P.BMP");

    const kit::Result header = kit::read_header("BMP", bytes);
    ASSERT_EQ(header.status, 1);
    EXPECT_EQ(header.header.width, c.width);
    EXPECT_EQ(header.header.height, c.height);
    EXPECT_STREQ(header.header.description.data(), c.description);

    const kit::Result decoded = kit::decode("BMP", bytes);
    ASSERT_EQ(decoded.status, 0);
    EXPECT_TRUE(test::matches_peer(decoded, header.header.file_palette, test::magick_rgb(dir, "P.BMP", c.width, c.height),
                                   c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Made, BmpPeers, ::testing::ValuesIn(peer_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Hand-made files (tests/corpus/bmp): odd absolute runs, deltas, an end of
// bitmap in the middle of a row, a run into the row's padding, top-down
// rows. Pixels a delta passes over keep the screen's (here: no row covers
// them); the others are ImageMagick's.
struct FixtureCase {
    // Also the source of the test's name, by way of test_name, since gtest does not accept the
    // hyphens and dots of a file name.
    const char* file;
    uint16_t width, height;
    // Must not be longer than the width, because the test copies this many pixels from the start
    // of the last row.
    std::vector<uint8_t> bottom_row;  // the indices of the bottom row, as far as given
};

class BmpFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(BmpFixtures, RowsShowWhatImageMagickDecodes) {
    const FixtureCase& c = GetParam();
    const std::vector<uint8_t> bytes = test::corpus_file("bmp", c.file);
    ASSERT_FALSE(bytes.empty());
    const kit::Result header = kit::read_header("BMP", bytes);
    ASSERT_EQ(header.status, 1);
    const kit::Result decoded = kit::decode("BMP", bytes);
    ASSERT_EQ(decoded.status, 0);
    const std::vector<uint8_t> picture = decoded.picture(c.width, c.height);
    // The picture is stored top row first, so its last c.width bytes are the bottom row. For the
    // 13 x 6 file that is bytes 65 to 77 of 78.
    const std::vector<uint8_t> bottom(picture.end() - c.width, picture.end() - c.width + c.bottom_row.size());
    EXPECT_EQ(bottom, c.bottom_row);
    // The check of the bottom row comes before this skip, so the run-length decoding is still
    // tested on a machine without ImageMagick.
    if (!test::have_tool(test::kMagick)) GTEST_SKIP() << "no ImageMagick";
    PeerDir dir;
    ASSERT_TRUE(dir.ready());
    std::filesystem::copy_file(std::filesystem::path(KAVO_SOURCE_DIR) / "tests/corpus/bmp" / c.file, dir.path("F.BMP"));
    EXPECT_TRUE(test::matches_peer(decoded, header.header.file_palette, test::magick_rgb(dir, "F.BMP", c.width, c.height),
                                   c.width, c.height));
}

// In the RLE8 row, 03 05 gives three 5s, 00 03 gives the literal pixels 1 2 3 with a 00 to keep
// the length even, and 07 0A gives seven 10s: 3 + 3 + 7 = 13 pixels. In the RLE4 row the two
// nibbles alternate, so 05 12 gives 1 2 1 2 1; 00 03 34 50 gives 3 4 5 and an unused nibble; 03 66
// gives three 6s, 11 pixels in all.
INSTANTIATE_TEST_SUITE_P(
    Corpus, BmpFixtures,
    ::testing::Values(
        // 03 05 | 00 03 01 02 03 00 | 07 0A
        FixtureCase{"bmp-rle8-runs-delta-end-mid-row.bmp", 13, 6, {5, 5, 5, 1, 2, 3, 10, 10, 10, 10, 10, 10, 10}},
        // 05 12 | 00 03 34 50 | 03 66
        FixtureCase{"bmp-rle4-runs-delta-end-mid-row.bmp", 11, 5, {1, 2, 1, 2, 1, 3, 4, 5, 6, 6, 6}},
        FixtureCase{"bmp-rle8-run-into-padding.bmp", 13, 2, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        FixtureCase{"bmp-top-down-4-bit.bmp", 7, 3, {2, 0, 2, 3, 2, 6, 2}}),
    [](const auto& param_info) { return test::test_name(param_info.param.file); });

// The segments of a run-length row go to put_line with their pixel count as
// the translate flag; pixels a delta passes over are not written.
TEST(BmpRle, SegmentsEndAtDeltasAndCarryTheirCountAsTranslateFlag) {
    const kit::Result r = kit::decode("BMP", test::corpus_file("bmp", "bmp-rle8-runs-delta-end-mid-row.bmp"));
    ASSERT_EQ(r.status, 0);
    std::vector<std::vector<uint16_t>> segments;  // x, y, count, translate
    for (const kit::Row& row : r.rows) segments.push_back({row.x, row.y, uint16_t(row.bytes.size()), uint16_t(row.translate)});
    // The rows arrive bottom up, from y 5 to y 0. Row 3 stops after 2 pixels and the next segment
    // starts at x 7 on row 2, so the gap belongs to no segment. Row 0 has only 6 of its 13 pixels
    // because the bitmap ends there.
    const std::vector<std::vector<uint16_t>> expected{
        {0, 5, 13, 13}, {0, 4, 13, 13}, {0, 3, 2, 2}, {7, 2, 4, 4}, {0, 1, 13, 13}, {0, 0, 6, 6}};
    EXPECT_EQ(segments, expected);
}

TEST(BmpRle, EscapeAtTheEndOfALineStops) {
    kit::Options escape;
    // The first poll finds no key and the second finds Escape. The row before each poll is already
    // drawn, which is why 2 rows remain and not 1.
    escape.polls = {0, KEY_ESCAPE};
    const kit::Result r = kit::decode("BMP", test::corpus_file("bmp", "bmp-rle8-runs-delta-end-mid-row.bmp"), escape);
    EXPECT_EQ(r.status, KEY_ESCAPE);
    EXPECT_EQ(r.rows.size(), 2u);
    // The same keys on an uncompressed file, so that stopping is checked for plain rows as well as
    // for run-length ones. The file has 3 rows, so a count of 2 shows that the last was not drawn.
    const kit::Result rows = kit::decode("BMP", test::corpus_file("bmp", "bmp-top-down-4-bit.bmp"), escape);
    EXPECT_EQ(rows.status, KEY_ESCAPE);
    EXPECT_EQ(rows.rows.size(), 2u);
}

// Broken files end with their status; the rows drawn before the fault stay.
struct HostileCase {
    const char* file;
    int16_t status;
    std::size_t rows;  // rows put before the fault
};

class BmpHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(BmpHostile, EndsWithItsStatus) {
    const HostileCase& c = GetParam();
    const std::vector<uint8_t> bytes = test::corpus_file("bmp", c.file);
    // An empty input could otherwise pass for one of the cases that expect FILE_ERROR and no rows.
    ASSERT_FALSE(bytes.empty());
    const kit::Result r = kit::decode("BMP", bytes);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.rows.size(), c.rows);
}

// Three entries expect status 0: odd content that the reader accepts. A file with nothing but
// end-of-line marks puts no rows at all, and a delta above the top ends the picture after the 1
// row already drawn.
INSTANTIATE_TEST_SUITE_P(
    Corpus, BmpHostile,
    ::testing::Values(HostileCase{"bmp-short-header.bmp", FILE_ERROR, 0},
                      HostileCase{"bmp-magic-bx.bmp", NOT_VALID, 0},
                      HostileCase{"bmp-header-size-64.bmp", FILE_ERROR, 0},
                      HostileCase{"bmp-rle-past-row.bmp", NOT_VALID, 1},
                      HostileCase{"bmp-rle-absolute-past-row.bmp", NOT_VALID, 0},
                      HostileCase{"bmp-rle-delta-past-row.bmp", NOT_VALID, 0},
                      HostileCase{"bmp-rle-truncated.bmp", FILE_ERROR, 1},
                      HostileCase{"bmp-rle-only-end-of-line-marks.bmp", 0, 0},
                      HostileCase{"bmp-delta-above-top.bmp", 0, 1},
                      HostileCase{"bmp-rows-truncated.bmp", FILE_ERROR, 2},
                      HostileCase{"bmp-24-bits.bmp", NOT_VALID, 0},
                      HostileCase{"bmp-60000-pixel-rows.bmp", SIZE_CONFLICT, 0},
                      HostileCase{"bmp-data-offset-past-end.bmp", FILE_ERROR, 0},
                      HostileCase{"bmp-top-down-rle.bmp", NOT_VALID, 0},
                      HostileCase{"bmp-300-colors.bmp", 0, 2}),
    [](const auto& param_info) { return test::test_name(param_info.param.file); });

// The table in the file is longer than the 256 entries kept, so both the count and the last kept
// entry are checked.
TEST(BmpHeader, MoreThan256ColoursKeepTheFirst256) {
    const kit::Result r = kit::read_header("BMP", test::corpus_file("bmp", "bmp-300-colors.bmp"));
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.header.color_count, 256);
    // Entry 255 of the file's table: blue, green, red = 255 * (97, 53, 29) + (40, 10, 200).
    EXPECT_EQ(r.header.file_palette[255], (Rgb{uint8_t((255 * 29 + 200) % 256), uint8_t((255 * 53 + 10) % 256),
                                              uint8_t((255 * 97 + 40) % 256)}));
}

}  // namespace
}  // namespace kavo
