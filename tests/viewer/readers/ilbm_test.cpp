// The IFF reader: ILBM and PBM bodies written here from the layout, plain
// and ByteRun1, decoded through the reader kit (the compressed PBM ones by
// ilbmtoppm too); pictures made by netpbm's ppmtoilbm shown through
// show_file and compared with ilbmtoppm's decode as the 6-bit DAC shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/peer_picture.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/readers/row_source.h"

namespace kavo {
namespace {

using Bytes = std::vector<uint8_t>;

// IFF numbers are stored high byte first: 320 becomes 0x01 0x40. Bits above the low 16 are lost in
// the casts, so v must fit in 16 bits.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
// The id must have at least four characters, since four are copied without a check. The stored
// length is that of the data alone: five data bytes give a length of 5 but take 4 + 4 + 5 + 1 = 14
// bytes in the file.
void chunk(Bytes& b, const char* id, const Bytes& data) {
    b.insert(b.end(), id, id + 4);
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // Chunks start at even offsets, so a reader has to step over this byte although the length
    // does not count it.
    if (data.size() % 2) b.push_back(0);
}

// picture() fills this aggregate by position, so a changed field order must be followed there.
// Tests may still alter fields such as cmap afterwards, because the file is put together only when
// bytes() is called.
struct Iff {
    bool pbm = false;
    uint16_t width = 0, height = 0;
    uint8_t planes = 0, masking = 0, compression = 0;
    Bytes cmap;  // none: no CMAP chunk
    Bytes body;

    // Builds the 20-byte BMHD first, then the chunk list, and only then the FORM header, because
    // the FORM length depends on the finished chunks.
    Bytes bytes() const {
        Bytes h;
        put16(h, width);
        put16(h, height);
        put32(h, 0);
        h.insert(h.end(), {planes, masking, compression, 0});
        put16(h, 0);
        h.insert(h.end(), {10, 11});
        put16(h, width);
        put16(h, height);
        Bytes chunks;
        chunk(chunks, "BMHD", h);
        if (!cmap.empty()) chunk(chunks, "CMAP", cmap);
        // BODY comes last so that a reader going through the chunks in order has the header and
        // the colour map before the first row.
        chunk(chunks, "BODY", body);
        Bytes f = {'F', 'O', 'R', 'M'};
        // The FORM length covers the four bytes of the kind and all the chunks, but not the "FORM"
        // id and the length field, which are 8 bytes.
        put32(f, static_cast<uint32_t>(4 + chunks.size()));
        // The space in "PBM " is part of the id, which must fill four bytes.
        const char* kind = pbm ? "PBM " : "ILBM";
        f.insert(f.end(), kind, kind + 4);
        f.insert(f.end(), chunks.begin(), chunks.end());
        return f;
    }
};

// Pixel values that differ from row to row and column to column.
Bytes pattern(uint16_t width, uint16_t height, unsigned colors) {
    Bytes p(size_t{width} * height);
    // Each row is shifted against the one above, so a row read from the wrong place does not match
    // by luck. At width 16 with 32 colours, i = 20 is column 4 of row 1 and gives 4 + 3 + 2 = 9.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i % width + 3 * (i / width) + i / 7) % colors);
    return p;
}

// One row's planes, `row_bytes` bytes each, plane 0 first.
Bytes plane_rows(const uint8_t* pixels, uint16_t width, uint8_t planes, size_t row_bytes) {
    Bytes out(row_bytes * planes);
    for (uint8_t p = 0; p < planes; ++p) {
        // The second condition keeps narrow rows inside their plane: with 12 bytes for 100 pixels,
        // pixels 96 to 99 are left out instead of running into the next plane.
        for (uint16_t x = 0; x < width && x / 8u < row_bytes; ++x) {
            // The leftmost pixel sits in the top bit. Pixel 10 goes to byte 1 with mask 0x80 >> 2
            // = 0x20.
            if (pixels[x] >> p & 1) out[p * row_bytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

// Each byte as a literal of one, with a no-op (128) before every literal.
Bytes literals_with_no_ops(const Bytes& data) {
    Bytes out;
    // The 0 after the no-op is the control byte for a literal of one. A decoder that took 128 for
    // a repeat would write 257 - 128 = 129 copies and lose its place.
    for (uint8_t b : data) out.insert(out.end(), {128, 0, b});
    return out;
}

// ByteRun1 as encoders write it: repeats of 3 or more, literals between.
Bytes byterun1(const Bytes& data) {
    // Works on one stored row at a time. For example, 7 7 7 7 1 2 becomes 253 7 for the repeat of
    // four, then 1 1 2 for the literal of two.
    Bytes out;
    for (size_t i = 0; i < data.size();) {
        size_t j = i;
        while (j < data.size() && j - i < 128 && data[j] == data[i]) ++j;
        // A repeat holds 3 to 128 bytes, so its control byte is 254 down to 129 and can never be
        // the no-op 128.
        if (j - i >= 3) {
            out.insert(out.end(), {static_cast<uint8_t>(257 - (j - i)), data[i]});
            i = j;
            continue;
        }
        // The literal scan starts again at i and stops before three equal bytes. The three bytes
        // at i are known not to be all equal here, so at least one byte is taken and the outer
        // loop always moves on.
        j = i;
        while (j < data.size() && j - i < 128 && !(j + 2 < data.size() && data[j] == data[j + 1] && data[j] == data[j + 2])) ++j;
        // Literals of 1 to 128 bytes get the control bytes 0 to 127, one less than the count.
        out.push_back(static_cast<uint8_t>(j - i - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return out;
}

// The products wrap at 256, so entry 3 is 111, 17, 216 (3 * 91 = 273). Tests check single entries
// against the same formula, so a change here must be made there too.
Bytes cmap(unsigned colors) {
    Bytes c;
    for (unsigned i = 0; i < colors; ++i) {
        c.insert(c.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(255 - i * 13)});
    }
    return c;
}

// Plain is written with compression 0 in the header. The other two are both compression 1 and
// differ only in how the bytes are packed.
enum class Body { Plain, ByteRun1, NoOps };

// An ILBM (or PBM) of `pixels` with the standard layout, or plane rows of
// width / 8 bytes and a pad byte after an odd count (`narrow`).
Iff picture(bool pbm, uint16_t width, uint16_t height, uint8_t planes, const Bytes& pixels, Body body,
            bool narrow = false, uint8_t masking = 0) {
    Iff f{pbm, width, height, planes, masking, static_cast<uint8_t>(body == Body::Plain ? 0 : 1), cmap(1u << planes), {}};
    // Standard plane rows are rounded up to whole 16-bit words: 100 pixels take 115 / 16 * 2 = 14
    // bytes, while the narrow form takes 100 / 8 = 12.
    const size_t row_bytes = narrow ? width / 8u : (width + 15u) / 16u * 2u;
    for (uint16_t y = 0; y < height; ++y) {
        const uint8_t* row = &pixels[size_t{y} * width];
        std::vector<Bytes> stored;
        if (pbm) {
            stored.emplace_back(row, row + width);
        } else {
            const Bytes all = plane_rows(row, width, planes, row_bytes);
            // Each plane row becomes a separate piece, so that it is compressed by itself and no
            // run crosses from one plane or row into the next.
            for (uint8_t p = 0; p < planes; ++p) stored.emplace_back(all.begin() + p * row_bytes, all.begin() + (p + 1) * row_bytes);
            // The mask row follows the colour planes of its row. Its bits are not zero, so a
            // reader that mixed it into the pixels or failed to step over it would give wrong
            // values.
            if (masking == 1) stored.emplace_back(row_bytes, uint8_t{0xA5});
        }
        for (Bytes& s : stored) {
            if (body == Body::ByteRun1) s = byterun1(s);
            if (body == Body::NoOps) s = literals_with_no_ops(s);
            // Only plain rows are padded: a PBM row of 37 pixels takes 38 bytes. The value is not
            // zero, so a pad byte taken for a pixel is noticed.
            if (body == Body::Plain && s.size() % 2) s.push_back(0xEE);  // pad
            f.body.insert(f.body.end(), s.begin(), s.end());
        }
    }
    return f;
}

struct LayoutCase {
    const char* name;
    bool pbm;
    uint16_t width, height;
    uint8_t planes;
    Body body;
    bool narrow;
    uint8_t masking;
    bool peer = false;  // ilbmtoppm reads the file as the same picture
};

class IlbmLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(IlbmLayouts, RowsHoldThePixelsWritten) {
    const LayoutCase& c = GetParam();
    // The values stay below 2^planes, since higher bits would have no plane to be stored in and
    // could not come back.
    const Bytes pixels = pattern(c.width, c.height, 1u << c.planes);
    const Iff f = picture(c.pbm, c.width, c.height, c.planes, pixels, c.body, c.narrow, c.masking);
    const kit::Result r = kit::decode("LBM", f.bytes());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.width, c.width);
    EXPECT_EQ(r.header.height, c.height);
    EXPECT_EQ(r.header.color_count, 1u << c.planes);
    ASSERT_EQ(r.rows.size(), c.height);
    Bytes expected = pixels;
    if (c.narrow) {
        // Plane rows of width / 8 bytes have no bits for the last pixels.
        for (size_t i = 0; i < expected.size(); ++i) {
            // At width 100 the stored bits end at 100 / 8 * 8 = 96, so columns 96 to 99 are
            // expected as 0.
            if (i % c.width >= c.width / 8u * 8u) expected[i] = 0;
        }
    }
    EXPECT_EQ(r.picture(c.width, c.height), expected);
    EXPECT_EQ(r.header.file_palette[1], (Rgb{37, 91, 242}));
    if (!c.peer) return;
    // The reader's own checks have already run by now, so without netpbm only the comparison with
    // the peer is left out.
    if (!test::have_tool("ilbmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    const test::PeerDir dir;
    ASSERT_TRUE(dir.ready());
    const Bytes file = f.bytes();
    dir.write("pic.lbm", std::string(file.begin(), file.end()));
    const test::PeerPicture read = dir.decode("ilbmtoppm", "pic.lbm");
    // Colours are looked up in the palette the reader returned, so this compares both the pixels
    // and the colour map with the peer.
    const test::PeerPicture want = test::make_picture(c.width, c.height, [&](int x, int y) {
        const Rgb rgb = r.header.file_palette[expected[static_cast<size_t>(y) * c.width + static_cast<size_t>(x)]];
        return uint32_t{rgb.red} << 16 | uint32_t{rgb.green} << 8 | rgb.blue;
    });
    EXPECT_EQ(test::pixels_differing(read, want, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Iff, IlbmLayouts,
    ::testing::Values(LayoutCase{"pbm_plain_odd_width", true, 37, 5, 8, Body::Plain, false, 0},
                      LayoutCase{"pbm_byterun1", true, 37, 5, 8, Body::ByteRun1, false, 0, true},
                      LayoutCase{"pbm_byterun1_no_ops", true, 37, 5, 8, Body::NoOps, false, 0, true},
                      LayoutCase{"ilbm_plain_100_wide", false, 100, 6, 4, Body::Plain, false, 0},
                      LayoutCase{"ilbm_byterun1_no_ops", false, 45, 4, 3, Body::NoOps, false, 0},
                      LayoutCase{"ilbm_plain_width_by_8", false, 100, 6, 4, Body::Plain, true, 0},
                      LayoutCase{"ilbm_mask_plane_dropped", false, 30, 4, 2, Body::ByteRun1, false, 1},
                      LayoutCase{"ilbm_plain_mask_plane", false, 30, 4, 2, Body::Plain, false, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IlbmHeader, DescriptionsAndColorMaps) {
    const Bytes pixels = pattern(16, 2, 32);
    struct Case {
        bool pbm;
        Body body;
        bool with_map;
        const char* description;
    };
    // The description is made of parts: "compressed" for compression 1, DPIIe for PBM or DPII for
    // ILBM, and a suffix when there is a CMAP. The color count comes from the 5 planes and stays
    // 32 even without a map.
    for (const Case& c : {Case{false, Body::ByteRun1, true, "compressed DPII with a color map"},
                          Case{false, Body::Plain, false, "DPII"},
                          Case{true, Body::Plain, false, "DPIIe"},
                          Case{true, Body::ByteRun1, false, "compressed DPIIe"},
                          Case{true, Body::Plain, true, "DPIIe with a color map"}}) {
        Iff f = picture(c.pbm, 16, 2, 5, pixels, c.body);
        // An empty cmap makes bytes() leave the whole chunk out, rather than write one of length
        // 0.
        if (!c.with_map) f.cmap.clear();
        const kit::Result r = kit::read_header("LBM", f.bytes());
        EXPECT_EQ(r.status, c.with_map ? 1 : 0) << c.description;
        EXPECT_EQ(std::string(r.header.description.data()), c.description);
        EXPECT_EQ(r.header.palette_source, c.with_map ? 1 : 0);
        EXPECT_EQ(r.header.color_count, 32);
    }
}

// A CMAP shorter than 2^planes entries gives its own colours; the others are
// black, and the chunk after it is still found.
TEST(IlbmHeader, ShortColorMapTakesNothingFromTheNextChunk) {
    Iff f = picture(false, 16, 2, 5, pattern(16, 2, 20), Body::ByteRun1);
    // Twenty entries take 60 bytes where 32 would take 96. A reader that always took 96 would
    // swallow 36 bytes of the BODY chunk that follows. The pixels use only values below 20.
    f.cmap = cmap(20);
    const kit::Result r = kit::decode("IFF", f.bytes());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.reader_index, 5);
    // Entry 19 is the last one in the file; after wrapping it is 191, 193, 8.
    EXPECT_EQ(r.header.file_palette[19], (Rgb{static_cast<uint8_t>(19 * 37), static_cast<uint8_t>(19 * 91),
                                              static_cast<uint8_t>(255 - 19 * 13)}));
    EXPECT_EQ(r.header.file_palette[20], Rgb{});
    EXPECT_EQ(r.picture(16, 2), pattern(16, 2, 20));
}

// The rows go to put_line clipped to the screen; the row after each wide
// one shows that the wide one was read whole.
TEST(IlbmDecode, WideRowsAreReadWhole) {
    constexpr uint16_t kWidth = 5000;
    const Bytes pixels = pattern(kWidth, 3, 4);
    for (bool pbm : {false, true}) {
        // The same pixels, all below 4, serve both kinds: as two planes of 626 bytes for ILBM and
        // as 5000 bytes a row for PBM.
        const Iff f = picture(pbm, kWidth, 3, pbm ? 8 : 2, pixels, Body::ByteRun1);
        const kit::Result r = kit::decode("LBM", f.bytes());
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.rows.size(), 3u);
        for (uint16_t y = 0; y < 3; ++y) {
            const Bytes& row = r.rows[y].bytes;
            // std::equal is true for an empty range, so an empty row would pass the next check
            // unseen.
            ASSERT_FALSE(row.empty());
            // Only the length of the row that was put is compared, because clipping makes it
            // shorter than the 5000 pixels stored.
            EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + y * kWidth)) << (pbm ? "PBM" : "ILBM") << " row " << y;
        }
    }
}

TEST(IlbmDecode, EscapeStopsAndOtherKeysAreReturned) {
    const Iff f = picture(false, 16, 8, 1, pattern(16, 8, 2), Body::ByteRun1);
    kit::Options esc;
    // 27 is the Escape key. It is the third poll's answer, and the three rows expected below mean
    // that the row already drawn at that point is kept.
    esc.polls = {0, 0, 27};
    const kit::Result stopped = kit::decode("LBM", f.bytes(), esc);
    EXPECT_EQ(stopped.status, 27);
    EXPECT_EQ(stopped.rows.size(), 3u);
    kit::Options key;
    // The key comes at the second poll, yet all 8 rows are still put, and the 0 polled after it
    // must not wipe it from the status.
    key.polls = {0, 'A', 0};
    const kit::Result keyed = kit::decode("LBM", f.bytes(), key);
    EXPECT_EQ(keyed.status, 'A');
    EXPECT_EQ(keyed.rows.size(), 8u);
}

TEST(PlanesToPixels, AddsTwoToThePowerOfEachPlane) {
    // Two planes of two bytes: plane 0 = 0xF0 0x01, plane 1 = 0x3C 0x80.
    const Bytes planes = {0xF0, 0x01, 0x3C, 0x80};
    // The buffer is four bytes longer than the 16 pixels, and the 0xAA filling shows whether
    // anything is written past them.
    Bytes pixels(20, 0xAA);
    planes_to_pixels(planes, pixels, 2, 2);
    // Plane 0 adds 1 and plane 1 adds 2. The first bytes, 11110000 and 00111100, give 1 1 3 3 2 2
    // 0 0; in the second bytes only the first pixel (2) and the last (1) are set.
    const Bytes expected = {1, 1, 3, 3, 2, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(pixels, expected);
}

// ---- Peers: netpbm writes, ilbmtoppm decodes ----

struct PeerCase {
    const char* name;
    uint16_t width, height;
    unsigned colors;  // 2, 16, 20, 256: 1, 4, 5 and 8 planes
    bool compressed;
};

// ReaderTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class IlbmPeers : public test::ReaderTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(IlbmPeers, ScreenMatchesIlbmtoppm) {
    const PeerCase& c = GetParam();
    if (!test::have_tool("ppmtoilbm") || !test::have_tool("ilbmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    // A picture of exactly `colors` colours, far apart.
    std::ostringstream ppm;
    ppm << "P6\n" << c.width << ' ' << c.height << "\n255\n";
    const Bytes index = pattern(c.width, c.height, c.colors);
    for (uint8_t i : index) {
        const unsigned v = i;
        // The factor 67 is odd, so different indexes always give different red values and no two
        // colours fall together. Index 2 becomes 134, 62, 197.
        ppm << static_cast<char>((v * 67) % 256) << static_cast<char>((v * 139 + 40) % 256)
            << static_cast<char>(255 - (v * 29) % 256);
    }
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before ppmtoilbm opens it.
    std::ofstream(path("peer.ppm"), std::ios::binary) << ppm.str();
    ASSERT_TRUE(run(std::string("ppmtoilbm -maxplanes 8 ") + (c.compressed ? "-compress" : "-nocompress") + " peer.ppm > PEER.LBM"));
    ASSERT_TRUE(run("ilbmtoppm PEER.LBM > ref.ppm"));
    const Bytes ref = test::read_host_file(path("ref.ppm"));
    const std::string head = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    // The size is checked first, so that the memcmp below cannot read past the end of a short
    // file. The matching header then proves that the pixels start right after it.
    ASSERT_EQ(ref.size(), head.size() + 3u * c.width * c.height);
    ASSERT_EQ(std::memcmp(ref.data(), head.data(), head.size()), 0);

    settings.no_file_name = 1;
    ASSERT_EQ(show_file("PEER.LBM", 0, 0), 0);
    // Twenty colours need 5 planes, and the count follows the planes: 2^5 = 32.
    EXPECT_EQ(image_header.color_count, c.colors == 20 ? 32 : c.colors);
    const auto shown = screen(image_header.origin_x, image_header.origin_y, c.width, c.height);
    const auto expected = as_displayed(Bytes(ref.begin() + static_cast<std::ptrdiff_t>(head.size()), ref.end()));
    size_t wrong = 0;
    // Differences are counted instead of checked one by one, so a bad picture fails with one
    // number and not with thousands of lines.
    for (size_t i = 0; i < shown.size(); ++i) wrong += shown[i] != expected[i];
    EXPECT_EQ(wrong, 0u);
}

// A width of 100 leaves 12 unused bits at the end of each 14-byte plane row, while 320 and 64 fill
// their words exactly.
INSTANTIATE_TEST_SUITE_P(Netpbm, IlbmPeers,
                         ::testing::Values(PeerCase{"plain_1_plane_320", 320, 40, 2, false},
                                           PeerCase{"byterun1_1_plane_100", 100, 30, 2, true},
                                           PeerCase{"plain_4_planes_100", 100, 30, 16, false},
                                           PeerCase{"byterun1_4_planes_64", 64, 30, 16, true},
                                           PeerCase{"byterun1_5_planes_20_colours_320", 320, 40, 20, true},
                                           PeerCase{"plain_5_planes_20_colours_100", 100, 30, 20, false},
                                           PeerCase{"plain_8_planes_64", 64, 30, 256, false},
                                           PeerCase{"byterun1_8_planes_320", 320, 40, 256, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kavo
