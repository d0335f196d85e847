// The PCX reader through the reader kit: pictures made at test time by
// netpbm and ImageMagick, shown on the kit's screen and compared with what
// pcxtoppm reads from the same file (through the screen's precision), and
// files built byte by byte for what the peers do not make or read
// differently (they carry runs over into the next row): there the case
// states the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/peer_pictures.h"
#include "tests/viewer/readers/peer_picture.h"
#include "viewer/readers/pcx.h"

namespace kavo {
namespace {

using test::PeerPicture;

using test::kDacTolerance;
constexpr uint32_t kGrey = 0x010101;    // grey ramp step

// ---- Files built byte by byte ----

std::vector<uint8_t> header(uint16_t width, uint16_t height, uint8_t bits, uint8_t planes, uint16_t plane_bytes,
                            uint8_t version, const std::vector<uint32_t>& palette = {}) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = version;
    h[2] = 1;
    h[3] = bits;
    h[8] = static_cast<uint8_t>(width - 1);
    h[9] = static_cast<uint8_t>((width - 1) >> 8);
    h[10] = static_cast<uint8_t>(height - 1);
    h[11] = static_cast<uint8_t>((height - 1) >> 8);
    for (std::size_t i = 0; i < palette.size() && i < 16; ++i) {
        h[16 + 3 * i] = static_cast<uint8_t>(palette[i] >> 16);
        h[17 + 3 * i] = static_cast<uint8_t>(palette[i] >> 8);
        h[18 + 3 * i] = static_cast<uint8_t>(palette[i]);
    }
    h[65] = planes;
    h[66] = static_cast<uint8_t>(plane_bytes);
    h[67] = static_cast<uint8_t>(plane_bytes >> 8);
    return h;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> trailing_palette(const std::vector<uint32_t>& colors) {
    std::vector<uint8_t> t{12};
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i < static_cast<int>(colors.size()) ? colors[static_cast<std::size_t>(i)] : 0;
        t.insert(t.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
    return t;
}

std::vector<uint32_t> spread_colors(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(test::spread_color(i));
    return out;
}

PeerPicture stated(int width, int height, std::vector<uint32_t> rgb) { return PeerPicture{width, height, std::move(rgb)}; }

PeerPicture grey_rows(int width, std::initializer_list<uint8_t> levels) {
    PeerPicture p{width, static_cast<int>(levels.size()), {}};
    for (const uint8_t v : levels) p.rgb.insert(p.rgb.end(), static_cast<std::size_t>(width), v * kGrey);
    return p;
}

// ---- The cases ----

PeerPicture pattern(int width, int height, int colors) {
    return test::make_picture(width, height, [colors](int x, int y) { return test::spread_color((x + 3 * y) % colors); });
}

PeerPicture ega_pattern(int width, int height, int colors) {
    return test::make_picture(width, height, [colors](int x, int y) { return test::ega_color((x + 3 * y) % colors); });
}

PeerPicture black_and_white(int width, int height) {
    return test::make_picture(width, height, [](int x, int y) { return (x / 2 + y) % 2 ? 0xFFFFFFu : 0u; });
}

std::vector<test::PictureCase> cases() {
    const std::vector<uint32_t> header_colors = spread_colors(16);
    std::vector<uint32_t> tail_colors;
    for (int i = 0; i < 16; ++i) tail_colors.push_back(test::spread_color(124 - 7 * i));
    // A 6 x 2 8-bit picture of indices 0 to 11 in one run-less row each.
    const std::vector<uint8_t> index_rows{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto colors_of = [&](const std::vector<uint32_t>& palette) {
        std::vector<uint32_t> out;
        for (const uint8_t i : index_rows) out.push_back(palette[i]);
        return out;
    };
    const std::vector<uint32_t> ega_default{0x000000, 0x0000A8, 0x00A800, 0x00A8A8, 0xA80000, 0xA800A8,
                                            0xA8A800, 0xA8A8A8, 0x545454, 0x5454FC, 0x54FC54, 0x54FCFC,
                                            0xFC5454, 0xFC54FC, 0xFCFC54, 0xFCFCFC};

    return {
        {"OnePlaneTwoColors", black_and_white(19, 6), "ppmtopcx in.ppm > pic.pcx", {}, {}, "ZSoft  with 1 plane(s)"},
        {"TwoPlanes", pattern(13, 7, 4), "ppmtopcx -planes 2 in.ppm > pic.pcx", {}, {}, "ZSoft  with 2 plane(s)"},
        {"FourPlanes", pattern(21, 5, 16), "ppmtopcx in.ppm > pic.pcx", {}, {}, "ZSoft  with 4 plane(s)"},
        {"FourPlanesIn16Colors", ega_pattern(21, 5, 16), "ppmtopcx in.ppm > pic.pcx", {}, {}, "", test::kDacTolerance, false, 0},
        {"Packed2Bits", pattern(11, 4, 4), "ppmtopcx -packed in.ppm > pic.pcx", {}, {}, "ZSoft  with 1 plane(s)"},
        {"Packed4Bits", pattern(11, 4, 16), "ppmtopcx -packed in.ppm > pic.pcx", {}, {}, "ZSoft  with 1 plane(s)"},
        {"EightBitsTrailingPalette", pattern(37, 9, 100), "ppmtopcx -8bit in.ppm > pic.pcx", {}, {},
         "ZSoft VGA with 1 plane(s)"},
        {"EightBitsOverManyReadBuffers", pattern(320, 240, 100), "ppmtopcx -8bit in.ppm > pic.pcx", {}, {},
         "ZSoft VGA with 1 plane(s)"},
        {"EightBitsByImageMagick", pattern(33, 8, 100), test::imagemagick() + " in.ppm pic.pcx", {}, {}, ""},
        {"EightBitsIn16Colors", ega_pattern(16, 2, 16), "ppmtopcx -8bit in.ppm > pic.pcx", {}, {}, "", test::kDacTolerance, false, 0},
        {"TwentyFourBitsQuantized", pattern(23, 6, 40), "ppmtopcx -24bit in.ppm > pic.pcx", {}, {},
         "ZSoft 24 bits with 3 planes"},
        {"TwentyFourBitsIn16Colors", ega_pattern(23, 6, 12), "ppmtopcx -24bit in.ppm > pic.pcx", {}, {}, "", test::kDacTolerance, false, 0},
        {"TwentyFourBitsInA16MMode", pattern(29, 7, 125), "ppmtopcx -24bit in.ppm > pic.pcx", {}, {}, "", 0, true},
        {"TwentyFourBitsByImageMagick", pattern(19, 5, 125), test::imagemagick() + " in.ppm -type TrueColor pic.pcx", {}, {},
         "ZSoft 24 bits with 3 planes", 0, true},
        {"HeaderPaletteInVersion4", {}, "", header(6, 2, 8, 1, 6, 4, header_colors) + index_rows + trailing_palette(tail_colors),
         stated(6, 2, colors_of(header_colors)), "ZSoft  with 1 plane(s)"},
        {"TrailingPaletteInVersion5", {}, "", header(6, 2, 8, 1, 6, 5, header_colors) + index_rows + trailing_palette(tail_colors),
         stated(6, 2, colors_of(tail_colors)), "ZSoft VGA with 1 plane(s)"},
        {"NoPaletteIsAGreyRamp", {}, "", header(4, 2, 8, 1, 4, 5) + std::vector<uint8_t>{0x10, 0x80, 0xBF, 0x3F, 0xC4, 0xE0},
         stated(4, 2, {0x10 * kGrey, 0x80 * kGrey, 0xBF * kGrey, 0x3F * kGrey, 0xE0 * kGrey, 0xE0 * kGrey, 0xE0 * kGrey,
                       0xE0 * kGrey}),
         "ZSoft grey with 1 plane(s)"},
        {"SixteenColorsWithoutPalette", {}, "", header(16, 1, 1, 4, 2, 5) + std::vector<uint8_t>{0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F, 0x00, 0xC2, 0xFF},
         stated(16, 1, ega_default), "ZSoft EGA with 4 plane(s)"},
        // Four one-bit planes of one byte: runs go on into the next plane
        // (C4 F0 fills all four planes) and a count of 0 fills every plane
        // left in the row, but neither carries into the next row.
        {"RunsGoOnIntoTheNextPlane", {}, "", header(8, 3, 1, 4, 1, 5) + std::vector<uint8_t>{0xC4, 0xF0, 0xC0, 0x0F, 0xC6, 0x81, 0x00, 0x00},
         stated(8, 3, {0xFCFCFC, 0xFCFCFC, 0xFCFCFC, 0xFCFCFC, 0, 0, 0, 0, 0, 0, 0, 0, 0xFCFCFC, 0xFCFCFC, 0xFCFCFC, 0xFCFCFC,
                       0xFCFCFC, 0, 0, 0, 0, 0, 0, 0xFCFCFC}),
         "ZSoft EGA with 4 plane(s)"},
        {"RunPastTheRowEndIsCut", {}, "", header(4, 2, 8, 1, 4, 0) + std::vector<uint8_t>{0xC6, 0x11, 0xC4, 0x22},
         grey_rows(4, {0x11, 0x22}), ""},
        {"RunCountZeroFillsTheRow", {}, "", header(5, 2, 8, 1, 6, 0) + std::vector<uint8_t>{0xC0, 0x70, 0x01, 0xC0, 0x90},
         stated(5, 2, {0x70 * kGrey, 0x70 * kGrey, 0x70 * kGrey, 0x70 * kGrey, 0x70 * kGrey, 0x01 * kGrey, 0x90 * kGrey,
                       0x90 * kGrey, 0x90 * kGrey, 0x90 * kGrey}),
         ""},
        {"RunOfOneZeroAndLiteralBF", {}, "", header(3, 1, 8, 1, 4, 0) + std::vector<uint8_t>{0xC1, 0x00, 0xBF, 0xC2, 0x40},
         stated(3, 1, {0, 0xBF * kGrey, 0x40 * kGrey}), ""},
        {"FourEightBitPlanesTheFourthIgnored", {}, "",
         header(2, 1, 8, 4, 2, 5) + std::vector<uint8_t>{0x40, 0xC1, 0xC0, 0x80, 0x20, 0xC1, 0xC0, 0x10, 0xC2, 0xFF},
         stated(2, 1, {0x4080C0, 0xC02010}), "ZSoft 32 bits with 4 planes", 0, true},
        {"OnePixelWide", {}, "", header(1, 3, 8, 1, 2, 0) + std::vector<uint8_t>{0xC2, 0x30, 0xC2, 0x60, 0xC2, 0x90},
         grey_rows(1, {0x30, 0x60, 0x90}), ""},
    };
}

class PcxPictures : public ::testing::TestWithParam<test::PictureCase> {};

TEST_P(PcxPictures, ShowAsThePictureOnTheScreen) { test::check_picture_case(GetParam(), "PCX", "pic.pcx", "pcxtoppm"); }

INSTANTIATE_TEST_SUITE_P(Cases, PcxPictures, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// The kit's rows: an 8-bit picture's rows carry the file's own indices with
// translate set; a 24-bit picture in the picture buffer is quantized and
// its rows are palette indices of its few colours.
TEST(PcxRows, IndicesPassThroughAndTrueColourIsQuantized) {
    const std::vector<uint8_t> indexed = header(4, 1, 8, 1, 4, 0) + std::vector<uint8_t>{0xC2, 0x05, 0x07, 0xC1, 0xC9};
    const kit::Result rows = kit::decode("PCX", indexed);
    ASSERT_EQ(rows.status, 0);
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].bytes, (std::vector<uint8_t>{5, 5, 7, 0xC9}));
    EXPECT_EQ(rows.rows[0].translate, 1);

    // Three planes of a 4 x 2 picture of two colours.
    const std::vector<uint8_t> planes = header(4, 2, 8, 3, 4, 5) +
                                        std::vector<uint8_t>{0xC4, 0xE0, 0xC4, 0x00, 0xC4, 0x38, 0xC4, 0x00, 0xC4, 0x70,
                                                             0xC4, 0xA8};
    const kit::Result quantized = kit::decode("PCX", planes);
    ASSERT_EQ(quantized.status, 0);
    ASSERT_EQ(quantized.rows.size(), 2u);
    for (const kit::Row& row : quantized.rows) {
        EXPECT_EQ(row.translate, 0);
        ASSERT_EQ(row.bytes.size(), 4u);
        EXPECT_EQ(std::count(row.bytes.begin(), row.bytes.end(), row.bytes[0]), 4);
    }
    EXPECT_NE(quantized.rows[0].bytes[0], quantized.rows[1].bytes[0]);
}

// Rows as a plain byte-at-a-time decoder reads an 8-bit PCX stream: a run
// is cut at the end of the row and a count of 0 fills the rest of it.
std::vector<std::vector<uint8_t>> plainly_decoded(const std::vector<uint8_t>& stream, std::size_t width,
                                                  std::size_t height) {
    std::vector<std::vector<uint8_t>> rows;
    std::size_t at = 0;
    for (std::size_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(width);
        for (std::size_t i = 0; i < width;) {
            const uint8_t b = stream.at(at++);
            if (b < 0xC0) {
                row[i++] = b;
                continue;
            }
            const std::size_t count = (b & 0x3F) == 0 ? width - i : std::min<std::size_t>(b & 0x3F, width - i);
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(i), count, stream.at(at++));
            i += count;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Long literal stretches, runs of every count (some past the row's end,
// some of count 0) and single marked bytes, over many read buffers: the
// reader's rows are what the plain decoder reads.
TEST(PcxRows, LiteralStretchesAndRunsDecodeAsByteByByte) {
    constexpr std::size_t kWidth = 702, kHeight = 120;
    std::mt19937 rng(41);
    std::vector<uint8_t> stream;
    const auto literals = [&](std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) stream.push_back(static_cast<uint8_t>(rng() % 0xC0));
    };
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t left = kWidth; left > 0;) {
            const auto kind = rng() % 20;
            if (left < 16 && kind < 8) {
                // A stretch that ends a byte or three before the row's end,
                // then a run of count 0 (C0) for the rest.
                literals(left - 1 - std::min<std::size_t>(left - 1, rng() % 3));
                stream.insert(stream.end(), {0xC0, static_cast<uint8_t>(rng())});
                left = 0;
            } else if (kind < 10) {
                const std::size_t n = std::min<std::size_t>(left, 1 + rng() % 40);
                literals(n);
                left -= n;
            } else if (kind < 19) {
                const auto count = static_cast<uint8_t>(1 + rng() % 63);  // may go past the row's end
                stream.insert(stream.end(), {static_cast<uint8_t>(0xC0 | count), static_cast<uint8_t>(rng())});
                left -= std::min<std::size_t>(left, count);
            } else {
                stream.insert(stream.end(), {0xC0, static_cast<uint8_t>(rng())});
                left = 0;
            }
        }
    }
    const kit::Result got = kit::decode("PCX", header(kWidth, kHeight, 8, 1, kWidth, 0) + stream);
    ASSERT_EQ(got.status, 0);
    const std::vector<std::vector<uint8_t>> want = plainly_decoded(stream, kWidth, kHeight);
    ASSERT_EQ(got.rows.size(), want.size());
    for (std::size_t y = 0; y < want.size(); ++y) ASSERT_EQ(got.rows[y].bytes, want[y]) << "row " << y;
}

}  // namespace
}  // namespace kavo
