// The GIF writer on the virtual screen: every file is read back by peer
// decoders and must equal the screen pixel for pixel, in every layout and
// orientation; the header fields follow the colour count.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "pc/services/console.h"
#include "tests/viewer/writers/writer_fixture.h"
#include "viewer/writers/gif_writer.h"

namespace kavo::test {
namespace {

// The picture that a decoded file must match: pixels holds palette indices row after row, width to
// a row, the same order in which expect_peers_read walks the decoded RGB triples.
struct Expected {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The picture as the file must hold it after the orientation.
Expected oriented(const Picture& p, int16_t orientation) {
    const int w = p.width, h = p.height;
    const bool turned = orientation == GIF_CLOCKWISE || orientation == GIF_COUNTER_CLOCKWISE;
    Expected e{turned ? h : w, turned ? w : h, {}};
    for (int r = 0; r < e.height; ++r) {
        for (int c = 0; c < e.width; ++c) {
            switch (orientation) {
                case GIF_COUNTER_CLOCKWISE: e.pixels.push_back(p.at(w - 1 - r, c)); break;
                case GIF_CLOCKWISE: e.pixels.push_back(p.at(r, h - 1 - c)); break;
                case GIF_UPSIDE_DOWN: e.pixels.push_back(p.at(c, h - 1 - r)); break;
                case GIF_MIRROR: e.pixels.push_back(p.at(w - 1 - c, r)); break;
                default: e.pixels.push_back(p.at(c, r)); break;
            }
        }
    }
    return e;
}

// Tests set up screen and palette, draw, then save and compare. The palette must stay as it was at
// the save, because expect_peers_read takes the wanted colours from palette_state at the time of
// the comparison.
class GifWriterTest : public WriterTest {
protected:
    // Saves the screen as C:\<stem>.GIF answering Y; returns the host path.
    std::filesystem::path save(int16_t interlaced, int16_t orientation, const char* stem = "PIC") {
        std::array<char, kOutputNameSize> name{};
        std::snprintf(name.data(), name.size(), "C:\\%s", stem);
        // The answer has to be queued before run starts, as the writer asks for it while it is
        // running. The name is passed without an extension; the returned path expects .GIF.
        keys("Y");
        EXPECT_EQ(run([&] { write_gif(name, interlaced, orientation); }), 0);
        restore_all_areas();  // the viewing loop's next key puts the picture back
        return host_file(std::string(stem) + ".GIF");
    }

    // Every available peer decoder reads the file; each must give the
    // expected picture in the screen palette's colours.
    static void expect_peers_read(const std::filesystem::path& gif, const Expected& e) {
        int readers = 0;
        for (const PeerDecoder& peer : peer_decoders()) {
            if (!have_tool(peer.tool)) continue;
            SCOPED_TRACE(peer.tool);
            const auto d = peer_decode(peer, gif);
            ASSERT_TRUE(d.has_value());
            ASSERT_EQ(d->width, e.width);
            ASSERT_EQ(d->height, e.height);
            // Mismatches are counted to give one failure per decoder instead of up to 307,200 for
            // a full screen. Colours are compared, not indices, so two indices with the same
            // colour cannot be told apart.
            size_t wrong = 0;
            for (size_t i = 0; i < e.pixels.size(); ++i) {
                const Rgb want = palette_state.current_palette[e.pixels[i]];
                if (d->rgb[3 * i] != want.red || d->rgb[3 * i + 1] != want.green || d->rgb[3 * i + 2] != want.blue) {
                    ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0u);
            ++readers;
        }
        if (readers < 2) GTEST_SKIP() << "fewer than two peer GIF decoders installed";
    }
};

// Not symmetric in x and y, so swapped axes show up: (10, 3) gives 51 ^ 6 = 53, while (3, 10)
// gives 79 ^ 6 = 73. The cast keeps the low eight bits.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 7) ^ (x * y / 5)); }

// One picture and the way it is saved. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores. The colour count may be smaller than the
// layout allows.
struct RoundTrip {
    const char* name;
    Layout layout;
    uint16_t colors;
    int16_t orientation;
    int16_t interlaced;
    uint16_t width, height, left, top;
};

// WithParamInterface adds GetParam to the existing fixture, so the parameterised test can use the
// same save and compare helpers as the plain ones.
class GifRoundTrip : public GifWriterTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(GifRoundTrip, PeerDecodersReadTheScreenBack) {
    const RoundTrip& t = GetParam();
    screen(t.layout);
    palette(t.colors);
    const Picture p = draw(t.width, t.height, t.left, t.top, pattern);
    const auto gif = save(t.interlaced, t.orientation);
    ASSERT_TRUE(std::filesystem::exists(gif));
    // The file holds every index on the screen, also those beyond the
    // picture's colour count: it decodes to exactly the screen.
    expect_peers_read(gif, oriented(p, t.orientation));
}

constexpr auto L256 = Layout::Linear256;
constexpr auto P16 = Layout::Planar16;
constexpr auto K16 = Layout::Packed16;

// The interlaced heights 3, 4 and 9 sit at the edges of the row passes: with 3 or 4 rows the pass
// that starts at row 4 is empty, and with 9 the first pass gets a second row, row 8. Widths such
// as 203 and 201 are not multiples of eight, so rows end inside a group of eight pixels. The
// packed layout appears only unturned and upside down, because the writer refuses its other
// orientations.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifRoundTrip,
    ::testing::Values(
        RoundTrip{"c256_normal", L256, 256, GIF_NORMAL, 0, 200, 120, 17, 9},
        RoundTrip{"c256_ccw", L256, 256, GIF_COUNTER_CLOCKWISE, 0, 200, 120, 17, 9},
        RoundTrip{"c256_cw", L256, 256, GIF_CLOCKWISE, 0, 200, 120, 17, 9},
        RoundTrip{"c256_upside_down", L256, 256, GIF_UPSIDE_DOWN, 0, 200, 120, 17, 9},
        RoundTrip{"c256_mirror", L256, 256, GIF_MIRROR, 0, 200, 120, 17, 9},
        RoundTrip{"c256_interlaced", L256, 256, GIF_NORMAL, 1, 200, 121, 0, 0},
        RoundTrip{"c256_interlaced_3_rows", L256, 256, GIF_NORMAL, 1, 37, 3, 5, 5},
        RoundTrip{"c256_interlaced_4_rows", L256, 256, GIF_NORMAL, 1, 37, 4, 5, 5},
        RoundTrip{"c256_interlaced_9_rows", L256, 256, GIF_NORMAL, 1, 37, 9, 5, 5},
        RoundTrip{"c256_full_screen_crosses_banks", L256, 256, GIF_CLOCKWISE, 0, 640, 480, 0, 0},
        RoundTrip{"c16_planar_normal", P16, 16, GIF_NORMAL, 0, 203, 100, 16, 3},
        RoundTrip{"c16_planar_ccw", P16, 16, GIF_COUNTER_CLOCKWISE, 0, 203, 100, 16, 3},
        RoundTrip{"c16_planar_cw", P16, 16, GIF_CLOCKWISE, 0, 203, 100, 16, 3},
        RoundTrip{"c16_planar_upside_down", P16, 16, GIF_UPSIDE_DOWN, 0, 203, 100, 16, 3},
        RoundTrip{"c16_planar_mirror", P16, 16, GIF_MIRROR, 0, 203, 100, 16, 3},
        RoundTrip{"c16_planar_interlaced", P16, 16, GIF_NORMAL, 1, 203, 100, 16, 3},
        RoundTrip{"c16_packed_normal", K16, 16, GIF_NORMAL, 0, 201, 90, 8, 4},
        RoundTrip{"c16_packed_upside_down", K16, 16, GIF_UPSIDE_DOWN, 1, 201, 90, 8, 4},
        RoundTrip{"c2_planar", P16, 2, GIF_NORMAL, 0, 150, 60, 0, 0},
        RoundTrip{"c2_planar_cw", P16, 2, GIF_CLOCKWISE, 0, 150, 60, 0, 0},
        RoundTrip{"c2_on_256_screen", L256, 2, GIF_MIRROR, 1, 99, 45, 3, 3},
        RoundTrip{"c5_three_bits", P16, 5, GIF_NORMAL, 0, 64, 40, 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A full screen of noise fills the code table many times: clear codes in
// 12 bits, then codes restart at 9 bits.
TEST_F(GifWriterTest, PictureThatFillsTheCodeTableReadsBack) {
    screen(Layout::Linear256);
    palette(256);
    // The fixed seed makes the same noise on each run. Neighbouring pixels seldom repeat, so
    // strings stay short and nearly every code adds a table entry, which is what forces the
    // repeated clears.
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(640 * 480);
    for (auto& v : noise) v = static_cast<uint8_t>(rng());
    const Picture p = draw(640, 480, 0, 0, [&](int x, int y) { return noise[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; });
    const auto gif = save(0, GIF_NORMAL);
    ASSERT_GT(read_bytes(gif).size(), 640u * 480u);  // noise does not compress
    expect_peers_read(gif, oriented(p, GIF_NORMAL));
}

// The screen and the header bytes expected for it. The low three bits of screen_flags give the
// table size: 0x93 ends in 3, so 2^(3+1) = 16 entries of 3 bytes make 48. Image_flags repeats
// those bits and adds 0x40 when interlaced. Code_size is the bit depth, but 2 for a one-bit
// picture, the least GIF permits.
struct HeaderCase {
    Layout layout;
    uint16_t colors;
    uint8_t highest;  // the largest index on the screen
    int16_t interlaced;
    uint8_t screen_flags;
    size_t table_bytes;
    uint8_t image_flags;
    uint8_t code_size;
};

// Depth must cover both the colour count and the largest index drawn. Five colours with indices up
// to 4 need three bits and a 24-byte table; the same count with indices up to 9 needs four bits
// and 48 bytes.
TEST_F(GifWriterTest, HeaderFieldsFollowTheColourCount) {
    const HeaderCase cases[] = {
        {L256, 256, 255, 0, 0x97, 768, 0x07, 8}, {L256, 256, 255, 1, 0x97, 768, 0x47, 8},
        {P16, 16, 15, 0, 0x93, 48, 0x03, 4},     {P16, 2, 1, 0, 0x90, 6, 0x00, 2},
        {L256, 236, 235, 0, 0x97, 768, 0x07, 8}, {P16, 5, 4, 0, 0x92, 24, 0x02, 3},
        {L256, 1, 0, 0, 0x90, 6, 0x00, 2},       {L256, 0, 255, 0, 0x97, 768, 0x07, 8},
        {P16, 0, 15, 0, 0x93, 48, 0x03, 4},
        // Indices beyond the colour count (an overlay's) deepen the file.
        {L256, 16, 255, 0, 0x97, 768, 0x07, 8},  {P16, 2, 15, 0, 0x93, 48, 0x03, 4},
        {L256, 5, 9, 0, 0x93, 48, 0x03, 4},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours up to index " << int(c.highest) << ", interlaced "
                                        << c.interlaced);
        screen(c.layout);
        palette(c.colors);
        // The remainder keeps each index at or below highest, so the depth seen by the writer is
        // set by the case and not by the pattern.
        draw(21, 13, 0, 0, [&](int x, int y) { return static_cast<uint8_t>(pattern(x, y) % (c.highest + 1)); });
        const auto bytes = read_bytes(save(c.interlaced, GIF_NORMAL));
        // 13 bytes of signature and screen descriptor precede the table; 10 bytes of image
        // descriptor and the code size byte follow it. This must be an ASSERT, since the fixed
        // offsets below would otherwise read past the end of a short file.
        ASSERT_GT(bytes.size(), 13 + c.table_bytes + 11);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        EXPECT_EQ(bytes[6] | bytes[7] << 8, 21);
        EXPECT_EQ(bytes[8] | bytes[9] << 8, 13);
        EXPECT_EQ(bytes[10], c.screen_flags);
        EXPECT_EQ(bytes[11], 0);
        EXPECT_EQ(bytes[12], 0);
        // The table is rounded up to a power of two, so entries past the colour count are compared
        // as well: with 5 colours, entries 5 to 7.
        for (size_t i = 0; i < c.table_bytes / 3; ++i) {
            const Rgb& want = palette_state.current_palette[i];
            EXPECT_EQ(bytes[13 + 3 * i], want.red);
            EXPECT_EQ(bytes[13 + 3 * i + 2], want.blue);
        }
        // The image descriptor directly follows the table: with 768 table bytes its comma is at
        // 781. The next eight bytes are left, top, width and height, low byte first.
        const size_t d = 13 + c.table_bytes;
        EXPECT_EQ(bytes[d], ',');
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(d) + 1, bytes.begin() + static_cast<long>(d) + 9),
                  (std::vector<uint8_t>{0, 0, 0, 0, 21, 0, 13, 0}));
        EXPECT_EQ(bytes[d + 9], c.image_flags);
        EXPECT_EQ(bytes[d + 10], c.code_size);
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2, bytes.end()), (std::vector<uint8_t>{0, ';'}));
        // Every case saves under the same name, so the file is removed to make sure the next case
        // reads its own output.
        std::filesystem::remove(host_file("PIC.GIF"));
    }
}

TEST_F(GifWriterTest, EgaRegisterColoursGoIntoTheColourTable) {
    screen(Layout::Planar16);
    palette(16);
    palette_state.register_palette = 1;
    // The registers get 63, 59 and so on down to 3, sixteen different values, so an entry written
    // in the wrong order is noticed. The expected colours come from ega_palette_to_rgb, so this
    // checks that the writer uses that conversion, not the conversion itself.
    for (uint8_t i = 0; i < 16; ++i) palette_state.ega_registers[i] = static_cast<uint8_t>(63 - i * 4);
    draw(16, 2, 0, 0, [](int x, int) { return static_cast<uint8_t>(x); });
    const auto bytes = read_bytes(save(0, GIF_NORMAL));
    std::array<Rgb, 16> want{};
    ega_palette_to_rgb(want);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[13 + 3 * i], want[i].red) << i;
        EXPECT_EQ(bytes[13 + 3 * i + 1], want[i].green) << i;
        EXPECT_EQ(bytes[13 + 3 * i + 2], want[i].blue) << i;
    }
}

// Rotating clockwise, showing the result and rotating that counter-clockwise
// gives the first picture back.
TEST_F(GifWriterTest, ClockwiseThenCounterClockwiseGivesTheOriginal) {
    screen(Layout::Linear256);
    palette(256);
    const Picture first = draw(90, 50, 4, 6, pattern);
    const auto cw = save(0, GIF_CLOCKWISE, "CW");
    const PeerDecoder* peer = nullptr;
    for (const PeerDecoder& d : peer_decoders()) {
        if (have_tool(d.tool)) peer = &d;
    }
    if (peer == nullptr) GTEST_SKIP() << "no peer GIF decoder installed";
    const auto turned = peer_decode(*peer, cw);
    ASSERT_TRUE(turned.has_value());
    // Decoders return colours but draw needs indices, so each colour is packed as 0xRRGGBB and
    // mapped back. If two entries share a colour the later index wins, which the final comparison
    // by colour accepts.
    std::map<uint32_t, uint8_t> index_of;
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = palette_state.current_palette[static_cast<size_t>(i)];
        index_of[uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue] = static_cast<uint8_t>(i);
    }
    // The first picture reaches column 93, while the turned one is only 50 wide; without clearing,
    // parts of the first would remain beside it.
    clear_display(640, 480, kWindowSegment);
    draw(static_cast<uint16_t>(turned->width), static_cast<uint16_t>(turned->height), 0, 0, [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(turned->width) + static_cast<size_t>(x)) * 3;
        // at() throws on a colour outside the palette, so a wrongly decoded pixel fails the test
        // instead of being drawn as index 0.
        return index_of.at(uint32_t{turned->rgb[i]} << 16 | uint32_t{turned->rgb[i + 1]} << 8 | turned->rgb[i + 2]);
    });
    const auto back = save(0, GIF_COUNTER_CLOCKWISE, "CCW");
    expect_peers_read(back, oriented(first, GIF_NORMAL));
}

TEST_F(GifWriterTest, HiColourScreenIsRefusedWithoutMakingAFile) {
    screen(Layout::Linear256);
    palette(256);
    draw(40, 20, 0, 0, pattern);
    // Changed only after drawing, so the picture is set up in the one-byte mode and just the
    // writer meets the two-byte one.
    screen_mode.bytes_per_pixel = 2;
    const int bells = pc::bell_count();
    std::array<char, kOutputNameSize> name{"C:\\PIC"};
    keys("\r");
    EXPECT_EQ(run([&] { write_gif(name, 0, GIF_NORMAL); }), 0);
    // An empty queue shows that the refusal waited for exactly the one Enter; together with a
    // single bell and no file, it shows the writer stopped before creating output.
    EXPECT_TRUE(host_.keys.empty());
    EXPECT_EQ(pc::bell_count(), bells + 1);
    EXPECT_TRUE(files().empty());
}

TEST_F(GifWriterTest, PackedLayoutRefusesTurnsAndMirrorWithoutMakingAFile) {
    for (int16_t orientation : {GIF_COUNTER_CLOCKWISE, GIF_CLOCKWISE, GIF_MIRROR}) {
        screen(Layout::Packed16);
        palette(16);
        draw(40, 20, 0, 0, pattern);
        // Read anew for each orientation, because the bell count keeps growing through the loop
        // and only the increase by one matters.
        const int bells = pc::bell_count();
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        keys("\r");  // "Press Enter to continue"
        EXPECT_EQ(run([&] { write_gif(name, 0, orientation); }), 0);
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_EQ(pc::bell_count(), bells + 1);
        EXPECT_TRUE(files().empty());
        restore_all_areas();
    }
}

}  // namespace
}  // namespace kavo::test
