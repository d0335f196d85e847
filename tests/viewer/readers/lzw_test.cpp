/*
 * Feeds LZW streams to lzw_decode and compares the rows it hands on with pictures, row orders and
 * result codes worked out separately. A test encodes or spells out codes, gives them widths, packs
 * them in GIF or TIFF bit order and puts them behind a Stream, which has to exist before the
 * decode because it connects the input buffer and the row output. It then sets the global lzw
 * fields with set_gif or set_tiff, decodes, and reads the captured rows. Since lzw, row_source and
 * screen_mode are global, values left by one test reach the next unless they are set again.
 */
#include "viewer/readers/lzw.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "tests/viewer/readers/lzw_support.h"
#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/row_source.h"

namespace kavo {
namespace {

using test::Capture;
using test::Code;
using test::MemoryFile;

// Input and output of one decode. Capture enters itself in a static pointer, lzw.output and
// lzw.row, and its destructor clears them, so two Streams must not be alive together; the loops
// below keep theirs inside the body.
struct Stream {
    MemoryFile file;
    Capture capture;

    Stream(std::vector<uint8_t> bytes, size_t buffer_size = 32767) {
        file.bytes = std::move(bytes);
        // The bytes have to be in place first: attach builds the memory source from them and fills
        // the read buffer at once.
        file.attach(buffer_size);
    }
};

// Leaves lzw.last_row_length as it was; a test whose row count depends on that field sets it as
// well.
void set_gif(uint16_t code_size, uint16_t rows, bool interlaced) {
    lzw.code_size = code_size;
    lzw.row_count = rows;
    lzw.interlaced = interlaced ? 1 : 0;
    lzw.bytes_per_pixel = 1;
}

void set_tiff(uint16_t bits, uint16_t samples, uint16_t rows) {
    lzw.bits_per_sample = bits;
    lzw.samples = samples;
    lzw.row_count = rows;
    lzw.interlaced = 0;
    lzw.bytes_per_pixel = 1;
}

// Puts captured rows back into a picture by their y (later rows win, as on
// the screen).
std::vector<uint8_t> picture(const Capture& c, uint16_t width, uint16_t height) {
    // The filler makes a row that was not delivered, or came too short, differ from the expected
    // picture.
    std::vector<uint8_t> out(size_t{width} * height, 0xCC);
    for (const test::Row& r : c.rows) {
        if (r.y >= height) continue;
        // Copying at most width pixels keeps a long row from spilling into the one below.
        std::copy_n(r.pixels.begin(), std::min<size_t>(width, r.pixels.size()), out.begin() + r.y * width);
    }
    return out;
}

// The fixed seed gives the same pixels in every run. With colors = 1 all pixels are 0, which makes
// the strings in the table grow as long as they can.
std::vector<uint8_t> random_pixels(size_t n, unsigned colors, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(n);
    // Runs of equal pixels make long strings; single pixels make many codes.
    for (size_t i = 0; i < n;) {
        const uint8_t v = static_cast<uint8_t>(rng() % colors);
        size_t run = 1 + rng() % 6;
        for (; run > 0 && i < n; --run) p[i++] = v;
    }
    return p;
}

// Pixels are sent as root codes, so colors must not exceed 2^code_size: 32 colours need at least
// code size 5.
struct RoundTrip {
    const char* name;
    uint16_t width, height;
    unsigned colors;
    uint16_t code_size;
    bool interlaced;
    size_t buffer_size;  // small buffers make refills fall inside codes and sub-blocks
};

class LzwRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LzwRoundTrip, GifRowsMatchTheEncodedPicture) {
    const RoundTrip& t = GetParam();
    const auto pixels = random_pixels(size_t{t.width} * t.height, t.colors, t.width);
    // An interlaced stream carries the rows in pass order.
    std::vector<uint8_t> stream_pixels;
    std::vector<uint16_t> order;
    if (t.interlaced) {
        for (unsigned pass = 0; pass < 4; ++pass) {
            const unsigned start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            // For a height of 10 the four passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. A
            // pass whose start lies below the picture adds nothing.
            for (unsigned y = start[pass]; y < t.height; y += step[pass]) order.push_back(static_cast<uint16_t>(y));
        }
    } else {
        order.resize(t.height);
        std::iota(order.begin(), order.end(), uint16_t{0});
    }
    for (uint16_t y : order) {
        stream_pixels.insert(stream_pixels.end(), pixels.begin() + y * t.width, pixels.begin() + (y + 1) * t.width);
    }
    auto bytes = test::pack_gif(test::with_widths(test::lzw_encode(stream_pixels, t.code_size, false), t.code_size, false));
    // Two bytes behind the terminator show later whether reading stopped exactly at the end of the
    // image data.
    bytes.push_back(0x3B);
    bytes.push_back(0x00);

    Stream s(bytes, t.buffer_size);
    set_gif(t.code_size, t.height, t.interlaced);
    // 3 and 7 are the origin of the picture. The rows come back with it added, so 7 is taken off
    // each y before picture() places them by row number.
    ASSERT_EQ(lzw_decode(t.width, 3, 7, kLzwGif), 0);
    for (auto& r : s.capture.rows) {
        EXPECT_EQ(r.x, 3);
        EXPECT_EQ(r.translate, 1);
        r.y = static_cast<uint16_t>(r.y - 7);
    }
    EXPECT_EQ(picture(s.capture, t.width, t.height), pixels);
    EXPECT_EQ(s.capture.finishes, 1);
    // The caller goes on with the bytes after the image data.
    skip_gif_data();
    EXPECT_EQ(get_byte(), 0x3B);
}

// Buffers of 7 and 3 bytes are shorter than a full sub-block, so refills happen in the middle of
// one. The 320 x 200 picture yields more codes than the table has entries, so its stream has
// clears in the middle.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LzwRoundTrip,
    ::testing::Values(RoundTrip{"tiny", 1, 1, 2, 2, false, 32767},
                      RoundTrip{"two_colour", 33, 17, 2, 2, false, 32767},
                      RoundTrip{"sixteen", 40, 30, 16, 4, true, 32767},
                      RoundTrip{"palette_table_refills", 320, 200, 256, 8, false, 32767},
                      RoundTrip{"small_buffer", 97, 61, 256, 8, true, 7},
                      RoundTrip{"narrow_long_strings", 4, 50, 1, 2, false, 32767},
                      RoundTrip{"odd_code_size", 21, 13, 32, 5, true, 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Lzw, TiffRowsMatchTheEncodedPicture) {
    const uint16_t width = 123, height = 45;
    const auto pixels = random_pixels(size_t{width} * height, 200, 9);
    // The early flag must be the same for both helpers: it sets when the encoder clears and when
    // the code width grows. With different values the widths would stop matching the table.
    const auto bytes = test::pack_tiff(test::with_widths(test::lzw_encode(pixels, 8, true), 8, true));
    Stream s(bytes, 100);
    set_tiff(8, 1, height);
    ASSERT_EQ(lzw_decode(width, 0, 0, kLzwTiff), 0);
    EXPECT_EQ(picture(s.capture, width, height), pixels);
}

// Rows of three or four 8-bit samples come to the screen in its pixel kind
// and component order; a fourth sample is never shown.
TEST(Lzw, TiffRowsOfSeveralSamplesAreConvertedToTheScreensKind) {
    struct Case {
        uint16_t samples, target_kind;
        int16_t order_321;
        std::vector<uint8_t> pixel;     // one file pixel
        std::vector<uint8_t> expected;  // as the screen takes it
    };
    // With order_321 at 0 the components come out reversed, with 1 in file order. In 15 bits each
    // keeps its top five: 250, 128, 7 become 31, 16, 0, packed as 0x7E00 and stored low byte
    // first.
    const Case cases[] = {
        {3, KIND_24BIT, 0, {250, 128, 7}, {7, 128, 250}},
        {3, KIND_24BIT, 1, {250, 128, 7}, {250, 128, 7}},
        {4, KIND_24BIT, 0, {250, 128, 7, 99}, {7, 128, 250}},
        {3, KIND_15BIT, 0, {250, 128, 7}, {0x00, 0x7E}},
        {4, KIND_32BIT, 1, {250, 128, 7, 99}, {250, 128, 7, 99}},  // the screen ignores the fourth
        {3, KIND_256, 0, {250, 0, 0}, {180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples to kind " << c.target_kind);
        std::vector<uint8_t> data;
        // Five equal pixels also check the step from pixel to pixel and the row length: the 24-bit
        // row must have 15 bytes, the 15-bit row 10.
        for (int i = 0; i < 5; ++i) data.insert(data.end(), c.pixel.begin(), c.pixel.end());
        Stream s(test::pack_tiff(test::with_widths(test::lzw_encode(data, 8, true), 8, true)));
        set_tiff(8, c.samples, 1);
        row_source.target_kind = c.target_kind;
        screen_mode.order_321 = c.order_321;
        ASSERT_EQ(lzw_decode(5, 0, 0, kLzwTiff), 0);
        ASSERT_EQ(s.capture.rows.size(), 1u);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 5; ++i) expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(s.capture.rows[0].pixels, expected);
    }
    // Back to the defaults, so that the tests that follow do not get converted rows.
    row_source = RowSource{};
    screen_mode = ScreenMode{};
}

TEST(Lzw, TiffRowsBelowEightBitsAreUnpackedMostSignificantFirst) {
    struct Case {
        uint16_t bits;
        std::vector<uint8_t> packed;  // one row of 10 pixels
        std::vector<uint8_t> pixels;
    };
    // Ten pixels of 1 or 2 bits leave 6 or 4 padding bits in the last byte; ten of 4 bits leave
    // none. 0x1B is 00 01 10 11, hence 0, 1, 2, 3.
    const Case cases[] = {
        {1, {0xA5, 0xC0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
        {2, {0x1B, 0xE4, 0x80}, {0, 1, 2, 3, 3, 2, 1, 0, 2, 0}},
        {4, {0x12, 0x34, 0x56, 0x78, 0x9A}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> data;
        // The second row starts on a byte boundary, so it comes out right only if the padding of
        // the first is skipped.
        for (int row = 0; row < 2; ++row) data.insert(data.end(), c.packed.begin(), c.packed.end());
        Stream s(test::pack_tiff(test::with_widths(test::lzw_encode(data, 8, true), 8, true)));
        set_tiff(c.bits, 1, 2);
        ASSERT_EQ(lzw_decode(10, 0, 0, kLzwTiff), 0);
        ASSERT_EQ(s.capture.rows.size(), 2u);
        EXPECT_EQ(s.capture.rows[0].pixels, c.pixels);
        EXPECT_EQ(s.capture.rows[1].pixels, c.pixels);
    }
}

TEST(Lzw, InterlacedRowsComeInPassOrder) {
    struct Case {
        uint16_t rows;
        std::vector<uint16_t> order;
    };
    // With 3 rows the second pass would start at row 4 and is empty, so row 2 of the third pass
    // follows row 0. With 2 rows the third pass is empty too.
    const Case cases[] = {
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {3, {0, 2, 1}},
        {2, {0, 1}},
        {1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Row k of the stream holds the value k, so the pixels show which row
        // of the stream went where.
        std::vector<uint8_t> data;
        for (uint16_t k = 0; k < c.rows; ++k) data.insert(data.end(), 3, static_cast<uint8_t>(k));
        Stream s(test::pack_gif(test::with_widths(test::lzw_encode(data, 4, false), 4, false)));
        set_gif(4, c.rows, true);
        ASSERT_EQ(lzw_decode(3, 0, 0, kLzwGif), 0);
        EXPECT_EQ(s.capture.row_order(), c.order);
        for (size_t k = 0; k < s.capture.rows.size(); ++k) {
            EXPECT_EQ(s.capture.rows[k].pixels, std::vector<uint8_t>(3, static_cast<uint8_t>(k)));
        }
    }
}

TEST(Lzw, NonInterlacedDataBeyondTheLastRowGoesOnWithTheLaterPasses) {
    // 10 rows of data for an image of 8 rows: rows 8 and 9 of the stream
    // land on rows 4 and 12... of the interlace pattern, as the first pass
    // of the four covered every row.
    std::vector<uint8_t> data;
    for (uint8_t k = 0; k < 10; ++k) data.insert(data.end(), 2, k);
    Stream s(test::pack_gif(test::with_widths(test::lzw_encode(data, 4, false), 4, false)));
    set_gif(4, 8, false);
    ASSERT_EQ(lzw_decode(2, 0, 0, kLzwGif), 0);
    // After row 7 the second pass starts at row 4. Its next row would be 12, outside the 8 rows,
    // so the tenth row of data goes to row 2, where the third pass starts.
    EXPECT_EQ(s.capture.row_order(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 4, 2}));
}

TEST(Lzw, CodeEqualToNextFreeIsThePreviousStringPlusItsFirstByte) {
    // Code size 2: clear 4, end 5. After 1, 2 the entry 6 is "1 2"; code 7 is
    // the next free code: "2" + "2".  Then code 8 (next free again) is
    // "2 2" + "2".
    Stream s(test::pack_gif(test::with_widths({4, 1, 2, 7, 8, 5}, 2, false)));
    set_gif(2, 1, false);
    // The strings are 1, 2, 2 2 and 2 2 2: seven pixels, exactly one row. Code 8 is also the first
    // one read with 4 bits, as entry 7 fills the 3-bit range.
    ASSERT_EQ(lzw_decode(7, 0, 0, kLzwGif), 0);
    ASSERT_EQ(s.capture.rows.size(), 1u);
    EXPECT_EQ(s.capture.rows[0].pixels, (std::vector<uint8_t>{1, 2, 2, 2, 2, 2, 2}));
}

TEST(Lzw, CodeWidthGrowsAfterEntry511InGifAndAfterEntry510InTiff) {
    // Code size 8 from a clear: 255 roots fill entries 258..511. The code read
    // after entry 511 is 10 bits wide in GIF; in TIFF the code read after
    // entry 510 already is. The widths here are written out by hand.
    for (const bool tiff : {false, true}) {
        SCOPED_TRACE(tiff ? "tiff" : "gif");
        // The first root after a clear adds no entry, so root i adds entry 257 + i. Root 253 adds
        // entry 510, and in TIFF root 254 is already 10 bits wide; in GIF root 254 adds entry 511
        // and the code after it is the first wide one.
        const unsigned nine_bit_roots = tiff ? 254 : 255;
        std::vector<Code> codes{{256, 9}};
        std::vector<uint8_t> expected;
        for (unsigned i = 0; i < 255; ++i) {
            codes.push_back({i, i < nine_bit_roots ? 9u : 10u});
            expected.push_back(static_cast<uint8_t>(i));
        }
        codes.push_back({3, 10});
        expected.push_back(3);
        codes.push_back({257, 10});
        const auto bytes = tiff ? test::pack_tiff(codes) : test::pack_gif(codes);
        Stream s(bytes);
        if (tiff) {
            set_tiff(8, 1, 1);
        } else {
            set_gif(8, 1, false);
        }
        ASSERT_EQ(lzw_decode(256, 0, 0, tiff ? kLzwTiff : kLzwGif), 0);
        ASSERT_EQ(s.capture.rows.size(), 1u);
        EXPECT_EQ(s.capture.rows[0].pixels, expected);
    }
}

TEST(Lzw, SubBlocksEndingBeforeTheEndCodeEndTheImageWithTheRowsSoFar) {
    std::vector<uint8_t> data(4 * 10);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 7);
    // Ten pixels make two full rows of four and half of a third, which must not be shown.
    auto codes = test::lzw_encode(std::span(data).first(4 * 2 + 2), 4, false);
    codes.pop_back();  // no end code
    auto bytes = test::pack_gif(test::with_widths(codes, 4, false));
    bytes.push_back(0x2C);  // what follows the terminator
    bytes.push_back(0x00);
    Stream s(bytes);
    lzw.last_row_length = 1;  // differs from the row length: still no extra row
    set_gif(4, 10, false);
    ASSERT_EQ(lzw_decode(4, 0, 0, kLzwGif), 0);
    EXPECT_EQ(s.capture.row_order(), (std::vector<uint16_t>{0, 1}));
    // Decoding has itself read the zero length here. If skip_gif_data looked for it again, it
    // would take 0x2C as the length of another sub-block.
    EXPECT_TRUE(lzw.terminator_read);
    skip_gif_data();
    EXPECT_EQ(get_byte(), 0x2C);
}

TEST(Lzw, EndCodeBeforeAnyRowShowsTheRowBufferOnceWhenTheRowLengthChanged) {
    struct Case {
        uint16_t last_row_length;
        size_t rows;
    };
    // Three pixels never fill the row of five, so no row is complete when the end code comes. The
    // unfinished row is shown when last_row_length is not 5.
    for (const Case c : {Case{0, 1}, Case{4, 1}, Case{5, 0}}) {
        SCOPED_TRACE(c.last_row_length);
        std::vector<uint8_t> data(3, 1);
        Stream s(test::pack_gif(test::with_widths(test::lzw_encode(data, 2, false), 2, false)));
        lzw.last_row_length = c.last_row_length;
        set_gif(2, 8, false);
        ASSERT_EQ(lzw_decode(5, 0, 0, kLzwGif), 0);
        ASSERT_EQ(s.capture.rows.size(), c.rows);
        if (c.rows > 0) {
            // Only the three decoded pixels are compared; the rest of the row is not part of the
            // stream.
            EXPECT_EQ(std::vector<uint8_t>(s.capture.rows[0].pixels.begin(), s.capture.rows[0].pixels.begin() + 3),
                      data);
        }
    }
}

TEST(Lzw, EscapeDuringDecodingStopsWith27) {
    std::vector<uint8_t> data(8 * 8, 3);
    Stream s(test::pack_gif(test::with_widths(test::lzw_encode(data, 2, false), 2, false)));
    // One poll result per row: no key, a key that is ignored, then 27, which stops the decode
    // after the third of eight rows. The output is still finished once.
    s.capture.keys = {0, 65, 27};
    set_gif(2, 8, false);
    EXPECT_EQ(lzw_decode(8, 0, 0, kLzwGif), 27);
    EXPECT_EQ(s.capture.rows.size(), 3u);
    EXPECT_EQ(s.capture.finishes, 1);
}

// A bad code is reported as 0x8000 plus the code, a bad code size as 0x9000 plus the size. Rows
// completed before the error still count.
struct Hostile {
    const char* name;
    uint16_t code_size;
    std::vector<unsigned> codes;  // packed with the format's widths
    bool truncate;                // cut the data in the middle of a sub-block
    int16_t expected;
    size_t rows;
};

class LzwHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(LzwHostile, EndsWithTheExpectedResult) {
    const Hostile& t = GetParam();
    auto bytes = test::pack_gif(test::with_widths(t.codes, t.code_size, false));
    // In the truncated case this removes the terminator and two of six data bytes, while the
    // length byte still says six. The 32 bits left hold four 3-bit and five 4-bit codes: a clear
    // and eight pixels, or four rows of two.
    if (t.truncate) bytes.resize(bytes.size() - 3);
    Stream s(bytes);
    // Must differ from the row length of 2: the case with two clears and an end code decodes no
    // pixel, and its one row is the row buffer shown for that difference.
    lzw.last_row_length = 0;
    set_gif(t.code_size, 8, false);
    EXPECT_EQ(lzw_decode(2, 0, 0, kLzwGif), t.expected);
    EXPECT_EQ(s.capture.rows.size(), t.rows);
    EXPECT_EQ(s.capture.finishes, 1);
}

// In the first case 1, 1, 2 define entries 6 and 7, which leaves 8 as the next free code; 9 is one
// too far. The pixel 2 starts a second row that is not completed, so one row is counted.
INSTANTIATE_TEST_SUITE_P(
    Data, LzwHostile,
    ::testing::Values(
        Hostile{"code_beyond_table", 2, {4, 1, 1, 2, 9, 5}, false, static_cast<int16_t>(0x8000 + 9), 1},
        Hostile{"first_code_after_clear_not_a_root", 2, {4, 1, 1, 4, 6, 5}, false, static_cast<int16_t>(0x8000 + 6), 1},
        Hostile{"no_clear_first_code_not_a_root", 2, {6, 5}, false, static_cast<int16_t>(0x8000 + 6), 0},
        Hostile{"code_size_1", 1, {2, 1, 3}, false, static_cast<int16_t>(0x9001), 0},
        Hostile{"code_size_10", 10, {1024, 1, 1025}, false, static_cast<int16_t>(0x900A), 0},
        Hostile{"truncated_in_sub_block", 2, {4, 1, 1, 1, 1, 2, 3, 0, 1, 2, 3, 5}, true, 0, 4},
        Hostile{"clear_clear_end", 2, {4, 4, 5}, false, 0, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Lzw, CodeSizeErrorsAreNeverFrameworkCodes) {
    for (const uint16_t m : std::vector<uint16_t>{0, 1, 10, 11, 12, 255}) {
        Stream s(std::vector<uint8_t>{0});
        set_gif(m, 1, false);
        const int16_t r = lzw_decode(1, 0, 0, kLzwGif);
        // Results from -1 to -8 must stay distinct from these errors. Code size 10, for example,
        // gives 0x900A, which is -28662 as a signed value.
        EXPECT_LT(r, -8);
        EXPECT_NE(static_cast<uint16_t>(r) & 0x8000, 0);
    }
    Stream s(std::vector<uint8_t>{0});
    set_tiff(3, 1, 1);
    EXPECT_EQ(lzw_decode(1, 0, 0, kLzwTiff), static_cast<int16_t>(kLzwBadLayout));
}

TEST(Lzw, AFullTableWithoutClearKeepsDecodingWithTheLongestStrings) {
    // Every code is the next free one: each string is one byte longer than
    // the one before, up to the last entry 4095 (4091 bytes). Then the table
    // is full; code 4095 again (a defined entry) and a root still decode, and
    // a code that a 12-bit reader cannot produce never comes.
    std::vector<unsigned> codes{4, 0};
    size_t pixels = 1;
    for (unsigned c = 6; c < 4096; ++c) {
        codes.push_back(c);
        // Code 6 is two bytes long and each later one a byte longer, so code c has c - 4 bytes.
        pixels += c - 4;
    }
    codes.push_back(4095);
    pixels += 4091;
    codes.push_back(1);
    pixels += 1;
    codes.push_back(5);
    const uint16_t width = 4096;
    Stream s(test::pack_gif(test::with_widths(codes, 2, false)));
    // Two rows more than the pixels fill, so the end code comes before the image is full.
    set_gif(2, static_cast<uint16_t>(pixels / width + 2), false);
    ASSERT_EQ(lzw_decode(width, 0, 0, kLzwGif), 0);
    ASSERT_EQ(s.capture.rows.size(), pixels / width);
    std::vector<uint8_t> shown;
    for (const test::Row& r : s.capture.rows) shown.insert(shown.end(), r.pixels.begin(), r.pixels.end());
    std::vector<uint8_t> expected(pixels - 1, 0);
    expected.push_back(1);
    // The 8,374,278 pixels fill 2044 rows of 4096. The remaining 2054, with the final 1 among
    // them, belong to an unfinished row that is not handed on, so they are cut here too.
    expected.resize(shown.size());
    EXPECT_EQ(shown, expected);
}

TEST(Lzw, RowsWiderThanTheRowBufferAreCutAtItsEnd) {
    const uint16_t width = 5000;
    std::vector<uint8_t> data(size_t{width} * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 % 13);
    Stream s(test::pack_gif(test::with_widths(test::lzw_encode(data, 4, false), 4, false)));
    set_gif(4, 2, false);
    ASSERT_EQ(lzw_decode(width, 0, 0, kLzwGif), 0);
    ASSERT_EQ(s.capture.rows.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        ASSERT_EQ(s.capture.rows[r].pixels.size(), 4096u);
        // The 904 pixels cut from the first row must still be consumed. The second row starts at
        // pixel 5000 with value 4; starting right after the cut, at pixel 4096, would give 7.
        EXPECT_TRUE(std::equal(s.capture.rows[r].pixels.begin(), s.capture.rows[r].pixels.end(),
                               data.begin() + static_cast<long>(r * width)));
    }
}

}  // namespace
}  // namespace kavo
