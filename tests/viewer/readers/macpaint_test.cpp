// The MacPaint reader: files made by netpbm's pbmtomacp and by the test
// (runs that go on into the next row), with and without a MacBinary header,
// decoded through the reader kit and compared with the decodes of
// macptopbm, xloadimage and (pbmtomacp's behind MacBinary) ImageMagick; the screen
// shows black as colour 0.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/reader_fixture.h"

namespace kavo {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kWidth = 576, kHeight = 720;

// The pixels of a raw PBM (P4) file as the reader's indices: black 0, white 1.
Bytes pbm_indices(const Bytes& f) {
    size_t at = 2;
    std::vector<unsigned> numbers;
    while (numbers.size() < 2 && at < f.size()) {
        if (f[at] == '#') {
            while (at < f.size() && f[at] != '\n') ++at;
        } else if (std::isdigit(f[at])) {
            unsigned v = 0;
            while (at < f.size() && std::isdigit(f[at])) v = v * 10 + (f[at++] - '0');
            numbers.push_back(v);
            continue;
        }
        ++at;
    }
    if (f.size() < 2 || f[0] != 'P' || f[1] != '4' || numbers.size() < 2) return {};
    const unsigned w = numbers[0], h = numbers[1], row = (w + 7) / 8;
    ++at;  // the one white space after the height
    if (f.size() < at + size_t{row} * h) return {};
    Bytes out;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) out.push_back((f[at + y * row + x / 8] >> (7 - x % 8) & 1) ? 0 : 1);
    }
    return out;
}

// A raw PBM of the full MacPaint size: stripes, a diagonal band and dots.
Bytes test_pbm() {
    std::string head = "P4\n576 720\n";
    Bytes f(head.begin(), head.end());
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth / 8; ++x) {
            uint8_t b = (x + y / 6) % 11 == 0 ? 0xFF : 0;
            if (y % 7 == 0) b ^= static_cast<uint8_t>(0x11 << (y % 4));
            if (y > 600 && x > 60) b = static_cast<uint8_t>(x * 7 + y);
            f.push_back(b);
        }
    }
    return f;
}

// The runs of all rows as one stream (repeats go on into the next row).
Bytes packbits_across_rows(const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size();) {
        size_t j = i;
        while (j < data.size() && j - i < 128 && data[j] == data[i]) ++j;
        if (j - i >= 2) {
            out.insert(out.end(), {static_cast<uint8_t>(257 - (j - i)), data[i]});
        } else {
            out.insert(out.end(), {0, data[i]});
        }
        i = j;
    }
    return out;
}

Bytes macbinary(size_t data_length) {
    Bytes h(128, 0);
    const std::string name = "picture";
    h[1] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 2);
    std::copy_n("PNTGMPNT", 8, h.begin() + 65);
    for (int i = 0; i < 4; ++i) h[83 + i] = static_cast<uint8_t>(data_length >> (24 - 8 * i));
    return h;
}

enum class Maker { Pbmtomacp, Test };

struct MacCase {
    const char* name;
    Maker maker;
    bool macbinary;
};

class MacPaintPeers : public test::ReaderTest, public ::testing::WithParamInterface<MacCase> {};

TEST_P(MacPaintPeers, PixelsMatchEveryPeer) {
    const MacCase& c = GetParam();
    for (const char* tool : {"pbmtomacp", "macptopbm", "xloadimage", "xvfb-run", "convert-im6.q16"}) {
        if (!test::have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const Bytes pbm = test_pbm();
    Bytes mac;
    if (c.maker == Maker::Pbmtomacp) {
        write("in.pbm", pbm);
        ASSERT_TRUE(run("pbmtomacp in.pbm > made.mac"));
        mac = test::read_host_file(path("made.mac"));
    } else {
        mac.assign(512, 0);
        const Bytes bits(pbm.end() - kWidth / 8 * kHeight, pbm.end());
        const Bytes runs = packbits_across_rows(bits);
        mac.insert(mac.end(), runs.begin(), runs.end());
    }
    ASSERT_GT(mac.size(), 512u);
    if (c.macbinary) {
        const Bytes h = macbinary(mac.size());
        mac.insert(mac.begin(), h.begin(), h.end());
    }
    write("PEER.MAC", mac);

    const Bytes expected = pbm_indices(pbm);
    ASSERT_EQ(expected.size(), size_t{kWidth} * kHeight);
    ASSERT_TRUE(run("macptopbm PEER.MAC > macptopbm.pbm"));
    EXPECT_EQ(pbm_indices(test::read_host_file(path("macptopbm.pbm"))), expected) << "macptopbm";
    if (c.macbinary && c.maker == Maker::Pbmtomacp) {
        // ImageMagick always skips 640 bytes, and ends a run at the row's end.
        ASSERT_TRUE(run("convert-im6.q16 PEER.MAC pbm:magick.pbm"));
        EXPECT_EQ(pbm_indices(test::read_host_file(path("magick.pbm"))), expected) << "ImageMagick";
    } else if (!c.macbinary) {
        ASSERT_TRUE(run("xvfb-run -a xloadimage PEER.MAC -dump pbm xload.pbm"));
        EXPECT_EQ(pbm_indices(test::read_host_file(path("xload.pbm"))), expected) << "xloadimage";
    }

    const kit::Result r = kit::decode("MAC", mac);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.width, kWidth);
    EXPECT_EQ(r.header.height, kHeight);
    EXPECT_EQ(r.header.color_count, 2);
    EXPECT_EQ(r.header.mac_header, c.macbinary ? 1 : 0);
    EXPECT_EQ(std::string(r.header.description.data()), "MacIntosh B&W file");
    EXPECT_EQ(r.rows.size(), kHeight);
    EXPECT_TRUE(r.picture(kWidth, kHeight) == expected);
}

INSTANTIATE_TEST_SUITE_P(Peers, MacPaintPeers,
                         ::testing::Values(MacCase{"pbmtomacp", Maker::Pbmtomacp, false},
                                           MacCase{"pbmtomacp_macbinary", Maker::Pbmtomacp, true},
                                           MacCase{"runs_across_rows", Maker::Test, false},
                                           MacCase{"runs_across_rows_macbinary", Maker::Test, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class MacPaintScreen : public test::ReaderTest {};

TEST_F(MacPaintScreen, BlackIsColourZeroOfTheDefaultPalette) {
    Bytes mac(512, 0);
    // Row 0: 8 black pixels, then white; every other row white.
    Bytes rows(size_t{72} * kHeight, 0);
    rows[0] = 0xFF;
    const Bytes runs = packbits_across_rows(rows);
    mac.insert(mac.end(), runs.begin(), runs.end());
    write("BW.MAC", mac);
    settings.no_file_name = 1;
    ASSERT_EQ(show_file("BW.MAC", 0, 0), 0);
    const auto shown = screen(image_header.origin_x, image_header.origin_y, 16, 2);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], i < 8 ? 0x000000u : 0xFFFFFFu) << i;
    }
}

// A file whose byte 1 is 0 has no MacBinary header: its runs start at 512.
TEST(MacPaintHeader, ByteOneZeroIsNoMacBinaryHeader) {
    Bytes mac = macbinary(0);
    mac[1] = 0;
    mac.resize(512, 0);
    for (int i = 0; i < 405; ++i) mac.insert(mac.end(), {0x81, 0x00});  // 720 x 72 black-free bytes
    const kit::Result r = kit::decode("MAC", mac);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.header.mac_header, 0);
    EXPECT_EQ(r.rows.size(), kHeight);
}

}  // namespace
}  // namespace kavo
