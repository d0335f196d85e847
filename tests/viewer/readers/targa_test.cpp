// The Targa reader through the reader kit: pictures made at test time by
// netpbm, shown on the kit's screen and compared with what tgatoppm reads
// from the same file (through the screen's precision), and files built byte
// by byte for the row and column orders and packets (tgatoppm ignores
// right-to-left order: there the case states the picture). Then the viewing
// loop's 'E' on a booted PC with a drive: the raw 16-bit copy it writes.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/peer_picture.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "tests/viewer/writers/writer_fixture.h"
#include "viewer/readers/targa.h"
#include "viewer/display/font.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/viewing/view_commands.h"

namespace kavo {
namespace {

using test::PeerPicture;

using test::kDacTolerance;
constexpr int kFiveBitTolerance = 8 + kDacTolerance;  // 5 bits a component, then the DAC

// ---- Files built byte by byte ----

std::vector<uint8_t> tga_header(uint16_t width, uint16_t height, uint8_t depth, uint8_t type, uint8_t descriptor,
                                uint8_t id_length = 0, uint16_t map_length = 0, uint8_t entry_bits = 0) {
    return {id_length,
            static_cast<uint8_t>(map_length != 0 ? 1 : 0),
            type,
            0,
            0,
            static_cast<uint8_t>(map_length),
            static_cast<uint8_t>(map_length >> 8),
            entry_bits,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8),
            depth,
            descriptor};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The picture's pixels in the file's order for a descriptor: bottom row
// first unless bit 5, right column first with bit 4; blue, green, red.
std::vector<uint8_t> bgr_pixels(const PeerPicture& p, uint8_t descriptor) {
    std::vector<uint8_t> out;
    for (int r = 0; r < p.height; ++r) {
        const int y = descriptor & 0x20 ? r : p.height - 1 - r;
        for (int c = 0; c < p.width; ++c) {
            const int x = descriptor & 0x10 ? p.width - 1 - c : c;
            const uint32_t v = p.at(x, y);
            out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
        }
    }
    return out;
}

PeerPicture pattern(int width, int height, int colors) {
    return test::make_picture(width, height, [colors](int x, int y) { return test::spread_color((x + 3 * y) % colors); });
}

PeerPicture greys(int width, int height) {
    return test::make_picture(width, height, [](int x, int y) {
        const auto v = static_cast<uint32_t>((x * 37 + y * 11) & 0xFC);
        return v * 0x010101u;
    });
}

// ---- The cases ----

std::vector<test::PictureCase> cases() {
    const PeerPicture small = pattern(5, 3, 15);
    std::vector<test::PictureCase> list{
        {"ColorMappedRle", pattern(13, 7, 60), "pamtotga -cmap in.ppm > pic.tga", {}, {},
         "compressed Targa 8 with a color map"},
        {"ColorMappedRawWithIdentification", pattern(13, 7, 60),
         "pamtotga -cmap -norle -name identification in.ppm > pic.tga", {}, {}, "uncompressed Targa 8 with a color map"},
        {"Grey", greys(17, 6), "ppmtopgm in.ppm > in.pgm && pamtotga -mono in.pgm > pic.tga", {}, {},
         "compressed Targa 8"},
        {"TwentyFourBitsRleQuantized", pattern(19, 5, 40), "pamtotga -rgb in.ppm > pic.tga", {}, {},
         "compressed Targa 24"},
        {"TwentyFourBitsRawInA16MMode", pattern(21, 6, 125), "pamtotga -rgb -norle in.ppm > pic.tga", {}, {},
         "uncompressed Targa 24", 0, true},
        {"SixteenBitsWithTheAttributeBit", {}, "",
         tga_header(3, 2, 16, 2, 0x21) + std::vector<uint8_t>{0x00, 0x80, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF,
                                                              0xFF, 0x10, 0x42},
         PeerPicture{3, 2, {0x000000, 0xF80000, 0x00F800, 0x0000F8, 0xF8F8F8, 0x808080}}, "uncompressed Targa 16",
         kFiveBitTolerance},
        {"ThirtyTwoBitsRle", {}, "",
         tga_header(2, 2, 32, 10, 0x28) + std::vector<uint8_t>{0x81, 0x40, 0x80, 0xC0, 0x77, 0x01, 0x10, 0x20, 0x30,
                                                               0x00, 0xE0, 0xD0, 0xC0, 0xFF},
         PeerPicture{2, 2, {0xC08040, 0xC08040, 0x302010, 0xC0D0E0}}, "compressed Targa 32", kDacTolerance, true},
        {"PacketRunsOnIntoTheNextRow", {}, "",
         tga_header(4, 3, 8, 11, 0x20) + std::vector<uint8_t>{0x89, 0x40, 0x01, 0x10, 0x20},
         PeerPicture{4, 3, {0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x404040, 0x404040,
                            0x404040, 0x404040, 0x101010, 0x202020}},
         "compressed Targa 8"},
    };
    // The four orders of one raw 24-bit picture.
    for (const uint8_t descriptor : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x20}, uint8_t{0x30}}) {
        list.push_back({"Descriptor" + std::to_string(descriptor / 16) + "0", {}, "",
                        tga_header(5, 3, 24, 2, descriptor) + bgr_pixels(small, descriptor), small,
                        "uncompressed Targa 24", 0, true});
    }
    return list;
}

class TgaPictures : public ::testing::TestWithParam<test::PictureCase> {};

TEST_P(TgaPictures, ShowAsThePictureOnTheScreen) { test::check_picture_case(GetParam(), "TGA", "pic.tga", "tgatoppm"); }

INSTANTIATE_TEST_SUITE_P(Cases, TgaPictures, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// The kit's rows of a bottom-first file come bottom row first, placed from
// the picture's last row up; a map of 2-byte entries is skipped and the
// pixels keep their indices.
TEST(TgaRows, BottomFirstRowsArePlacedUpwards) {
    const std::vector<uint8_t> file = tga_header(2, 3, 8, 1, 0x00, 0, 2, 16) + std::vector<uint8_t>(4, 0xAA) +
                                      std::vector<uint8_t>{1, 2, 3, 4, 5, 6};
    const kit::Result r = kit::decode("TGA", file);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.header.palette_source, kPaletteNone);
    EXPECT_EQ(r.rows[0].bytes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(r.rows[2].bytes, (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(r.rows[0].y, r.rows[2].y + 2);
}

// ---- 'E' ----

class TargaExpand : public test::ReaderTest {
protected:
    void SetUp() override {
        test::ReaderTest::SetUp();
        pc::set_host(&feeder_);
        settings.no_file_name = 1;
        set_text(settings.work_dir, "C:\\");
    }
    void TearDown() override {
        pc::set_host(nullptr);
        test::ReaderTest::TearDown();
    }
    void type(std::string_view text) {
        for (const char c : text) feeder_.keys.emplace_back(static_cast<uint8_t>(c), c == '\r' ? 0x1C : 0);
    }
    // Shows the file and runs the viewing loop on the keys typed.
    int16_t view(const std::string& name) {
        EXPECT_EQ(show_file(name.c_str(), SHOW_ON_SCREEN, 0), 0);
        return view_commands(name.c_str(), image_header.width);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    test::KeyFeeder feeder_;
};

// A type-10 24-bit file: 'E', the source's name refused, a new name; the
// copy is a type-2, 16-bit file of 18 + 2 x w x h bytes that tgatoppm reads
// as the picture (5 bits a component), in the source's row order.
TEST_F(TargaExpand, WritesARaw16BitCopyUnderANewName) {
    const PeerPicture picture = pattern(9, 4, 30);
    for (const uint8_t descriptor : {uint8_t{0x00}, uint8_t{0x30}}) {
        SCOPED_TRACE(descriptor);
        std::vector<uint8_t> pixels = bgr_pixels(picture, descriptor), rle;
        for (std::size_t i = 0; i < pixels.size(); i += 3) {  // one literal packet a pixel, one repeat of 2 ahead
            rle.push_back(0);
            rle.insert(rle.end(), pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i) + 3);
        }
        std::filesystem::remove(path("OUT.TGA"));
        write("PIC.TGA", tga_header(9, 4, 24, 10, descriptor) + rle);
        type("EY");
        type("PIC\r");         // the source itself: must be different
        type("OUT\r");
        type("\x1b");
        EXPECT_EQ(view("PIC.TGA"), 27);
        ASSERT_TRUE(exists("OUT.TGA"));
        const std::vector<uint8_t> out = test::read_host_file(path("OUT.TGA"));
        ASSERT_EQ(out.size(), 18u + 2u * 9 * 4);
        EXPECT_EQ(out[2], 2);
        EXPECT_EQ(out[16], 16);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[17], descriptor & 0x20);
        test::PeerDir dir;
        dir.write("out.tga", std::string(out.begin(), out.end()));
        const PeerPicture read = dir.decode("tgatoppm", "out.tga");
        EXPECT_EQ(test::pixels_differing(read, picture, 8), 0u);
        // The source is untouched and the mark is cleared: a second 'E' does nothing.
        EXPECT_EQ(test::read_host_file(path("PIC.TGA")).size(), 18 + rle.size());
        EXPECT_EQ(targa_file.compressed, 0);
    }
}

// An uncompressed file: 'E' opens no dialog (the Escape after it ends the loop).
TEST_F(TargaExpand, DoesNothingOnAnUncompressedFile) {
    write("RAW.TGA", tga_header(5, 3, 24, 2, 0) + bgr_pixels(pattern(5, 3, 15), 0));
    type("E\x1b");
    EXPECT_EQ(view("RAW.TGA"), 27);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root()), {}), 2);  // RAW.TGA and data/
}

// A colour-mapped file goes out through the palette on the screen; an
// existing file of the name typed is never replaced.
TEST_F(TargaExpand, ColourMappedThroughThePaletteAndNoFileReplaced) {
    std::vector<uint8_t> file = tga_header(4, 2, 8, 9, 0x20, 0, 4, 24);
    file = file + std::vector<uint8_t>{0, 0, 0xF8, 0, 0xF8, 0, 0xF8, 0, 0, 0xF8, 0xF8, 0xF8};  // red, green, blue, white
    file = file + std::vector<uint8_t>{0x83, 1, 0x03, 0, 1, 2, 3};
    write("MAP.TGA", file);
    write("KEEP.TGA", {'k', 'e', 'e', 'p'});
    type("EY");
    type("MAP\r");
    type("KEEP\r");
    type("NEW\r");
    type("\x1b");
    EXPECT_EQ(view("MAP.TGA"), 27);
    EXPECT_EQ(test::read_host_file(path("KEEP.TGA")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    const std::vector<uint8_t> out = test::read_host_file(path("NEW.TGA"));
    ASSERT_EQ(out.size(), 18u + 16);
    const auto word = [&](std::size_t i) { return static_cast<uint16_t>(out[18 + 2 * i] | out[19 + 2 * i] << 8); };
    const std::vector<uint16_t> expected{0x03E0, 0x03E0, 0x03E0, 0x03E0, 0x7C00, 0x03E0, 0x001F, 0x7FFF};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(word(i), expected[i]) << i;
}

// Passes the keys on and keeps the message rows (text rows 0 and 1) as the
// screen shows them when the last key is asked for.
class MessageAtLastKey final : public pc::Host {
public:
    explicit MessageAtLastKey(test::KeyFeeder& keys) : keys_(keys) {}
    void idle(pc::Idle why) override {
        if (why == pc::Idle::Key && keys_.keys.size() == 1) rows = message_rows();
        keys_.idle(why);
    }
    uint64_t now_ms() override { return keys_.now_ms(); }

    static std::vector<uint32_t> message_rows() {
        const pc::Frame frame = test::scanned_frame();
        const std::size_t pixels = std::size_t{2} * current_font.char_height * static_cast<std::size_t>(frame.width);
        return {frame.rgb.begin(), frame.rgb.begin() + static_cast<std::ptrdiff_t>(std::min(pixels, frame.rgb.size()))};
    }
    std::vector<uint32_t> rows;

private:
    test::KeyFeeder& keys_;
};

// The ways an expansion fails: the copy cannot be made, the disk fills up
// while it is written, the source ends early (cut after it was shown). Each
// says so over the picture and waits for Enter; afterwards the folder holds
// exactly what it held before, every file unchanged: no copy, no temporary.
TEST_F(TargaExpand, FailuresSaySoAndLeaveTheFolderAsItWas) {
    struct Case {
        const char* what;
        const char* typed;  // the copy's name
        rlim_t size_limit;  // 0: none
        std::size_t cut;    // the source's length for 'E', 0: whole
        const char* message;
    };
    const Case cases[] = {
        {"create refused", "NONE\\OUT", 0, 0, "Can't open C:\\NONE\\OUT.TGA"},
        {"disk full after two rows", "OUT", 18 + 2 * 18 + 4, 0, "File error, disk probably full"},
        {"source cut in the third row", "OUT", 0, 18 + 2 * 36 + 10, "File error in PIC.TGA"},
    };
    const PeerPicture picture = pattern(9, 4, 30);
    std::vector<uint8_t> rle;
    for (const uint8_t b : bgr_pixels(picture, 0x20)) {  // one literal packet a pixel
        if (rle.size() % 4 == 0) rle.push_back(0);
        rle.push_back(b);
    }
    const std::vector<uint8_t> source = tga_header(9, 4, 24, 10, 0x20) + rle;
    const auto folder = [&] {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root())) {
            if (e.is_regular_file()) files[e.path().lexically_relative(root()).string()] = test::read_host_file(e.path());
        }
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("PIC.TGA", source);
        write("OUT.BAK", {'k', 'e', 'e', 'p'});
        ASSERT_EQ(show_file("PIC.TGA", SHOW_ON_SCREEN, 0), 0);
        if (c.cut != 0) std::filesystem::resize_file(path("PIC.TGA"), c.cut);
        const auto before = folder();
        type("EY");
        type(c.typed);
        type("\r");
        type("\r");     // "Press Enter to continue"
        type("\x1b");   // leaves the viewing loop
        MessageAtLastKey host(feeder_);
        pc::set_host(&host);
        int16_t result = 0;
        {
            std::optional<test::FileSizeLimit> limit;
            if (c.size_limit != 0) limit.emplace(c.size_limit);
            result = view_commands("PIC.TGA", image_header.width);
        }
        pc::set_host(&feeder_);
        EXPECT_EQ(result, 27);
        EXPECT_TRUE(feeder_.keys.empty());
        EXPECT_EQ(folder(), before);
        // The message as two lines drawn alone on a clear screen look.
        clear_display(screen_mode.screen_width, screen_mode.screen_height, kWindowSegment);
        draw_text(0, 0, pointer.fill_color, c.message);
        draw_text(1, 0, pointer.fill_color, "Press Enter to continue");
        EXPECT_EQ(host.rows, MessageAtLastKey::message_rows());
    }
}

}  // namespace
}  // namespace kavo
