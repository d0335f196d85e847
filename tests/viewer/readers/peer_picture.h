// Pictures for the reader tests of PCX and Targa: made at test time by a
// peer tool (netpbm, ImageMagick) from a picture written as PPM, read back
// by a peer decoder, and compared with what the kit's screen shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/video/adapter.h"
#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/peer_pictures.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/common/viewer_machine.h"
#include "tests/viewer/readers/true_color_fixture.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo::test {

// A picture as 0xRRGGBB pixels, row by row from the top.
struct PeerPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

inline PeerPicture make_picture(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
    PeerPicture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) p.rgb.push_back(pixel(x, y));
    }
    return p;
}

inline std::string ppm_text(const PeerPicture& p) {
    std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    for (const uint32_t c : p.rgb) {
        out += static_cast<char>(c >> 16);
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c);
    }
    return out;
}

// Colour i of up to 125 colours, every component one of 0, 56, 112, 168
// and 224, so that neighbours differ by far more than the screen's
// precision and the quantizer keeps each exactly.
inline uint32_t spread_color(int i) {
    const auto level = [](int v) { return static_cast<uint32_t>(v % 5 * 56); };
    return level(i) << 16 | level(i / 5) << 8 | level(i / 25);
}

// Colour i of 16, every component one of the four levels a 16-colour
// screen shows (0, 85, 170, 255).
inline uint32_t ega_color(int i) {
    const auto level = [](int v) { return static_cast<uint32_t>(v % 4 * 85); };
    return level(i) << 16 | level(i / 4) << 8 | level(i + i / 4);
}

// A binary PPM (P6) of any maxval, scaled to 8 bits; empty when unreadable.
inline PeerPicture parse_ppm(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    PeerPicture p;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    if (magic != "P6" || maxval <= 0 || maxval > 255) return {};
    in.get();
    const auto start = static_cast<std::size_t>(in.tellg());
    if (start + 3u * p.width * p.height > bytes.size()) return {};
    for (std::size_t i = 0; i < std::size_t{3} * p.width * p.height; i += 3) {
        const auto scale = [&](std::size_t at) { return uint32_t{bytes[start + at]} * 255u / maxval; };
        p.rgb.push_back(scale(i) << 16 | scale(i + 1) << 8 | scale(i + 2));
    }
    return p;
}

// A directory where peer tools run.
class PeerDir {
public:
    PeerDir() { made_ = drive_.make("kavo-peer"); }
    bool ready() const { return made_; }
    std::filesystem::path path(const std::string& name) const { return drive_.root() / name; }
    void write(const std::string& name, const std::string& bytes) const { drive_.write(name, bytes); }
    std::vector<uint8_t> read(const std::string& name) const { return read_bytes(path(name)); }
    // Runs a shell command in the directory; true when it succeeded.
    bool run(const std::string& command) const {
        const std::string line = "cd '" + drive_.root().string() + "' && ( " + command + " ) >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }
    // What `decoder` (a netpbm ...toppm program) reads from `file`.
    PeerPicture decode(const std::string& decoder, const std::string& file) const {
        if (!run(decoder + " " + file + " > peer.ppm")) return {};
        return parse_ppm(read("peer.ppm"));
    }

private:
    TempDrive drive_;
    bool made_ = false;
};

inline bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}

// The pixels in which two pictures of one size differ by more than
// `tolerance` in a component (all of them when the sizes differ).
inline std::size_t pixels_differing(const PeerPicture& a, const PeerPicture& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return a.rgb.size() + 1;
    std::size_t off = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) off += near(a.rgb[i], b.rgb[i], tolerance) ? 0 : 1;
    return off;
}

// The pixels of `expected` that the screen (scanned now) shows at (left,
// top) with a component further than `tolerance` from the expected one.
inline std::size_t pixels_off(const PeerPicture& expected, int left, int top, int tolerance) {
    const pc::Frame f = scanned_frame();
    std::size_t off = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (left + x >= f.width || top + y >= f.height) {
                ++off;
                continue;
            }
            if (!near(scanned_pixel(f, left + x, top + y), expected.at(x, y), tolerance)) ++off;
        }
    }
    return off;
}

constexpr int kDacTolerance = 4;  // a 6-bit DAC or an EGA register shows the colour

// The vesa board's mode block of the true-colour tests, with the 24-bit mode
// demanded: for a kit run's Options::before.
struct VesaModes : TrueColorTest {
    static void use() {
        configure_vesa_block();
        settings.vga_present = 1;
        scan_mode_lists();
        mode_selection.hicolor_available = 1;
        mode_selection.chipset_index = VESA;
        settings.hicolor_mode = KIND_24BIT;
    }
};

// One picture of a reader's table of cases: made by a peer tool from
// `source`, or built byte by byte with the picture it must show.
struct PictureCase {
    std::string name;
    PeerPicture source;        // written as in.ppm for `make`
    std::string make;          // makes the file (named by the test) from in.ppm; empty for a built file
    std::vector<uint8_t> built;
    PeerPicture expected;      // a built file's picture (peer-made: what the peer decoder reads)
    std::string description;   // the reader's description (not checked when empty)
    int tolerance = kDacTolerance;
    bool direct_mode = false;  // shown in the vesa board's 24-bit mode (mode 112h)
    int16_t color256 = 1;
};

inline void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Makes the case's file (`file`, read back by `decoder` when a peer made
// it), shows it through the kit and checks the status, the size, the
// description, the mode and every pixel on the screen.
inline void check_picture_case(const PictureCase& c, const std::string& extension, const std::string& file,
                               const std::string& decoder) {
    std::vector<uint8_t> bytes = c.built;
    PeerPicture expected = c.expected;
    if (!c.make.empty()) {
        PeerDir dir;
        ASSERT_TRUE(dir.ready());
        dir.write("in.ppm", ppm_text(c.source));
        ASSERT_TRUE(dir.run(c.make)) << c.make;
        bytes = dir.read(file);
        expected = dir.decode(decoder, file);
        ASSERT_EQ(pixels_differing(expected, c.source, kDacTolerance), 0u) << "the peers disagree";
    }
    kit::Options options;
    options.color256 = c.color256;
    if (c.direct_mode) {
        options.board = "vesa";
        options.before = [] { VesaModes::use(); };
    }
    const kit::Result shown = kit::show(extension, bytes, SHOW_ON_SCREEN, options);
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.header.width, expected.width);
    EXPECT_EQ(shown.header.height, expected.height);
    if (!c.description.empty()) {
        EXPECT_EQ(text_of(shown.header.description), c.description);
    }
    if (c.direct_mode) {
        EXPECT_EQ(pc::adapter.mode_number & 0x1FF, 0x112);
    }
    EXPECT_EQ(pixels_off(expected, shown.header.origin_x, shown.header.origin_y, c.tolerance), 0u);
}

}  // namespace kavo::test
