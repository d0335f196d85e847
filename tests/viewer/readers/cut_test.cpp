// The Dr. Halo CUT reader: CUT and PAL files written by the test from the
// layout, shown through show_file with the palette file beside the picture,
// and compared with ImageMagick's decode of the same pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/services/dos.h"
#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo {
namespace {

using Bytes = std::vector<uint8_t>;

using test::put16;

// A row: its byte count, the packets, the 0 that ends it.
Bytes cut_row(const Bytes& packets) {
    Bytes row;
    put16(row, static_cast<unsigned>(packets.size() + 1));
    row.insert(row.end(), packets.begin(), packets.end());
    row.push_back(0);
    return row;
}

Bytes cut_file(uint16_t width, uint16_t height, const std::vector<Bytes>& rows) {
    Bytes f;
    put16(f, width);
    put16(f, height);
    put16(f, 0);
    for (const Bytes& r : rows) f.insert(f.end(), r.begin(), r.end());
    return f;
}

// Packets for a row of pixels: runs of equal pixels repeated, others as
// literals (at most 127 bytes a packet either way).
Bytes packets_for(const Bytes& pixels) {
    Bytes out;
    for (size_t i = 0; i < pixels.size();) {
        size_t j = i;
        while (j < pixels.size() && j - i < 127 && pixels[j] == pixels[i]) ++j;
        if (j - i >= 3) {
            out.insert(out.end(), {static_cast<uint8_t>(0x80 | (j - i)), pixels[i]});
            i = j;
            continue;
        }
        j = std::min(pixels.size(), i + 1);
        while (j < pixels.size() && j - i < 127 && !(j + 2 < pixels.size() && pixels[j] == pixels[j + 1] && pixels[j] == pixels[j + 2])) ++j;
        out.push_back(static_cast<uint8_t>(j - i));
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i), pixels.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return out;
}

Rgb entry_color(unsigned i) {
    return Rgb{static_cast<uint8_t>(i * 67), static_cast<uint8_t>(i * 139 + 40), static_cast<uint8_t>(255 - i * 29)};
}

// A palette file of `colors` entries in 512-byte blocks, the largest values
// 255 (the components go up to that); `high_bytes` puts bits in the high
// bytes of the components, which are not part of the colour.
Bytes pal_file(unsigned colors, uint16_t highest_index_field, bool high_bytes = false) {
    Bytes f = {'A', 'H'};
    put16(f, 0x0300);
    put16(f, 0);
    f.insert(f.end(), {10, 0});
    put16(f, 0);
    put16(f, 0);
    put16(f, highest_index_field);
    for (int i = 0; i < 3; ++i) put16(f, 255);
    const char id[20] = "Dr. Halo";
    f.insert(f.end(), id, id + 20);
    for (unsigned i = 0; i < colors; ++i) {
        if (512 - f.size() % 512 < 6) f.resize((f.size() / 512 + 1) * 512, 0);
        const Rgb c = entry_color(i);
        put16(f, c.red | (high_bytes ? 0x100u : 0));
        put16(f, c.green);
        put16(f, c.blue | (high_bytes ? 0x300u : 0));
    }
    return f;
}

Bytes pixels(uint16_t width, uint16_t height, unsigned colors) {
    Bytes p(size_t{width} * height);
    for (size_t i = 0; i < p.size(); ++i) {
        const size_t x = i % width, y = i / width;
        p[i] = static_cast<uint8_t>((x < width / 3 ? y : x * 5 + y * 3) % colors);
    }
    return p;
}

Bytes cut_of(uint16_t width, uint16_t height, const Bytes& p) {
    std::vector<Bytes> rows;
    for (uint16_t y = 0; y < height; ++y) {
        rows.push_back(cut_row(packets_for(Bytes(p.begin() + y * width, p.begin() + (y + 1) * width))));
    }
    return cut_file(width, height, rows);
}

TEST(CutDecode, PacketsMakeTheRow) {
    const Bytes f = cut_file(5, 1, {cut_row({0x83, 0x05, 0x02, 0x07, 0x08})});
    const kit::Result r = kit::decode("CUT", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.picture(5, 1), (Bytes{5, 5, 5, 7, 8}));
    EXPECT_EQ(std::string(r.header.description.data()), "Dr. Halo CUT file");
    EXPECT_EQ(r.header.palette_source, 0);
}

TEST(CutDecode, RowEndsAtAnyCountWithLowBitsZeroAndShortRowsShowColourZero) {
    // 0x80 ends a row as 0 does; the second row has only 2 of its 4 pixels.
    Bytes first = {0x00, 0x00, 0x84, 0x09, 0x80};
    Bytes second = {0x00, 0x00, 0x02, 0x03, 0x04, 0x00};
    Bytes f = cut_file(4, 2, {});
    f.insert(f.end(), first.begin(), first.end());
    f.insert(f.end(), second.begin(), second.end());
    const kit::Result r = kit::decode("CUT", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.picture(4, 2), (Bytes{9, 9, 9, 9, 3, 4, 0, 0}));
}

// The rows go to put_line clipped to the screen; the row after the wide one
// shows that it was read whole.
TEST(CutDecode, RowsWiderThanTheLineBufferAreReadWhole) {
    // 6000 pixels of colour 3, then a row of colour 6.
    Bytes wide;
    for (int n = 6000; n > 0; n -= 100) wide.insert(wide.end(), {static_cast<uint8_t>(0x80 | std::min(n, 100)), 3});
    const Bytes f = cut_file(6000, 2, {cut_row(wide), cut_row({0xFF, 6})});
    const kit::Result r = kit::decode("CUT", f);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.rows.size(), 2u);
    const Bytes& first = r.rows[0].bytes;
    const Bytes& second = r.rows[1].bytes;
    ASSERT_GE(first.size(), 127u);
    EXPECT_EQ(std::count(first.begin(), first.end(), 3), static_cast<std::ptrdiff_t>(first.size()));
    EXPECT_EQ(std::count(second.begin(), second.begin() + 127, 6), 127);
}

TEST(CutDecode, EscapeStops) {
    const Bytes f = cut_of(8, 6, pixels(8, 6, 16));
    kit::Options esc;
    esc.polls = {0, 27};
    const kit::Result r = kit::decode("CUT", f, esc);
    EXPECT_EQ(r.status, 27);
    EXPECT_EQ(r.rows.size(), 2u);
}

// With the palette file beside the picture.
class CutPalette : public test::ReaderTest {
protected:
    // The reader's header phase on the file `name` of the drive.
    static int16_t header_of(const char* name) {
        set_text(settings.file_spec, name);
        choose_reader(name);
        uint16_t handle = 0;
        if (pc::dos::open(name, pc::dos::kOpenRead, handle) != 0) return CANT_OPEN;
        int16_t status = 0;
        {
            DecodeContext ctx(dos_byte_source(static_cast<int16_t>(handle)), static_cast<int16_t>(handle));
            status = current_reader().header(ctx);
        }
        pc::dos::close(handle);
        return status;
    }
};

TEST_F(CutPalette, EntriesComeFromTheirBlocks) {
    struct Case {
        unsigned colors;         // entries in the file
        uint16_t highest;        // its highest index field
        uint16_t color_count;    // what the reader takes
        int16_t palette_source;  // 1: every promised colour was there
    };
    for (const Case& c : {Case{256, 255, 256, 1}, Case{16, 15, 16, 1}, Case{79, 78, 79, 1}, Case{10, 15, 16, 0},
                          Case{256, 65535, 256, 1}}) {
        reset_records();
        write("PIC.CUT", cut_of(4, 2, pixels(4, 2, 16)));
        write("PIC.PAL", pal_file(c.colors, c.highest, true));
        ASSERT_EQ(header_of("PIC.CUT"), c.palette_source) << c.colors;
        EXPECT_EQ(image_header.color_count, c.color_count) << c.colors;
        EXPECT_EQ(image_header.palette_source, c.palette_source) << c.colors;
        EXPECT_EQ(std::string(image_header.description.data()),
                  c.palette_source ? "Dr. Halo CUT file with a palette file" : "Dr. Halo CUT file");
        if (c.palette_source) {
            for (unsigned i : {0u, 77u, 78u, 162u, 163u, 255u}) {
                if (i < c.colors) {
                    EXPECT_EQ(image_header.file_palette[i], entry_color(i)) << c.colors << " entry " << i;
                }
            }
        }
    }
}

TEST_F(CutPalette, WrongOrMissingPaletteFileIsNoError) {
    write("PIC.CUT", cut_of(4, 2, pixels(4, 2, 16)));
    settings.no_file_name = 1;
    EXPECT_EQ(show_file("PIC.CUT", 0, 0), 0);
    EXPECT_EQ(image_header.palette_source, 0);
    Bytes wrong = pal_file(16, 15);
    wrong[0] = 'X';
    write("PIC.PAL", wrong);
    EXPECT_EQ(show_file("PIC.CUT", 0, 0), 0);
    EXPECT_EQ(image_header.palette_source, 0);
    write("PIC.PAL", Bytes(wrong.begin(), wrong.begin() + 30));
    EXPECT_EQ(show_file("PIC.CUT", 0, 0), 0);
    EXPECT_EQ(image_header.palette_source, 0);
}

struct PeerCase {
    const char* name;
    uint16_t width, height;
    unsigned colors;
};

class CutPeers : public test::ReaderTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(CutPeers, ScreenMatchesImageMagick) {
    const PeerCase& c = GetParam();
    if (!test::have_tool("convert-im6.q16")) GTEST_SKIP() << "ImageMagick is not installed";
    const Bytes p = pixels(c.width, c.height, c.colors);
    write("PEER.CUT", cut_of(c.width, c.height, p));
    write("PEER.PAL", pal_file(c.colors, static_cast<uint16_t>(c.colors - 1)));
    ASSERT_TRUE(run("convert-im6.q16 PEER.CUT -depth 8 rgb:peer.rgb"));
    const Bytes rgb = test::read_host_file(path("peer.rgb"));
    ASSERT_EQ(rgb.size(), size_t{3} * c.width * c.height);

    settings.no_file_name = 1;
    ASSERT_EQ(show_file("PEER.CUT", 0, 0), 0);
    const auto shown = screen(image_header.origin_x, image_header.origin_y, c.width, c.height);
    const auto expected = as_displayed(rgb);
    size_t wrong = 0;
    for (size_t i = 0; i < shown.size(); ++i) wrong += shown[i] != expected[i];
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, CutPeers,
                         ::testing::Values(PeerCase{"colours_16", 100, 40, 16}, PeerCase{"colours_256", 320, 60, 256}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kavo
