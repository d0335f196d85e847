// The writers' row encoders on rows given byte for byte: each table holds a
// row and the exact bytes its format stores for it.
#include <gtest/gtest.h>

#include <vector>

#include "viewer/writers/bmp_writer.h"
#include "viewer/writers/cut_writer.h"
#include "viewer/writers/pcx_writer.h"
#include "viewer/writers/targa_writer.h"
#include "viewer/writers/run_pieces.h"

namespace kavo::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The row goes in as plain bytes, and `encoded` is the whole output of one call. In the BMP tables
// each row therefore ends in 0, 0, the format's end-of-line mark.
struct Case {
    const char* what;
    Bytes row;
    Bytes encoded;
};

TEST(BmpEncodeRow, Rle8) {
    // A run stops at 254 although its count byte could hold 255: 640 = 254 + 254 + 132. A literal
    // is 0, its count and its bytes, with a pad byte when the number of bytes is odd. After a 0,
    // the counts 1 and 2 mean end of bitmap and delta in BMP, so a leftover of one or two bytes
    // has to be written as runs of one.
    const Case cases[] = {
        {"640 equal bytes", repeat(640, 7), {254, 7, 254, 7, 132, 7, 0, 0}},
        {"a literal of three, padded, then a run from the second 3", {1, 2, 3, 3, 3},
         {0, 3, 1, 2, 3, 0, 2, 3, 0, 0}},
        {"a literal takes bytes while each differs from the last", {1, 2, 3, 4, 9, 9},
         {0, 5, 1, 2, 3, 4, 9, 0, 1, 9, 0, 0}},
        {"an even literal has no pad", {1, 2, 3, 4, 5, 6, 6, 6}, {0, 6, 1, 2, 3, 4, 5, 6, 2, 6, 0, 0}},
        {"one or two bytes left at the end are runs of one", {5, 5, 5, 1, 2}, {3, 5, 1, 1, 1, 2, 0, 0}},
        {"a single byte", {4}, {1, 4, 0, 0}},
        {"a literal ends at 254 bytes",
         [] { Bytes r; for (int i = 0; i < 256; ++i) r.push_back(static_cast<uint8_t>(i)); return r; }(),
         [] {
             Bytes e{0, 254};
             for (int i = 0; i < 254; ++i) e.push_back(static_cast<uint8_t>(i));
             // Of the 256 different bytes, 254 fill the literal, which is even and gets no pad.
             // The last two, 254 and 255, are too few for another literal.
             return join({e, {1, 254, 1, 255, 0, 0}});
         }()},
    };
    for (const Case& c : cases) {
        // A row of n bytes cannot split into more than n pieces, so one entry per byte is enough
        // for the worst row.
        std::vector<RunPiece> table(c.row.size());
        Bytes out;
        bmp_encode_row(c.row, 1, table, out);
        EXPECT_EQ(out, c.encoded) << c.what;
    }
}

TEST(BmpEncodeRow, Rle4CountsPixels) {
    // With two pixels to a byte the limit of 254 still counts pixels: 130 bytes are 260 pixels,
    // stored as 254 and 6. The literal of three bytes has the even count 6 but is still padded,
    // because the pad depends on its bytes.
    const Case cases[] = {
        {"a run of bytes is twice as many pixels", repeat(130, 0x12), {254, 0x12, 6, 0x12, 0, 0}},
        {"a literal counts pixels, padded by its bytes", {0x12, 0x34, 0x56, 0x56},
         {0, 6, 0x12, 0x34, 0x56, 0, 2, 0x56, 0, 0}},
        {"a 2-byte literal at the end becomes two runs of 2", {0x11, 0x11, 0x11, 0x23, 0x45},
         {6, 0x11, 2, 0x23, 2, 0x45, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<RunPiece> table(c.row.size());
        Bytes out;
        bmp_encode_row(c.row, 2, table, out);
        EXPECT_EQ(out, c.encoded) << c.what;
    }
}

TEST(PcxEncode, EachPlaneRowByItself) {
    struct PlaneCase {
        const char* what;
        Bytes planes;
        uint16_t plane_bytes, plane_count;
        Bytes encoded;
    };
    // A count byte is 0xC0 plus the length, at most 63, so 100 bytes become 0xFF (63) and 0xE5
    // (37). A lone byte of 0xC0 or above would be read as a count and needs 0xC1 in front. If runs
    // crossed planes, the last case would give 0xC4, 7.
    const PlaneCase cases[] = {
        {"100 bytes 0xC5: 63 and 37", repeat(100, 0xC5), 100, 1, {0xFF, 0xC5, 0xE5, 0xC5}},
        {"a lone 0xD0 between others", {1, 0xD0, 2}, 3, 1, {1, 0xC1, 0xD0, 2}},
        {"a lone 0xBF stands for itself", {0xBF, 0xC0}, 2, 1, {0xBF, 0xC1, 0xC0}},
        {"a run does not cross planes", {7, 7, 7, 7}, 2, 2, {0xC2, 7, 0xC2, 7}},
    };
    for (const PlaneCase& c : cases) {
        Bytes out;
        pcx_encode(c.planes, c.plane_bytes, c.plane_count, out);
        EXPECT_EQ(out, c.encoded) << c.what;
    }
}

TEST(TargaEncodeRow, PacketsOfAtMost128Pixels) {
    struct PixelCase {
        const char* what;
        Bytes row;
        uint16_t pixel_size;
        Bytes encoded;
    };
    // A run packet starts with 0x80 plus the length less one, a raw packet with the length less
    // one alone. So 320 pixels are 128 + 128 + 64, with headers 0xFF, 0xFF and 0xBF. In the second
    // case the two equal pixels are split between raw packets and not made a run.
    const PixelCase cases[] = {
        {"one colour, 320 pixels", [] { Bytes r; for (int i = 0; i < 320; ++i) r.insert(r.end(), {0x34, 0x12}); return r; }(),
         2, {0xFF, 0x34, 0x12, 0xFF, 0x34, 0x12, 0xBF, 0x34, 0x12}},
        {"1, 2, 2, 3: two raw packets", {1, 0, 0, 2, 0, 0, 2, 0, 0, 3, 0, 0}, 3,
         {1, 1, 0, 0, 2, 0, 0, 1, 2, 0, 0, 3, 0, 0}},
        {"a run, then the last pixel alone", {5, 5, 5, 5, 5, 5, 9, 9}, 2, {0x82, 5, 5, 0, 9, 9}},
        {"pixels compare whole", {1, 2, 1, 3}, 2, {1, 1, 2, 1, 3}},
    };
    for (const PixelCase& c : cases) {
        std::vector<RunPiece> table(c.row.size() / c.pixel_size);
        Bytes out;
        targa_encode_row(c.row, c.pixel_size, table, out);
        EXPECT_EQ(out, c.encoded) << c.what;
    }
}

TEST(CutEncodeRow, LengthInFrontAndAClosingZero) {
    struct RowCase {
        const char* what;
        Bytes pixels;
        uint8_t mask;
        Bytes encoded;
    };
    // The first two bytes are the length, low byte first, of all that follows, the closing zero
    // included. A run is 0x80 plus a length of at most 127: 300 = 127 + 127 + 46, and 46 gives
    // 0xAE. Masking comes before comparing, so 0x13 and 0x23 both become 3 and form a run of 2.
    const RowCase cases[] = {
        {"300 pixels of colour 4", repeat(300, 4), 0xFF, {7, 0, 0xFF, 4, 0xFF, 4, 0xAE, 4, 0}},
        {"1, 2, 3", {1, 2, 3}, 0xFF, {5, 0, 3, 1, 2, 3, 0}},
        {"a run closes the literal before it", {1, 2, 2, 3}, 0xFF, {7, 0, 1, 1, 0x82, 2, 1, 3, 0}},
        {"pixels are masked", {0x13, 0x23, 0x05}, 0x0F, {5, 0, 0x81 + 1, 3, 1, 5, 0}},
        {"a literal closes at 127",
         [] { Bytes r; for (int i = 0; i < 128; ++i) r.push_back(static_cast<uint8_t>(i)); return r; }(), 0xFF,
         [] {
             // 131 is the count byte, 127 pixels, a literal of one in two bytes and the closing
             // zero.
             Bytes e{131, 0, 127};
             for (int i = 0; i < 127; ++i) e.push_back(static_cast<uint8_t>(i));
             return join({e, {1, 127, 0}});
         }()},
    };
    for (const RowCase& c : cases) {
        Bytes out{0xEE};  // rows are appended after what is there
        cut_encode_row(c.pixels, c.mask, out);
        EXPECT_EQ(out, join({{0xEE}, c.encoded})) << c.what;
    }
}

}  // namespace
}  // namespace kavo::test
