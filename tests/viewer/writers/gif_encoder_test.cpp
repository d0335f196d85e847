// The GIF writer's LZW encoder: its code stream against an independent
// reference (codes and the widths a decoder reads them in), its sub-block
// framing, and a round trip through the viewer's own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "tests/viewer/readers/lzw_support.h"
#include "tests/viewer/writers/gif_stream_check.h"
#include "viewer/readers/lzw.h"
#include "viewer/writers/gif_writer.h"

namespace kavo {
namespace {

std::vector<uint8_t>& sink_bytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}
std::vector<size_t>& sink_sizes() {
    static std::vector<size_t> sizes;
    return sizes;
}

int16_t collect(std::span<const uint8_t> bytes) {
    sink_bytes().insert(sink_bytes().end(), bytes.begin(), bytes.end());
    sink_sizes().push_back(bytes.size());
    return 0;
}

// Encodes pixels as one image of `rows` rows (the encoder sees row after row)
// and returns everything the sink received.
std::vector<uint8_t> encode(const std::vector<uint8_t>& pixels, uint16_t code_size, size_t rows = 1,
                            size_t buffer_size = 10010, uint8_t mask = 0xFF) {
    sink_bytes().clear();
    sink_sizes().clear();
    auto dictionary = std::make_unique<GifDictionary>();
    std::vector<uint8_t> buffer(buffer_size);
    gif_encode_begin(*dictionary, code_size, buffer, collect);
    const size_t per_row = rows ? (pixels.size() + rows - 1) / rows : pixels.size();
    for (size_t at = 0; at < pixels.size(); at += per_row) {
        const size_t n = std::min(per_row, pixels.size() - at);
        gif_encode_pixels(std::span<const uint8_t>(pixels.data() + at, n), mask);
    }
    EXPECT_EQ(gif_encode_end(), 0);
    return sink_bytes();
}

using Blocks = test::GifBlocks;

Blocks split(const std::vector<uint8_t>& stream) { return test::split_sub_blocks(stream); }

std::vector<uint8_t> random_pixels(size_t n, unsigned colors, unsigned seed, unsigned max_run = 6) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n;) {
        const auto v = static_cast<uint8_t>(rng() % colors);
        for (size_t run = 1 + rng() % max_run; run > 0 && i < n; --run) p[i++] = v;
    }
    return p;
}

struct EncoderCase {
    const char* name;
    std::vector<uint8_t> pixels;
    uint16_t code_size;
};

class GifEncoderCodes : public ::testing::TestWithParam<EncoderCase> {};

// The reference encoder and the widths a standard decoder reads codes in are
// written from the format independently of the encoder under test; the
// encoder may only add zero padding after the end code.
TEST_P(GifEncoderCodes, StreamEqualsReferenceCodesInDecoderWidths) {
    const EncoderCase& c = GetParam();
    EXPECT_EQ(test::gif_stream_fault(encode(c.pixels, c.code_size, 7), c.pixels, c.code_size), "");
}

std::vector<uint8_t> constant(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

std::vector<uint8_t> ramp(size_t n, unsigned colors) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((i * 7 + i / 13) % colors);
    return p;
}

// A gradient with one pixel in eight nudged: short strings, a table that
// fills often, and long probe runs in the string table.
std::vector<uint8_t> noisy_gradient(size_t width, size_t height) {
    std::mt19937 rng(9);
    std::vector<uint8_t> p(width * height);
    for (size_t i = 0; i < p.size(); ++i) {
        const size_t x = i % width, y = i / width;
        p[i] = static_cast<uint8_t>((x / 4 + y / 3) % 128 + (rng() % 8 == 0 ? rng() % 5 : 0));
    }
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifEncoderCodes,
    ::testing::Values(EncoderCase{"one_pixel", {5}, 8},
                      EncoderCase{"two_colours", random_pixels(3000, 2, 1), 2},
                      EncoderCase{"sixteen_colours", random_pixels(20000, 16, 2), 4},
                      EncoderCase{"odd_code_size", random_pixels(9000, 32, 3), 5},
                      EncoderCase{"fills_table_several_times", random_pixels(200000, 256, 4, 2), 8},
                      EncoderCase{"long_strings", constant(300000, 9), 8},
                      EncoderCase{"ramp_many_clears", ramp(120000, 256), 8},
                      EncoderCase{"noisy_gradient", noisy_gradient(1024, 300), 8}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GifEncoder, NoPixelsGiveClearAndEndOnly) {
    const Blocks blocks = split(encode({}, 4));
    ASSERT_TRUE(blocks.well_formed);
    // clear (16) and end (17) in 5 bits, then a 5-bit zero pad code: 15 bits.
    ASSERT_EQ(blocks.lengths, std::vector<uint8_t>{2});
    EXPECT_EQ(blocks.data, (std::vector<uint8_t>{0x30, 0x02}));
}

TEST(GifEncoder, DataEndingOnAFullSubBlockEndsWithTerminatorAndTrailer) {
    // Grow the picture pixel by pixel until the data fills its last sub-block
    // exactly; the terminator and ';' must follow it directly (a zero-length
    // sub-block would be read as the terminator, leaving a stray zero).
    bool found = false;
    for (size_t n = 300; n < 1400 && !found; ++n) {
        const auto stream = encode(random_pixels(n, 256, 11), 8);
        const Blocks blocks = split(stream);
        ASSERT_TRUE(blocks.well_formed) << n;
        const auto reference = test::pack_gif(
            test::with_widths(test::lzw_encode(random_pixels(n, 256, 11), 8, false), 8, false), 1u << 30, false);
        if (blocks.data.size() % 254 != 0) continue;
        found = true;
        EXPECT_EQ(blocks.lengths.back(), 254);
        EXPECT_GE(blocks.data.size() + 1, reference.size());
    }
    EXPECT_TRUE(found);
}

TEST(GifEncoder, SmallBufferIsWrittenOnlyAtSubBlockBoundaries) {
    const auto pixels = random_pixels(60000, 256, 5, 1);
    const auto stream = encode(pixels, 8, 50, 600);
    ASSERT_GT(sink_sizes().size(), 3u);
    size_t at = 0;
    for (size_t i = 0; i + 1 < sink_sizes().size(); ++i) {
        at += sink_sizes()[i];
        // Each piece but the last ends after a whole number of 255-byte blocks.
        EXPECT_EQ(at % 255, 0u) << i;
        EXPECT_LE(sink_sizes()[i], 600u);
    }
    EXPECT_TRUE(split(stream).well_formed);
}

TEST(GifEncoder, PixelsAreMaskedToTheCodeSize) {
    std::vector<uint8_t> pixels = random_pixels(5000, 256, 6);
    std::vector<uint8_t> masked(pixels);
    for (auto& p : masked) p &= 1;
    EXPECT_EQ(encode(pixels, 2, 1, 10010, 1), encode(masked, 2, 1, 10010, 1));
}

// The viewer's own decoder reads the stream back (rows of 320, interlace off).
TEST(GifEncoder, ViewersDecoderReadsTheStreamBack) {
    const uint16_t width = 320, height = 150;
    const auto pixels = random_pixels(size_t{width} * height, 200, 8, 3);
    test::MemoryFile file;
    file.bytes = encode(pixels, 8, height);
    file.attach(4096);
    test::Capture capture;
    lzw.code_size = 8;
    lzw.row_count = height;
    lzw.interlaced = 0;
    lzw.bytes_per_pixel = 1;
    ASSERT_EQ(lzw_decode(width, 0, 0, kLzwGif), 0);
    ASSERT_EQ(capture.rows.size(), height);
    for (uint16_t y = 0; y < height; ++y) {
        ASSERT_EQ(capture.rows[y].y, y);
        ASSERT_TRUE(std::equal(capture.rows[y].pixels.begin(), capture.rows[y].pixels.end(),
                               pixels.begin() + y * width))
            << y;
    }
}

TEST(GifEncoder, InterlacedRowOrder) {
    struct Case {
        uint16_t height;
        std::vector<uint16_t> order;
    };
    const Case cases[] = {
        {1, {0}},
        {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}},
        {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
        {12, {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9, 11}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> order;
        for (uint16_t i = 0; i < c.height; ++i) order.push_back(gif_output_row(i, c.height, true));
        EXPECT_EQ(order, c.order) << c.height;
        EXPECT_EQ(gif_output_row(static_cast<uint16_t>(c.height - 1), c.height, false), c.height - 1);
    }
}

}  // namespace
}  // namespace kavo
