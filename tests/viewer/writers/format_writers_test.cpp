// The BMP, PCX, Targa, CUT, TIFF and IFF writers on the virtual screen: every
// file is read back by two decoders (and CUT and IFF files also by kavo's own
// readers) and must equal the screen, from 256-colour,
// 16-colour (EGA palette registers) and hi-colour screens; the header
// fields; and what a failed or refused save leaves on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <utility>

#include "pc/services/console.h"
#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/writers/writer_fixture.h"
#include "viewer/display/palette.h"
#include "viewer/writers/bmp_writer.h"
#include "viewer/writers/colorix_writer.h"
#include "viewer/writers/cut_writer.h"
#include "viewer/writers/iff_writer.h"
#include "viewer/writers/pcx_writer.h"
#include "viewer/writers/pictor_writer.h"
#include "viewer/writers/targa_writer.h"
#include "viewer/writers/tiff_writer.h"

namespace kavo::test {
namespace {

// C16Dac: the planar 16-colour screen with its colours from the DAC
// palette rather than the EGA palette registers. C16Svga: the planar 800 x
// 600 mode on EGA registers; C16LowNibble: the S3 board's packed 1024 x 768
// mode, which keeps the left pixel of a byte in the low nibble.
enum class Screen { C256, C16Ega, C16Dac, C16Packed, Hi15, Hi24, C16Svga, C16LowNibble };

// Ties a writer to the way its files are checked. A format with empty peers and own_reader false
// gets no check from the round-trip test, so its files need a decoder written in the tests, as
// Pictor and ColoRIX have. The instances are function statics handed out by reference, which lets
// the case tables store a plain function pointer.
struct Format {
    const char* name;
    // Has to equal the extension the writer gives the file: save() builds the path it returns from
    // it, and the reader kit is told the format by it.
    const char* ext;
    // Receives the name buffer holding a path without extension, such as C:\PIC. The result is a
    // status that save() drops; the test for missing memory compares it.
    std::function<int16_t(std::span<char>)> write;
    // Commands that turn the file '%1' into a PPM picture '%2'. With an empty list
    // expect_peers_read compares nothing and does not skip, because it then asks for zero readers.
    std::vector<PeerDecoder> peers = {};
    // The width the file holds for a picture of width w on the screen.
    std::function<int(int w)> file_width = [](int w) { return w; };
    // kavo reads the file back itself, with the files of these extensions
    // that the save puts beside it.
    bool own_reader = false;
    // Extensions of companion files that must exist next to the saved one, under the same stem,
    // when own_reader is set: expect_own_reader_reads reads them and passes them on.
    std::vector<std::string> beside = {};
};

// A 16-colour BMP is cut down to a multiple of 8 pixels, so 203 columns give a file of 200 and 101
// give 96. The width function looks at settings.color256 when it is called, so it must run while
// the screen of the case is still set up.
const Format& bmp_format() {
    static const Format f{"BMP", "BMP", write_bmp,
                          {{"bmptopnm", "bmptopnm '%1' > '%2' 2>/dev/null"},
                           {"convert-im6.q16", "convert-im6.q16 '%1' -depth 8 ppm:'%2' 2>/dev/null"}},
                          [](int w) { return settings.color256 ? w : std::max(w & ~7, 8); }};
    return f;
}

// The width in the file is the picture's own, even for odd widths: padding goes into the bytes per
// plane row, not into the width. 101 pixels of 8 bits stay 101 wide with rows of 102 bytes.
const Format& pcx_format() {
    static const Format f{"PCX", "PCX", write_pcx,
                          {{"pcxtoppm", "pcxtoppm '%1' > '%2' 2>/dev/null"},
                           {"convert-im6.q16", "convert-im6.q16 '%1' -depth 8 ppm:'%2' 2>/dev/null"}}};
    return f;
}

// tgatoppm writes to standard output and pamdepth brings its samples to a maximum of 255, so both
// peers deliver components on the scale that expect_peers_read compares.
const Format& targa_format() {
    // ImageMagick leaves a bottom-left file upside down unless told.
    static const Format f{"Targa", "TGA", write_targa,
                          {{"tgatoppm", "tgatoppm '%1' 2>/dev/null | pamdepth 255 > '%2' 2>/dev/null"},
                           {"convert-im6.q16", "convert-im6.q16 '%1' -auto-orient -depth 8 ppm:'%2' 2>/dev/null"}}};
    return f;
}

// With a single peer the round trip needs just one decoder to count as done. The colours live in
// the PAL file that the same save writes, so both the peer and kavo's reader depend on that file
// being there.
const Format& cut_format() {
    // ImageMagick reads the palette file beside the CUT file.
    static const Format f{.name = "CUT",
                          .ext = "CUT",
                          .write = write_cut,
                          .peers = {{"convert-im6.q16", "convert-im6.q16 '%1' -depth 8 ppm:'%2' 2>/dev/null"}},
                          .own_reader = true,
                          .beside = {"PAL"}};
    return f;
}

// Widths grow instead of shrinking here: a packed 16-colour picture is rounded up to an even width
// (101 to 102) and a planar one to a multiple of 8 (100 to 104). The first peer goes through an
// intermediate file, '%2.tif', where -n leaves out the alpha channel before tifftopnm converts it.
const Format& tiff_format() {
    // libtiff's own RGBA reader, and Pillow; ImageMagick reads colour maps
    // divided by 65535 (a step darker), so it is left out.
    static const Format f{"TIFF", "TIF", write_tiff,
                          {{"tiff2rgba", "tiff2rgba -n '%1' '%2.tif' && tifftopnm '%2.tif' > '%2' 2>/dev/null"},
                           {"python3",
                            "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                            "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')\" '%1' '%2' 2>/dev/null"}},
                          [](int w) { return settings.color256 ? w : surface.packed16 ? (w + 1) & ~1 : (w + 7) & ~7; }};
    return f;
}

// ilbmtoppm reads a plain PBM row of odd length without the pad byte the
// writer gives it, so its plain PBM round trip has an even width.
const Format& iff_format() {
    // file_width stays the identity although a 16-colour save is rounded up to a multiple of 8
    // (100 is written as 104). The 16-colour round trips therefore use widths that are already
    // whole, 200 and 104.
    static const Format f{.name = "IFF",
                          .ext = "LBM",
                          .write = write_iff,
                          .peers = {{"ilbmtoppm", "ilbmtoppm '%1' > '%2' 2>/dev/null"}},
                          .own_reader = true};
    return f;
}

// No peer reads Pictor or ColoRIX files: the tests decode their layouts.
const Format& pictor_format() {
    // Not for the WriterRoundTrip table, which would find nothing to check here. read_pic takes
    // these files apart, and SavesReadByKavo shows them again.
    static const Format f{.name = "Pictor", .ext = "PIC", .write = write_pictor};
    return f;
}

// The ColoRIX writer names its file by the mode: the 640 x 480 screens of
// these tests give SCF (256 colours) or SCP (16), 16-colour modes of 600
// and 350 lines SCG and SCR.
template <char Last>
const Format& colorix_file() {
    // An array per template instance, in static storage, so the pointer kept in f.ext stays valid
    // and the four extensions do not share a buffer.
    static const char ext[] = {'S', 'C', Last, '\0'};
    static const Format f{.name = "ColoRIX", .ext = ext, .write = write_colorix};
    return f;
}
// These are function pointers of the same type as bmp_format, so they fit the same case tables.
// The writer picks the extension from the mode, so a case must name the alias that matches its
// screen; otherwise save() returns a path where no file was written.
const auto colorix_format = colorix_file<'F'>;
const auto colorix16_format = colorix_file<'P'>;
const auto colorix600_format = colorix_file<'G'>;
const auto colorix350_format = colorix_file<'R'>;

// A plain PBM of odd width, read back by kavo alone (for ilbmtoppm, above).
const Format& iff_odd_pbm_format() {
    // A row of 201 bytes is stored as 202, while the width field stays 201. Having no peers keeps
    // the round trip from skipping, and the own reader does the whole comparison.
    static const Format f{.name = "IFF", .ext = "LBM", .write = write_iff, .own_reader = true};
    return f;
}

// A busy picture that hardly compresses, computed without any state so a test can draw it again.
// The cast keeps the low 8 bits: at (10, 3) the parts are 51 and 6, and their exclusive or is 53.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>((x * 3 + y * 7) ^ (x * y / 5)); }

// Long runs and short stretches, so every kind of packet is exercised.
uint8_t runs(int x, int y) { return static_cast<uint8_t>(x < 40 ? y : (x / 3 % 4 == 0 ? pattern(x, y) : x / 9)); }

// The order of use is show(), save(), then the comparisons. show() computes the expected colours
// from the drawn picture and the palette state, not by reading the screen back, so an error in the
// writer cannot creep into the expectation.
class FormatWriterTest : public WriterTest {
protected:
    // Puts a w x h picture on a screen of the kind and returns the colour
    // of every pixel as the file must hold it.
    std::vector<Rgb> show(Screen kind, uint16_t w, uint16_t h, uint16_t left, uint16_t top,
                          const std::function<uint8_t(int, int)>& make = runs) {
        // Bytes a pixel takes on the screen. It scales the width and left margin for drawing and
        // selects how the expected colour is put together below.
        const uint16_t bytes = kind == Screen::Hi15 ? 2 : kind == Screen::Hi24 ? 3 : 1;
        // These two kinds need a particular board and mode number; the other kinds are reached
        // through the layouts that screen() knows.
        if (kind == Screen::C16Svga) {
            board_screen("default", 0x29);
        } else if (kind == Screen::C16LowNibble) {
            board_screen("s3", 0x6C);
        } else {
            // Both hi-colour kinds end in the Linear256 branch, together with C256, because they
            // start as a 256-colour screen and are reinterpreted after drawing.
            screen(kind == Screen::C16Ega || kind == Screen::C16Dac ? Layout::Planar16
                   : kind == Screen::C16Packed                      ? Layout::Packed16
                                                                    : Layout::Linear256);
        }
        palette(kind == Screen::C256 ? 256 : 16);
        // Chooses where the 16 colours come from: the EGA registers for C16Ega and C16Svga, the
        // DAC for the other kinds. The registers are filled in either way, so a writer that used
        // them when it should take the DAC would produce wrong colours.
        palette_state.register_palette = kind == Screen::C16Ega || kind == Screen::C16Svga ? 1 : 0;
        // Sixteen different values within 0 to 63, for example 5, 16 and 27 for the first three
        // and 7 for entry 6, where 71 wraps. No two indices share a register value, which makes a
        // mixed-up index visible.
        for (uint8_t i = 0; i < 16; ++i) palette_state.ega_registers[i] = static_cast<uint8_t>((i * 11 + 5) & 63);
        // A hi-colour screen is the 256-colour one read as 2 or 3 bytes a
        // pixel: the picture's bytes are drawn as that many 8-bit pixels.
        const Picture p = draw(static_cast<uint16_t>(w * bytes), h, static_cast<uint16_t>(left * bytes), top, make);
        // The mode is changed after draw(), which still needs the 8-bit screen. A Hi24 picture 101
        // wide at column 10 is drawn as 303 byte pixels at column 30, and then width and margin go
        // back to 101 and 10 in pixels. The 640 bytes of a row become a screen width of 320 or
        // 213.
        if (bytes > 1) {
            screen_mode.bytes_per_pixel = static_cast<uint8_t>(bytes);
            screen_mode.kind = bytes == 2 ? 2 : 4;
            screen_mode.order_321 = 0;
            screen_mode.screen_width = static_cast<uint16_t>(640 / bytes);
            screen_mode.visible_width = w;
            settings.left_margin = static_cast<int16_t>(left);
        }
        // Read once palette and registers have their final values; the colours of palette screens
        // below are looked up in this map.
        const ColorMap colors = screen_colors();
        std::vector<Rgb> out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Byte i of pixel x. The picture was drawn in byte columns, so the pixel's column
                // is multiplied by its size first.
                const auto b = [&](int i) { return p.at(x * bytes + i, y); };
                if (bytes == 1) {
                    out.push_back(colors[b(0)]);
                } else if (bytes == 2) {
                    // The low byte comes first, and the word holds five bits each of red, green
                    // and blue from the top down. 0x7C00 shifted right by 7 gives red 0xF8 with
                    // green and blue 0. The low three bits stay zero, so a full component is
                    // expected as 248, not 255.
                    const unsigned v = b(0) | b(1) << 8;
                    out.push_back({static_cast<uint8_t>((v >> 7) & 0xF8), static_cast<uint8_t>((v >> 2) & 0xF8),
                                   static_cast<uint8_t>((v << 3) & 0xF8)});
                } else {
                    // With order_321 at zero, the pixel's three bytes are blue, green and red in
                    // that order.
                    out.push_back({b(2), b(1), b(0)});
                }
            }
        }
        return out;
    }

    // Saves as C:\PIC.<ext> answering the writer's questions with `typed`
    // after Y to the naming question.
    std::filesystem::path save(const Format& f, std::string_view typed, const char* stem = "PIC") {
        // The name goes in without an extension because the writer adds its own; the buffer has
        // the full kOutputNameSize so there is room for that.
        std::array<char, kOutputNameSize> name{};
        std::snprintf(name.data(), name.size(), "C:\\%s", stem);
        // The script must be complete before the writer runs, since its dialogs take their answers
        // from these keys. The first Y accepts the name; the answers in `typed` follow in the
        // order the writer asks.
        keys("Y");
        keys(typed);
        EXPECT_EQ(run([&] { f.write(name); }), 0);
        // A key left over means the writer asked fewer questions than the case expects, which
        // would also shift the meaning of the answers given.
        EXPECT_TRUE(host_.keys.empty());
        // Dialogs may still cover parts of the screen. They are taken down here, so a test can
        // save the same screen twice in a row, as the Targa header test does.
        restore_all_areas();
        return host_file(std::string(stem) + "." + f.ext);
    }

    // Both peers read the file as the expected picture: w x h of the file,
    // cut from the screen's colours (components within `tolerance`).
    static void expect_peers_read(const Format& f, const std::filesystem::path& file, const std::vector<Rgb>& screen,
                                  int w, int h, int tolerance = 0) {
        // Must not be larger than w: the loop below runs over the file's columns but indexes the
        // expected colours in rows of w, so a wider file would be compared with pixels of the next
        // row. The 16-colour TIFF and ILBM cases therefore use widths that need no rounding up.
        const int fw = f.file_width(w);
        int readers = 0;
        for (const PeerDecoder& peer : f.peers) {
            // A tool that is not installed is passed over and not counted, which the check at the
            // end turns into a skip instead of a failure.
            if (!have_tool(peer.tool)) continue;
            SCOPED_TRACE(peer.tool);
            const auto d = peer_decode(peer, file);
            // In this helper an ASSERT leaves just the helper; the calling test goes on with its
            // next statement.
            ASSERT_TRUE(d.has_value());
            ASSERT_EQ(d->width, fw);
            ASSERT_EQ(d->height, h);
            // Differences are counted and reported once per decoder, as one failure for each of
            // thousands of pixels would bury the message.
            size_t wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < fw; ++x) {
                    // The two buffers have different row lengths: w for the screen, fw for the
                    // file. For a BMP of 203 columns the file's 200 are compared and the last
                    // three of the screen are left out.
                    const Rgb want = screen[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
                    const uint8_t* got = &d->rgb[(static_cast<size_t>(y) * static_cast<size_t>(fw) + static_cast<size_t>(x)) * 3];
                    if (std::abs(got[0] - want.red) > tolerance || std::abs(got[1] - want.green) > tolerance ||
                        std::abs(got[2] - want.blue) > tolerance) {
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
            ++readers;
        }
        // Formats with two or more peers need two that ran, CUT and IFF need one, and an empty
        // list needs none. The comparison with an installed decoder has been made by then, so a
        // wrong picture is still reported as a failure.
        if (readers < std::min<int>(2, static_cast<int>(f.peers.size()))) GTEST_SKIP() << "peer decoders missing";
    }

    // kavo's reader of the format reads the file (and the files beside it)
    // as the screen's colours: the rows' indices through the file's palette.
    // The reader kit's run replaces the virtual PC, so this comes last.
    static void expect_own_reader_reads(const Format& f, const std::filesystem::path& file,
                                        const std::vector<Rgb>& screen, int w, int h) {
        SCOPED_TRACE("kavo's reader");
        kit::Options options;
        // The companion is looked for beside the saved file, PIC.PAL for PIC.CUT, but handed to
        // the kit under the stem PICTURE.
        for (const std::string& ext : f.beside) {
            std::filesystem::path other = file;
            other.replace_extension(ext);
            options.files.emplace_back("PICTURE." + ext, read_bytes(other));
        }
        const kit::Result r = kit::decode(f.ext, read_bytes(file), options);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.header.width, w);
        ASSERT_EQ(r.header.height, h);
        const auto indices = r.picture(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        size_t wrong = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            // Compares colours, not indices, so a writer may number its colours differently as
            // long as the file's palette gives the same result. `screen` must hold w x h colours
            // in row order, as show() returns them.
            if (r.header.file_palette[indices[i]] != screen[i]) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
};

// One save and its comparison. `typed` leaves out the Y for the name, which save() adds.
// `tolerance` is the largest accepted difference of a component: it is 8 for Targa files of 16
// bits, where five bits per colour remain and 255 may come back as 248, and 0 elsewhere.
struct RoundTrip {
    const char* name;
    const Format& (*format)();
    const char* typed;  // answers to the writer's own questions
    Screen screen;
    uint16_t width, height, left, top;
    int tolerance;
};

class WriterRoundTrip : public FormatWriterTest, public ::testing::WithParamInterface<RoundTrip> {};

// The expected colours are taken before the save. The peers come before kavo's own reader because
// file_width reads the current settings, and the reader kit then replaces the machine they belong
// to.
TEST_P(WriterRoundTrip, PeersReadTheScreenBack) {
    const RoundTrip& t = GetParam();
    const Format& f = t.format();
    const std::vector<Rgb> colors = show(t.screen, t.width, t.height, t.left, t.top);
    const auto file = save(f, t.typed);
    // save() returns the path whether or not a file appeared, so its existence is checked before
    // the decoders run.
    ASSERT_TRUE(std::filesystem::exists(file));
    expect_peers_read(f, file, colors, t.width, t.height, t.tolerance);
    if (f.own_reader) expect_own_reader_reads(f, file, colors, t.width, t.height);
}

// The answers select the variant: for BMP, Y means run-length packing; for PCX and TIFF on 256
// colours, Y means 24 bits; for Targa the first answer picks 24 (Y) or 16 bits and the second
// packing; for IFF the first picks PBM (Y) or ILBM and the second ByteRun1. Margins such as 17, 13
// and 9 start the picture inside a byte of a planar row or on an odd column.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterRoundTrip,
    ::testing::Values(RoundTrip{"bmp_256_plain", bmp_format, "N", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"bmp_256_rle8", bmp_format, "Y", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"bmp_16_ega_plain", bmp_format, "N", Screen::C16Ega, 203, 60, 16, 3, 0},
                      RoundTrip{"bmp_16_ega_rle4", bmp_format, "Y", Screen::C16Ega, 203, 60, 16, 3, 0},
                      RoundTrip{"bmp_16_packed_rle4", bmp_format, "Y", Screen::C16Packed, 150, 40, 8, 4, 0},
                      RoundTrip{"bmp_full_screen_rle8", bmp_format, "Y", Screen::C256, 640, 480, 0, 0, 0},
                      RoundTrip{"pcx_16_ega_planes", pcx_format, "", Screen::C16Ega, 203, 60, 13, 3, 0},
                      RoundTrip{"pcx_16_packed_planes", pcx_format, "", Screen::C16Packed, 101, 40, 8, 4, 0},
                      RoundTrip{"pcx_256", pcx_format, "N", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"pcx_256_as_24_bits", pcx_format, "Y", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"pcx_hi15_as_24_bits", pcx_format, "", Screen::Hi15, 151, 50, 10, 2, 0},
                      RoundTrip{"pcx_hi24", pcx_format, "", Screen::Hi24, 101, 50, 10, 2, 0},
                      RoundTrip{"pcx_full_screen", pcx_format, "N", Screen::C256, 640, 480, 0, 0, 0},
                      RoundTrip{"tga_256_24_plain", targa_format, "YN", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"tga_256_24_rle", targa_format, "YY", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"tga_256_16_plain", targa_format, "NN", Screen::C256, 201, 77, 17, 9, 8},
                      RoundTrip{"tga_256_16_rle", targa_format, "NY", Screen::C256, 201, 77, 17, 9, 8},
                      RoundTrip{"tga_16_ega_24_rle", targa_format, "YY", Screen::C16Ega, 203, 60, 13, 3, 0},
                      RoundTrip{"tga_16_packed_16_plain", targa_format, "NN", Screen::C16Packed, 101, 40, 8, 4, 8},
                      RoundTrip{"tga_hi15_16_rle", targa_format, "NY", Screen::Hi15, 151, 50, 10, 2, 8},
                      RoundTrip{"tga_hi24_24_rle", targa_format, "YY", Screen::Hi24, 101, 50, 10, 2, 0},
                      RoundTrip{"tiff_256", tiff_format, "N", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"tiff_256_as_24_bits", tiff_format, "Y", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"tiff_16_ega", tiff_format, "", Screen::C16Ega, 200, 60, 13, 3, 0},
                      RoundTrip{"tiff_16_packed", tiff_format, "", Screen::C16Packed, 100, 40, 8, 4, 0},
                      RoundTrip{"tiff_16_packed_low_nibble_left", tiff_format, "", Screen::C16LowNibble, 100, 40, 9, 4, 0},
                      RoundTrip{"tiff_hi15", tiff_format, "", Screen::Hi15, 151, 50, 10, 2, 0},
                      RoundTrip{"tiff_hi24", tiff_format, "", Screen::Hi24, 101, 50, 10, 2, 0},
                      RoundTrip{"iff_256_ilbm_plain", iff_format, "NN", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"iff_256_ilbm_byterun1", iff_format, "NY", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"iff_256_pbm_plain", iff_format, "YN", Screen::C256, 200, 77, 17, 9, 0},
                      RoundTrip{"iff_256_pbm_plain_odd_width", iff_odd_pbm_format, "YN", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"iff_256_pbm_byterun1", iff_format, "YY", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"iff_16_ega_ilbm_plain", iff_format, "NN", Screen::C16Ega, 200, 60, 13, 3, 0},
                      RoundTrip{"iff_16_ega_ilbm_byterun1", iff_format, "NY", Screen::C16Ega, 200, 60, 13, 3, 0},
                      RoundTrip{"iff_16_packed_ilbm_byterun1", iff_format, "NY", Screen::C16Packed, 104, 40, 8, 4, 0},
                      RoundTrip{"cut_256", cut_format, "Y", Screen::C256, 201, 77, 17, 9, 0},
                      RoundTrip{"cut_16_ega", cut_format, "Y", Screen::C16Ega, 203, 60, 13, 3, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The top byte is widened before its shift, because shifting a promoted value of 128 or more by 24
// would leave the range of int. The range is not checked: the caller makes sure that at + 3 lies
// inside the vector.
uint32_t le32_at(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(FormatWriterTest, BmpHeadersGiveSizeOffsetAndDepth) {
    struct Case {
        Screen screen;
        uint16_t width;
        const char* typed;
        uint32_t offset, bits, compression, width_written;
    };
    // The offsets are the two headers plus four bytes per colour: 14 + 40 + 256 * 4 = 1078 and 14
    // + 40 + 16 * 4 = 118. The 16-colour width of 101 is written as 96.
    const Case cases[] = {
        {Screen::C256, 640, "N", 1078, 8, 0, 640},
        {Screen::C256, 640, "Y", 1078, 8, 1, 640},
        {Screen::C16Ega, 101, "N", 118, 4, 0, 96},
        {Screen::C16Ega, 101, "\x1b", 118, 4, 0, 96},  // any key but Y: plain
        {Screen::C16Packed, 101, "Y", 118, 4, 2, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.bits << " bits, " << c.typed);
        show(c.screen, c.width, 480, 0, 0);
        const auto bytes = read_bytes(save(bmp_format(), c.typed));
        // Guards the fixed offsets read below; the size itself is checked exactly further down.
        ASSERT_GT(bytes.size(), c.offset);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(le32_at(bytes, 2), bytes.size());
        EXPECT_EQ(le32_at(bytes, 10), c.offset);
        EXPECT_EQ(le32_at(bytes, 14), 40u);
        EXPECT_EQ(le32_at(bytes, 18), c.width_written);
        EXPECT_EQ(le32_at(bytes, 22), 480u);
        EXPECT_EQ(bytes[28], c.bits);
        EXPECT_EQ(le32_at(bytes, 30), c.compression);
        if (c.compression == 0) {
            // Plain rows are padded to four bytes: 96 pixels of 4 bits take 48 bytes, which is
            // already whole, and 640 of 8 bits take 640.
            EXPECT_EQ(bytes.size(), c.offset + 480u * ((c.width_written * c.bits / 8 + 3) & ~3u));
        } else {
            // A packed body closes with the end-of-line pair 0, 0 and then the end-of-bitmap pair
            // 0, 1.
            EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 1}));
        }
        // The written width is the save's own: the picture still has its own.
        EXPECT_EQ(screen_mode.visible_width, c.width);
        // The next case saves under the same name. If the file were still there, the naming dialog
        // would ask a further question and take an answer meant for the writer.
        std::filesystem::remove(host_file("PIC.BMP"));
    }
}

TEST_F(FormatWriterTest, HiColourScreenIsRefusedWithoutADialog) {
    for (const auto format : {bmp_format, iff_format, pictor_format, colorix_format}) {
        SCOPED_TRACE(format().name);
        show(Screen::Hi15, 40, 20, 0, 0);
        // The counter keeps running through the loop, so the baseline is taken for each format
        // just before its save.
        const int bells = pc::bell_count();
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        keys("\r");  // "Press Enter to continue"
        // Calls the writer directly because save() would type a Y for a naming question that must
        // not come. The one Enter has to be used up, one bell has to ring, and the directory has
        // to stay empty.
        EXPECT_EQ(run([&] { format().write(name); }), 0);
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_EQ(pc::bell_count(), bells + 1);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(FormatWriterTest, PcxHeaderAndPaletteFollowTheScreen) {
    struct Case {
        Screen screen;
        uint16_t width, height;
        const char* typed;
        uint8_t bits, planes;
        uint16_t plane_bytes;
        bool palette_at_end;
    };
    // Plane rows are rounded up to an even number of bytes: 101 pixels of 8 bits take 102, and 101
    // of one bit need 13 and take 14. A 256-colour screen saved with 24 bits still gets the
    // palette at the end, while the hi-colour one does not.
    const Case cases[] = {
        {Screen::C16Ega, 640, 480, "", 1, 4, 80, false},
        {Screen::C256, 320, 200, "N", 8, 1, 320, true},
        {Screen::C256, 101, 20, "N", 8, 1, 102, true},
        {Screen::C256, 320, 200, "Y", 8, 3, 320, true},
        {Screen::Hi15, 101, 20, "", 8, 3, 102, false},
        {Screen::C16Packed, 101, 30, "", 1, 4, 14, false},  // last: it boots another board
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << int(c.planes) << " planes");
        show(c.screen, c.width, c.height, 0, 0);
        const ColorMap colors = screen_colors();
        const auto bytes = read_bytes(save(pcx_format(), c.typed));
        // Long enough for the 128-byte header and the 769 bytes looked at from the end, so the
        // probe for a palette stays in range in files that have none.
        ASSERT_GT(bytes.size(), 128u + 769u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{10, 5, 1, c.bits}));
        // The header holds the last column and row, counted from zero, so a width of 320 is stored
        // as 319.
        EXPECT_EQ(bytes[8] | bytes[9] << 8, c.width - 1);
        EXPECT_EQ(bytes[10] | bytes[11] << 8, c.height - 1);
        EXPECT_EQ(bytes[16 + 3 * 5], colors[5].red);
        EXPECT_EQ(bytes[16 + 3 * 5 + 2], colors[5].blue);
        EXPECT_EQ(bytes[65], c.planes);
        EXPECT_EQ(bytes[66] | bytes[67] << 8, c.plane_bytes);
        // The palette block is one mark byte and 256 * 3 colour bytes, 769 together. The mark
        // alone could be a chance value in the picture data, so two colours are tested with it and
        // the combined answer is compared with the flag, which covers files without the block too.
        const size_t mark = bytes.size() - 769;
        EXPECT_EQ(bytes[mark] == kPcxPaletteMark && bytes[mark + 1 + 3 * 200] == colors[200].red &&
                      bytes.back() == colors[255].blue,
                  c.palette_at_end);
        std::filesystem::remove(host_file("PIC.PCX"));
    }
}

TEST_F(FormatWriterTest, TargaHeaderAndBottomRowFirst) {
    // Every row has one value, its own number. This makes a row a single long run and lets the
    // first stored pixel tell which row was written first.
    show(Screen::C256, 320, 200, 0, 0, [](int, int y) { return static_cast<uint8_t>(y); });
    const ColorMap colors = screen_colors();
    const auto plain = read_bytes(save(targa_format(), "YN"));
    ASSERT_EQ(plain.size(), 18u + 320u * 200u * 3u);
    // Type 2 is uncompressed true colour; the width of 320 is 0x40 and 1, low byte first, and the
    // height is 200. The zero in the last byte means the rows start at the bottom, so the first
    // pixel must be that of row 199, in blue, green, red order.
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 18),
              (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 200, 0, 24, 0}));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 18, plain.begin() + 21),
              (std::vector<uint8_t>{colors[199].blue, colors[199].green, colors[199].red}));
    std::filesystem::remove(host_file("PIC.TGA"));
    // The screen from show() is saved again without being redrawn, this time as 16 bits with
    // packing, which gives type 10.
    const auto packed = read_bytes(save(targa_format(), "NY"));
    EXPECT_EQ(packed[2], 10);
    EXPECT_EQ(packed[16], 16);
    const Rgb c = colors[199];
    // Five bits per component with red on top. A row of 320 equal pixels is stored as runs of 128,
    // 128 and 64, and a run byte is 0x80 plus the length less one: 0xFF, 0xFF and 0xBF.
    const auto word = static_cast<uint16_t>((c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 18, packed.begin() + 27),
              (std::vector<uint8_t>{0xFF, static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0xFF,
                                    static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), 0xBF,
                                    static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}));
}

TEST_F(FormatWriterTest, PaletteFileHeaderAndSize) {
    struct Case {
        Screen screen;
        size_t size;
        uint16_t highest, board, mode;
    };
    // Both sizes are whole blocks of 512 bytes. 16 colours fit in the first; for 256 colours the
    // first block takes 78 entries and the others 85 each, so the remaining 178 need three more,
    // 2048 bytes in total.
    for (const Case& c : {Case{Screen::C16Ega, 512, 15, 21, 0xFFC8}, Case{Screen::C256, 2048, 255, 60, 195}}) {
        SCOPED_TRACE(c.size);
        show(c.screen, 64, 16, 0, 0);
        const ColorMap colors = screen_colors();
        save(cut_format(), "Y");
        const auto pal = read_bytes(host_file("PIC.PAL"));
        ASSERT_EQ(pal.size(), c.size);
        const auto word = [&](size_t at) { return pal[at] | pal[at + 1] << 8; };
        EXPECT_EQ(std::string(pal.begin(), pal.begin() + 2), "AH");
        EXPECT_EQ(word(2), 226);
        EXPECT_EQ(pal[6], 10);
        EXPECT_EQ(word(8), c.board);
        EXPECT_EQ(word(10), c.mode);
        EXPECT_EQ(word(12), c.highest);
        // The components run to 255, and the largest-value fields say so.
        EXPECT_EQ(word(14), 255);
        EXPECT_EQ(word(16), 255);
        EXPECT_EQ(word(18), 255);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pal[20])), "Dr. Halo");
        // Entry 78 starts the second block.
        const size_t last = c.highest >= 78 ? 512 : 40 + 6 * 15;
        const size_t index = c.highest >= 78 ? 78 : 15;
        EXPECT_EQ(word(last), colors[index].red);
        EXPECT_EQ(word(last + 4), colors[index].blue);
        const auto cut = read_bytes(host_file("PIC.CUT"));
        ASSERT_GT(cut.size(), 6u);
        // The CUT file starts with the width 64 and the height 16 as 16-bit words, low byte first,
        // then a zero word.
        EXPECT_EQ(std::vector<uint8_t>(cut.begin(), cut.begin() + 6), (std::vector<uint8_t>{64, 0, 16, 0, 0, 0}));
        std::filesystem::remove(host_file("PIC.PAL"));
        std::filesystem::remove(host_file("PIC.CUT"));
    }
}

// The first directory as libtiff's tiffdump lists it: tag -> its values;
// tag 0 holds the directory's offset and the next one's.
std::map<int, std::vector<uint32_t>> tiffdump_directory(const std::filesystem::path& file) {
    std::map<int, std::vector<uint32_t>> out;
    // -m 1000 raises the number of values tiffdump prints per tag, since a colour map of 256
    // entries has 768. If the command fails the map comes back empty and cannot equal the expected
    // directory.
    const std::string dump = file.string() + ".dump";
    if (std::system(("tiffdump -m 1000 '" + file.string() + "' > '" + dump + "' 2>/dev/null").c_str()) != 0) return out;
    std::ifstream in(dump);
    const std::regex directory(R"(^Directory 0: offset (\d+) .*next (\d+))");
    // Captures the tag number, the count of values and the text between the angle brackets.
    const std::regex entry(R"(\((\d+)\) \w+ \(\d+\) (\d+)<([^>]*)>)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, directory)) {
            out[0] = {static_cast<uint32_t>(std::stoul(m[1])), static_cast<uint32_t>(std::stoul(m[2]))};
        } else if (std::regex_search(line, m, entry)) {
            std::vector<uint32_t>& values = out[std::stoi(m[1])];
            std::istringstream list(m[3]);
            // Reading stops at the first thing that is not a number, such as dots for a shortened
            // list; the comparison with the printed count then reports it.
            for (uint32_t v = 0; list >> v;) values.push_back(v);
            EXPECT_EQ(values.size(), std::stoul(m[2])) << line;
        }
    }
    return out;
}

// The IFD of each kind: where the colour map or the bits per sample sit,
// where the strip starts and how long it is; a 16-colour picture 100 pixels
// wide is written 104 wide; a component of 255 is 65280 in the map. tiffdump
// lists the same directory.
TEST_F(FormatWriterTest, TiffDirectoryPlacesMapAndStrip) {
    const bool tiffdump = have_tool("tiffdump");
    struct Case {
        Screen screen;
        uint16_t width, height;
        const char* typed;
        uint16_t width_written, bits, bits_count;
        uint32_t data, row_bytes;
    };
    // The directory ends at 8 + 2 + 10 * 12 + 4 = 134. A map of 16 colours adds 3 * 16 * 2 = 96
    // bytes and the strip starts at 230; with 256 colours it adds 1536 and starts at 1670. With 24
    // bits the three sample sizes add 6, which gives 140. Rows are not padded: 101 pixels of three
    // bytes take 303.
    const Case cases[] = {
        {Screen::C16Ega, 640, 480, "", 640, 4, 1, 230, 320},
        {Screen::C16Ega, 100, 30, "", 104, 4, 1, 230, 52},
        {Screen::C256, 320, 200, "N", 320, 8, 1, 1670, 320},
        {Screen::C256, 320, 200, "Y", 320, 24, 3, 140, 960},
        {Screen::Hi15, 101, 20, "", 101, 24, 3, 140, 303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << c.bits << " bits");
        show(c.screen, c.width, c.height, 0, 0);
        ColorMap colors = screen_colors();
        const auto bytes = read_bytes(save(tiff_format(), c.typed));
        ASSERT_EQ(bytes.size(), c.data + c.height * c.row_bytes);
        const auto word = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
                  (std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 10, 0}));
        std::map<int, std::pair<uint32_t, uint32_t>> ifd;  // tag: count, value
        for (size_t i = 0; i < 10; ++i) {
            const size_t at = 10 + 12 * i;
            const int tag = word(at);
            if (i > 0) {
                // TIFF wants the entries in ascending tag order, so each is compared with the one
                // 12 bytes before it.
                EXPECT_GT(tag, word(at - 12));
            }
            // A value of type 3 is a 16-bit number in the first half of the four-byte field; the
            // other entries are read as 32 bits.
            ifd[tag] = {le32_at(bytes, at + 4), word(at + 2) == 3 ? word(at + 8) : le32_at(bytes, at + 8)};
        }
        EXPECT_EQ(le32_at(bytes, 130), 0u);
        EXPECT_EQ(ifd[256].second, c.width_written);
        EXPECT_EQ(ifd[257].second, c.height);
        // Three 16-bit sample sizes do not fit in the four-byte field, so the entry holds their
        // offset 134. A single size is stored in the field itself.
        EXPECT_EQ(ifd[258], (std::pair<uint32_t, uint32_t>{c.bits_count, c.bits_count == 3 ? 134u : c.bits}));
        EXPECT_EQ(ifd[259].second, 1u);
        EXPECT_EQ(ifd[262].second, c.bits == 24 ? 2u : 3u);
        EXPECT_EQ(ifd[273].second, c.data);
        EXPECT_EQ(ifd[278].second, c.height);
        EXPECT_EQ(ifd[279].second, c.height * c.row_bytes);
        if (c.bits == 24) {
            EXPECT_EQ(ifd[277].second, 3u);
            // Uses count() because looking the tag up with [] would insert it.
            EXPECT_EQ(ifd.count(320), 0u);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 134, bytes.begin() + 140), (std::vector<uint8_t>{8, 0, 8, 0, 8, 0}));
        } else {
            const uint32_t entries = c.bits == 8 ? 256 : 16;
            EXPECT_EQ(ifd[320], (std::pair<uint32_t, uint32_t>{3 * entries, 134u}));
            // The map stores the reds of all entries first, then the greens, then the blues. With
            // 16 colours, entry 5 has its red at 144, its green at 176 and its blue at 208.
            EXPECT_EQ(word(134 + 2 * 5), colors[5].red << 8);
            EXPECT_EQ(word(134 + 2 * (entries + 5)), colors[5].green << 8);
            EXPECT_EQ(word(134 + 2 * (2 * entries + 5)), colors[5].blue << 8);
        }
        if (tiffdump) {
            // Key 0 is the pseudo tag from tiffdump_directory: the directory at offset 8 and no
            // next one. The other keys must be complete as well, since the whole maps are
            // compared: ten tags, with 277 in files of 24 bits and 320 in those with a palette.
            std::map<int, std::vector<uint32_t>> want{
                {0, {8, 0}},
                {254, {0}},
                {256, {c.width_written}},
                {257, {c.height}},
                {258, c.bits == 24 ? std::vector<uint32_t>{8, 8, 8} : std::vector<uint32_t>{c.bits}},
                {259, {1}},
                {262, {c.bits == 24 ? 2u : 3u}},
                {273, {c.data}},
                {278, {c.height}},
                {279, {c.height * c.row_bytes}},
            };
            if (c.bits == 24) {
                want[277] = {3};
            } else {
                const size_t entries = c.bits == 8 ? 256 : 16;
                std::vector<uint32_t>& map = want[320];
                for (const auto component : {&Rgb::red, &Rgb::green, &Rgb::blue}) {
                    for (size_t i = 0; i < entries; ++i) map.push_back(uint32_t{colors[i].*component} << 8);
                }
            }
            EXPECT_EQ(tiffdump_directory(host_file("PIC.TIF")), want);
        }
        std::filesystem::remove(host_file("PIC.TIF"));
    }
    // Comes last so the checks that do not need tiffdump have run for all cases before the test is
    // marked as skipped.
    if (!tiffdump) GTEST_SKIP() << "tiffdump missing: the directory was read by the test alone";
}

// The left pixel of a byte goes to the high nibble from every 16-colour
// layout, the S3 board's packed mode (left pixel low on the screen) too.
TEST_F(FormatWriterTest, TiffMapOfFullComponentAndLeftPixelHigh) {
    for (const Screen kind : {Screen::C16Ega, Screen::C16Packed, Screen::C16LowNibble}) {
        SCOPED_TRACE(static_cast<int>(kind));
        show(kind, 16, 2, 0, 0, [](int x, int) { return static_cast<uint8_t>(x); });
        // Overrides what show() chose, so the packed kinds take their colours from the registers
        // too. It has to happen between show() and the save.
        palette_state.register_palette = 1;
        palette_state.ega_registers[0] = 63;  // white: every component 255
        const auto bytes = read_bytes(save(tiff_format(), ""));
        // Two rows of 16 pixels, two pixels to a byte, after the 230 bytes of header, directory
        // and map.
        ASSERT_EQ(bytes.size(), 230u + 2 * 8);
        EXPECT_EQ(bytes[134] | bytes[135] << 8, 65280);
        // The pixels of a row count from 0 to 15, so each byte shows which nibble got the left
        // pixel: 0x01 has pixel 0 high and pixel 1 low, where the reverse order would give 0x10.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 230, bytes.begin() + 238),
                  (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
        std::filesystem::remove(host_file("PIC.TIF"));
    }
}

// IFF numbers have the high byte first. The widening of the top byte and the unchecked range are
// as in le32_at.
uint32_t be32_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The FORM, BMHD, CMAP and BODY fields; plane rows of whole 16-bit words;
// the BODY length the exact byte count, and a pad byte after an odd body
// counted in the FORM length only.
TEST_F(FormatWriterTest, IffChunksAndLengths) {
    struct Case {
        Screen screen;
        uint16_t width, height;
        const char* typed;
        const char* form;
        uint16_t width_written;
        uint8_t planes;
        uint32_t plain_body;  // 0: compressed
    };
    // The body sizes are height * planes * bytes per plane row. 104 pixels need 13 bytes and take
    // 14, and 201 need 26. A PBM row is 201 bytes padded to 202 and has no planes.
    const Case cases[] = {
        {Screen::C16Ega, 640, 480, "NN", "ILBM", 640, 4, 480u * 4 * 80},
        {Screen::C16Ega, 100, 30, "NN", "ILBM", 104, 4, 30u * 4 * 14},
        {Screen::C256, 201, 31, "NN", "ILBM", 201, 8, 31u * 8 * 26},
        {Screen::C256, 201, 31, "YN", "PBM ", 201, 8, 31u * 202},
        {Screen::C256, 201, 31, "YY", "PBM ", 201, 8, 0},
        {Screen::C256, 201, 31, "NY", "ILBM", 201, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.form << " " << c.typed);
        show(c.screen, c.width, c.height, 0, 0, pattern);
        const ColorMap colors = screen_colors();
        const auto bytes = read_bytes(save(iff_format(), c.typed));
        ASSERT_GT(bytes.size(), 48u + 768u + 8u);
        const auto word = [&](size_t at) { return bytes[at] << 8 | bytes[at + 1]; };
        const auto id = [&](size_t at) { return std::string(bytes.begin() + at, bytes.begin() + at + 4); };
        EXPECT_EQ(id(0), "FORM");
        EXPECT_EQ(id(8), c.form);
        EXPECT_EQ(id(12), "BMHD");
        EXPECT_EQ(be32_at(bytes, 16), 20u);
        EXPECT_EQ(word(20), c.width_written);
        EXPECT_EQ(word(22), c.height);
        EXPECT_EQ(bytes[28], c.planes);
        EXPECT_EQ(bytes[30], c.plain_body ? 0 : 1);
        // The page width in the header is that of the screen, not of the picture.
        EXPECT_EQ(word(36), screen_mode.screen_width);
        const uint32_t map = c.planes == 4 ? 48 : 768;
        EXPECT_EQ(id(40), "CMAP");
        EXPECT_EQ(be32_at(bytes, 44), map);
        EXPECT_EQ(bytes[48 + 3 * 5], colors[5].red);
        EXPECT_EQ(bytes[48 + 3 * 5 + 2], colors[5].blue);
        // The colour bytes start at 48, and the BODY chunk has an 8-byte head before its data:
        // with 4 planes that gives 48 + 48 + 8 = 104, with 8 planes 824.
        const size_t start = 48 + map + 8;
        EXPECT_EQ(id(start - 8), "BODY");
        const uint32_t body = be32_at(bytes, start - 4);
        if (c.plain_body) {
            EXPECT_EQ(body, c.plain_body);
        }
        // The pad byte belongs to the file but not to the BODY length. The plain bodies in the
        // table are even, so the odd case can arise just with the compressed ones.
        EXPECT_EQ(bytes.size(), start + body + (body & 1));
        if (body & 1) {
            EXPECT_EQ(bytes.back(), 0);
        }
        // The FORM length leaves out its own eight bytes, the id and the length, but includes the
        // pad.
        EXPECT_EQ(be32_at(bytes, 4), bytes.size() - 8);
        std::filesystem::remove(host_file("PIC.LBM"));
    }
}

// ---- Pictor / PC Paint and ColoRIX / EGA Paint: decoded from their layouts ----

uint16_t le16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// A Pictor file taken apart: header fields, palette, and the unpacked
// stream with the unpacked size of every block.
struct PicFile {
    uint16_t width = 0, height = 0, palette_type = 0;
    uint8_t plane_byte = 0, mode_letter = 0;
    std::vector<uint8_t> palette, stream;
    std::vector<size_t> block_sizes;
};

// Follows the file front to back: a 17-byte head, the palette, the number of blocks, then the
// blocks, whose contents are joined into one stream. Rows and planes are left for the caller to
// sort out.
PicFile read_pic(const std::vector<uint8_t>& b) {
    PicFile f;
    EXPECT_GE(b.size(), 19u);
    // The function returns a value, so ASSERT cannot be used; the explicit return prevents reads
    // past a short file. 19 is the head plus the block count, with an empty palette.
    if (b.size() < 19) return f;
    EXPECT_EQ(le16_at(b, 0), 0x1234);
    EXPECT_EQ(b[11], 0xFF);
    f.width = le16_at(b, 2);
    f.height = le16_at(b, 4);
    f.plane_byte = b[10];
    f.mode_letter = b[12];
    f.palette_type = le16_at(b, 13);
    const size_t palette_size = le16_at(b, 15);
    f.palette.assign(b.begin() + 17, b.begin() + 17 + static_cast<std::ptrdiff_t>(palette_size));
    const uint16_t blocks = le16_at(b, 17 + palette_size);
    size_t at = 19 + palette_size;
    for (uint16_t i = 0; i < blocks; ++i) {
        const size_t packed = le16_at(b, at), unpacked = le16_at(b, at + 2);
        const uint8_t marker = b[at + 4];
        // The packed size includes the block's own five-byte head, so the end is worked out before
        // `at` moves past it.
        const size_t end = at + packed, before = f.stream.size();
        for (at += 5; at < end;) {
            const uint8_t v = b[at++];
            if (v != marker) {
                f.stream.push_back(v);
                continue;
            }
            // After the marker comes a count and the value to repeat. A count of zero says that a
            // 16-bit count follows: with marker 1, the bytes 1, 0, 44, 1, 0 stand for 44 + 256 =
            // 300 zeros.
            size_t n = b[at++];
            if (n == 0) {
                n = le16_at(b, at);
                at += 2;
            }
            f.stream.insert(f.stream.end(), n, b[at++]);
        }
        EXPECT_EQ(f.stream.size() - before, unpacked) << "block " << i;
        f.block_sizes.push_back(unpacked);
    }
    // The last block must end exactly where the file does, so stray bytes and a wrong block count
    // are both noticed.
    EXPECT_EQ(at, b.size());
    return f;
}

// The palette bytes a save of the screen must hold: colours / 4, or the 16
// EGA register values.
std::vector<uint8_t> expected_palette(uint16_t type, size_t entries) {
    std::vector<uint8_t> out;
    const ColorMap colors = screen_colors();
    for (size_t i = 0; i < entries; ++i) {
        // For type 3 the register values are expected as they are, or the EGA value for the DAC
        // colour when the registers are not in use. Otherwise components are divided by 4, so 255
        // becomes 63. Both read the current palette state, so the screen of the save must still be
        // in place.
        if (type == 3) {
            out.push_back(palette_state.register_palette ? palette_state.ega_registers[i] : rgb_to_ega(colors[i]));
        } else {
            out.insert(out.end(), {static_cast<uint8_t>(colors[i].red / 4), static_cast<uint8_t>(colors[i].green / 4),
                                   static_cast<uint8_t>(colors[i].blue / 4)});
        }
    }
    return out;
}

// How many pixels at (x, y) of a decoded picture differ from the screen's
// colours (`screen` holds w x h of them, its picture at left, top).
template <class IndexAt>
size_t wrong_pixels(const std::vector<Rgb>& screen, int w, int h, int file_w, int left, int top, IndexAt index_at) {
    // Translates the file's indices with the palette as it is now, so it must run before another
    // screen is set up. `index_at` receives screen coordinates, margins included, and the caller
    // turns them into a place in its file. file_w may be less than w but not more.
    const ColorMap colors = screen_colors();
    size_t wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < file_w; ++x) {
            if (colors[index_at(left + x, top + y)] != screen[static_cast<size_t>(y * w + x)]) ++wrong;
        }
    }
    return wrong;
}

TEST_F(FormatWriterTest, PictorFilesHoldTheScreen) {
    struct Case {
        const char* name;
        Screen screen;
        const char* typed;  // the Pictor question on 16 colours
        uint16_t width, height, file_width;
        uint8_t plane_byte;
        char mode_letter;
        uint16_t palette_type;
        size_t entries;
        size_t blocks;  // 0: not checked
    };
    // The 4-plane files keep whole bytes, so 100 becomes 96 and 203 becomes 200; the PC Paint
    // files keep an even width, so 203 becomes 202 and 101 becomes 100. The first case has 200
    // rows in 8 blocks, 25 rows to a block.
    const Case cases[] = {
        {"8 bits, 8 blocks of 25 rows", Screen::C256, "", 320, 200, 320, 0x08, 'L', 4, 256, 8},
        {"8 bits, odd width", Screen::C256, "", 201, 77, 201, 0x08, 'L', 4, 256, 0},
        {"4 planes, EGA registers", Screen::C16Ega, "Y", 100, 60, 96, 0x31, 'G', 3, 16, 0},
        {"4 planes, DAC", Screen::C16Dac, "Y", 203, 150, 200, 0x31, 'M', 4, 16, 0},
        {"PC Paint, EGA registers", Screen::C16Ega, "N", 203, 60, 202, 0x04, 'G', 3, 16, 0},
        {"PC Paint, DAC", Screen::C16Dac, "N", 64, 30, 64, 0x04, 'G', 3, 16, 0},
        {"PC Paint, packed layout", Screen::C16Packed, "N", 101, 40, 100, 0x04, 'G', 3, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t left = c.screen == Screen::C256 && c.width == 320 ? 0 : 13, top = 5;
        const std::vector<Rgb> colors = show(c.screen, c.width, c.height, left, top);
        const PicFile f = read_pic(read_bytes(save(pictor_format(), c.typed)));
        EXPECT_EQ(f.width, c.file_width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.plane_byte, c.plane_byte);
        EXPECT_EQ(f.mode_letter, c.mode_letter);
        EXPECT_EQ(f.palette_type, c.palette_type);
        EXPECT_EQ(f.palette, expected_palette(c.palette_type, c.entries));
        if (c.blocks != 0) {
            EXPECT_EQ(f.block_sizes.size(), c.blocks);
        }
        const size_t w = c.file_width, h = c.height;
        // The stream begins with the bottom row: with 60 rows and top 5, screen row 5 is row 59 of
        // the stream and row 64 is row 0.
        const auto row_of = [&](int y) { return h - 1 - static_cast<size_t>(y - top); };  // bottom row first
        size_t wrong = 0;
        if (c.plane_byte == 0x08) {
            ASSERT_EQ(f.stream.size(), w * h);
            wrong = wrong_pixels(colors, c.width, c.height, c.file_width, left, top, [&](int x, int y) {
                return f.stream[row_of(y) * w + static_cast<size_t>(x - left)];
            });
        } else if (c.plane_byte == 0x04) {
            // Two pixels share a byte, the left one in the high nibble. The size is checked first
            // because the lookup below does not test its index.
            ASSERT_EQ(f.stream.size(), w / 2 * h);
            wrong = wrong_pixels(colors, c.width, c.height, c.file_width, left, top, [&](int x, int y) {
                const size_t column = static_cast<size_t>(x - left);
                const uint8_t b = f.stream[row_of(y) * (w / 2) + column / 2];
                return column % 2 == 0 ? b >> 4 : b & 15;
            });
        } else {
            const size_t plane_size = w / 8 * h;
            ASSERT_EQ(f.stream.size(), 4 * plane_size);
            // No block spans two planes.
            size_t end = 0;
            std::vector<size_t> ends;
            // Running totals of the unpacked sizes give the position where each block ends; the
            // end of each of the four planes must be among them.
            for (size_t n : f.block_sizes) ends.push_back(end += n);
            for (size_t p = 1; p <= 4; ++p) EXPECT_NE(std::find(ends.begin(), ends.end(), p * plane_size), ends.end());
            // The file's columns start at the byte column holding the margin.
            const int first = left & ~7;
            // With a margin of 13 the file starts at screen column 8, so its first five columns
            // are not part of the picture. Of 96 columns 91 are compared, and the picture's first
            // pixel is column 5 of the file.
            wrong = wrong_pixels(colors, c.width, c.height, c.file_width - (left - first), left, top, [&](int x, int y) {
                const size_t column = static_cast<size_t>(x - first);
                int index = 0;
                for (size_t p = 0; p < 4; ++p) {
                    const uint8_t b = f.stream[p * plane_size + row_of(y) * (w / 8) + column / 8];
                    // The leftmost pixel is the top bit of a byte, and plane p supplies bit p of
                    // the colour index.
                    if (b & (0x80 >> (column % 8))) index |= 1 << p;
                }
                return index;
            });
        }
        EXPECT_EQ(wrong, 0u);
        std::filesystem::remove(host_file("PIC.PIC"));
    }
}

TEST(PictorBlock, MarkerAndRuns) {
    // Every value twice except 7 once: 7 is the marker and stands alone.
    std::vector<uint8_t> all_values;
    for (int v = 0; v < 256; ++v) all_values.insert(all_values.end(), v == 7 ? 1 : 2, static_cast<uint8_t>(v));
    std::vector<uint8_t> all_coded;
    // A literal 7 would be read as a marker, so even the single one is coded as a run of length 1.
    // The pairs stay as they are, since a run code takes three bytes.
    for (int v = 0; v < 256; ++v) {
        if (v == 7) {
            all_coded.insert(all_coded.end(), {7, 1, 7});
        } else {
            all_coded.insert(all_coded.end(), 2, static_cast<uint8_t>(v));
        }
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        uint8_t marker;
        std::vector<uint8_t> coded;
    };
    // The marker is the smallest value missing from the block, or the rarest when none is missing.
    // Runs of three or more are coded, up to 255 with a one-byte count; 256 needs the long form 0,
    // 0, 0, 1, 2, which is marker, zero, count and value.
    const Case cases[] = {
        {"300 zeros: a 16-bit count", std::vector<uint8_t>(300, 0), 1, {1, 0, 44, 1, 0}},
        {"the first absent value", {0, 0, 0, 1, 2, 4}, 3, {3, 3, 0, 1, 2, 4}},
        {"a lone marker", all_values, 7, all_coded},
        {"runs of 1, 2, 3 and 255", [] {
             std::vector<uint8_t> v{5, 6, 6, 9, 9, 9};
             v.insert(v.end(), 255, 8);
             return v;
         }(), 0, {5, 6, 6, 0, 3, 9, 0, 255, 8}},
        {"256 equal", std::vector<uint8_t>(256, 2), 0, {0, 0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = pack_pic_block(c.in);
        ASSERT_GE(block.size(), 5u);
        EXPECT_EQ(le16_at(block, 0), block.size());
        EXPECT_EQ(le16_at(block, 2), c.in.size());
        EXPECT_EQ(block[4], c.marker);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 5, block.end()), c.coded);
    }
}

TEST_F(FormatWriterTest, ColorixAndEgaPaintFilesHoldTheWholeScreen) {
    struct Case {
        const char* name;
        const Format& (*format)();
        Screen screen;
        const char* typed;  // the EGA Paint question
        size_t size;
        uint16_t lines = 480;  // the mode's
    };
    // The sizes follow from the whole screen, not from the picture: 640 * 480 bytes for 256
    // colours and half of that for 16, after a 10-byte head and three bytes per colour. An EGA
    // Paint file has a 16-byte palette and four planes of 80 bytes a row.
    const Case cases[] = {
        {"ColoRIX 256", colorix_format, Screen::C256, "", 10 + 768 + 640 * 480},
        {"ColoRIX 16", colorix16_format, Screen::C16Ega, "N", 10 + 48 + 320 * 480},
        {"ColoRIX 16 from the DAC", colorix16_format, Screen::C16Dac, "N", 10 + 48 + 320 * 480},
        // Above 480 lines no EGA Paint question: the whole 800 x 600 screen.
        {"ColoRIX 16 on 800 x 600", colorix600_format, Screen::C16Svga, "", 10 + 48 + 400 * 600, 600},
        {"EGA Paint", colorix16_format, Screen::C16Ega, "Y", 16 + 4 * 80 * 480},
        {"EGA Paint from the DAC", colorix16_format, Screen::C16Dac, "Y", 16 + 4 * 80 * 480},
        {"EGA Paint of 350 lines", colorix350_format, Screen::C16Ega, "Y", 16 + 4 * 80 * 350, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 203, h = 70, left = 17, top = 9;
        const std::vector<Rgb> colors = show(c.screen, w, h, left, top);
        // Set after show(), so the 350-line case uses the ordinary 16-colour screen and just tells
        // the writer that it is shorter. The picture covers rows 9 to 78 and lies inside every
        // height in the table.
        screen_mode.screen_height = c.lines;
        const size_t width = screen_mode.screen_width, plane_bytes = width / 8;
        const auto b = read_bytes(save(c.format(), c.typed));
        ASSERT_EQ(b.size(), c.size);
        size_t wrong = 0;
        if (*c.typed == 'Y') {
            EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 16), expected_palette(3, 16));
            // Whole planes in the order 0, 2, 1, 3.
            const std::array<int, 4> slot = {0, 2, 1, 3};
            // slot[p] is the place of plane p in the file, so planes 1 and 2 are swapped. Each
            // plane is stored whole, which makes its start a multiple of plane_bytes * lines.
            wrong = wrong_pixels(colors, w, h, w, left, top, [&](int x, int y) {
                int index = 0;
                for (int p = 0; p < 4; ++p) {
                    const uint8_t byte =
                        b[16 + static_cast<size_t>(slot[p]) * plane_bytes * c.lines + static_cast<size_t>(y) * plane_bytes + x / 8];
                    if (byte & (0x80 >> (x % 8))) index |= 1 << p;
                }
                return index;
            });
        } else {
            const bool c256 = c.screen == Screen::C256;
            EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIX3");
            EXPECT_EQ(le16_at(b, 4), width);
            EXPECT_EQ(le16_at(b, 6), c.lines);
            EXPECT_EQ(b[8], 0xAF);
            EXPECT_EQ(b[9], 0);
            const size_t palette_end = 10 + (c256 ? 768 : 48);
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 10, b.begin() + static_cast<std::ptrdiff_t>(palette_end)),
                      expected_palette(4, c256 ? 256 : 16));
            wrong = wrong_pixels(colors, w, h, w, left, top, [&](int x, int y) {
                // A 16-colour row holds its four plane rows one after the other, so it is width /
                // 2 bytes long: 4 * 80 = 320 on a 640-pixel screen. Here the planes are in plain
                // order, unlike in the EGA Paint file.
                const size_t row = palette_end + static_cast<size_t>(y) * (c256 ? width : width / 2);
                if (c256) return static_cast<int>(b[row + static_cast<size_t>(x)]);
                int index = 0;
                for (size_t p = 0; p < 4; ++p) {
                    if (b[row + p * plane_bytes + static_cast<size_t>(x) / 8] & (0x80 >> (x % 8))) index |= 1 << p;
                }
                return index;
            });
        }
        EXPECT_EQ(wrong, 0u);
        std::filesystem::remove(host_file(std::string("PIC.") + c.format().ext));
    }
}

TEST(ColorixStandardScreen, FollowsTheModesSize) {
    struct Case {
        bool color256;
        uint16_t width, height;
        const char* extension;
        uint16_t standard_width, standard_height;
    };
    // The size can differ from the mode's own: 16 colours at 640 x 400 are given the 480-line
    // screen, and 256 colours at 1280 x 1024 come down to 1024 x 768.
    const Case cases[] = {
        {false, 640, 350, "SCR", 640, 350}, {false, 640, 400, "SCP", 640, 480}, {false, 800, 600, "SCG", 800, 600},
        {false, 1024, 768, "SCU", 1024, 768}, {true, 320, 200, "SCI", 320, 200}, {true, 640, 350, "SCW", 640, 350},
        {true, 640, 400, "SCL", 640, 400},    {true, 360, 480, "SCQ", 360, 480},  {true, 640, 480, "SCF", 640, 480},
        {true, 720, 540, "SCY", 720, 540},    {true, 800, 600, "SCN", 800, 600},  {true, 1280, 1024, "SCO", 1024, 768},
    };
    for (const Case& c : cases) {
        const StandardScreen s = standard_screen(c.color256, c.width, c.height);
        EXPECT_EQ(s.extension, c.extension) << c.width << " x " << c.height;
        EXPECT_EQ(s.width, c.standard_width) << c.extension;
        EXPECT_EQ(s.height, c.standard_height) << c.extension;
    }
}

// The packed 16-colour layout: ColoRIX is refused before any dialog, Pictor
// after its question; neither makes a file.
TEST_F(FormatWriterTest, PackedLayoutRefusals) {
    struct Case {
        const Format& (*format)();
        const char* typed;
    };
    // The ColoRIX script is just the Enter for the message. For Pictor the first Y accepts the
    // name, the second answers its own question, and then comes the Enter. One bell and an empty
    // script show that the refusal came at the expected point.
    for (const Case& c : {Case{colorix16_format, "\r"}, Case{pictor_format, "YY\r"}}) {
        SCOPED_TRACE(c.format().name);
        show(Screen::C16Packed, 40, 20, 0, 0);
        const int bells = pc::bell_count();
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        keys(c.typed);
        EXPECT_EQ(run([&] { c.format().write(name); }), 0);
        EXPECT_TRUE(host_.keys.empty());
        EXPECT_EQ(pc::bell_count(), bells + 1);
        restore_all_areas();
        EXPECT_TRUE(files().empty());
    }
}

TEST(ByteRun1, RunsAndLiteralGroups) {
    std::vector<uint8_t> alternating(300);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<uint8_t>(i & 1 ? 9 : 4);
    std::vector<uint8_t> want_alternating;
    // A literal group holds at most 127 bytes, so 300 bytes without any run split into 127, 127
    // and 46, with control bytes 126, 126 and 45.
    for (size_t start = 0; start < 300; start += 127) {
        const size_t n = std::min<size_t>(127, 300 - start);
        want_alternating.push_back(static_cast<uint8_t>(n - 1));
        want_alternating.insert(want_alternating.end(), alternating.begin() + static_cast<std::ptrdiff_t>(start),
                                alternating.begin() + static_cast<std::ptrdiff_t>(start + n));
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> in, out;
    };
    // A run of n has the control byte 257 - n and is at most 127 long: 0x82 for 127 and 211 for
    // 46. 128 equal bytes are therefore one full run and a lone byte, coded as a literal of one.
    // In the fifth group of values a pair ends the literal before it, so 7 bytes grow to 10.
    const Case cases[] = {
        {"300 equal", std::vector<uint8_t>(300, 7), {0x82, 7, 0x82, 7, 211, 7}},
        {"alternating", alternating, want_alternating},
        {"two equal end a literal", {1, 2, 3, 3, 4}, {1, 1, 2, 0xFF, 3, 0, 4}},
        {"lone bytes between pairs: the longest output", {1, 2, 2, 3, 4, 4, 5}, {0, 1, 0xFF, 2, 0, 3, 0xFF, 4, 0, 5}},
        {"lone byte", {5}, {0, 5}},
        {"empty", {}, {}},
        {"128 equal", std::vector<uint8_t>(128, 0), {0x82, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is sized for the worst case first and then cut to the length the packer
        // returns.
        std::vector<uint8_t> out(byterun1_bound(c.in.size()));
        out.resize(byterun1_pack(c.in, out));
        EXPECT_EQ(out, c.out);
    }
}

// Every way out of a dialog leaves the disk as the answers say: nothing
// after Escape, the palette file alone after N to the CUT question.
TEST_F(FormatWriterTest, CancelledSavesLeaveNoFile) {
    struct Case {
        const Format& (*format)();
        const char* typed;
        std::vector<std::string> after;
    };
    // The first key answers the naming question, so a lone Escape or N ends the save there. In the
    // two-key CUT cases, Y lets the palette file be written and the second key declines the
    // picture.
    const Case cases[] = {
        {bmp_format, "\x1b", {}},     {bmp_format, "N", {}},          {pcx_format, "\x1b", {}},
        {targa_format, "N", {}},       {cut_format, "\x1b", {}},      {cut_format, "YN", {"PIC.PAL"}},
        {cut_format, "Y\x1b", {"PIC.PAL"}},     {tiff_format, "\x1b", {}},
        {iff_format, "\x1b", {}},     {pictor_format, "\x1b", {}},   {colorix_format, "\x1b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format().name << " " << c.typed);
        show(Screen::C256, 64, 16, 0, 0);
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        keys(c.typed);
        EXPECT_EQ(run([&] { c.format().write(name); }), 0);
        EXPECT_TRUE(host_.keys.empty());
        restore_all_areas();
        EXPECT_EQ(files(), c.after);
        // files() returns a finished list of names, so removing the files does not disturb the
        // loop. The directory must be empty for the next case.
        for (const std::string& f : files()) std::filesystem::remove(host_file(f));
    }
}

// Without memory for its work areas a save makes no file. BMP and Targa (the
// run table of a compressed file), Pictor and ColoRIX say so once their
// questions are answered; the IFF save takes its areas first and ends at
// once with -5, asking and showing nothing.
TEST_F(FormatWriterTest, NoRoomForWorkAreasMakesNoFile) {
    struct Case {
        const Format& (*format)();
        const char* typed;
        size_t keep;  // near heap left: the output buffer takes what there is
        int16_t result;
        bool shown;  // "Not enough memory" on the screen
    };
    const Case cases[] = {
        {bmp_format, "YY\r", 6000, 0, true},          {targa_format, "YYY\r", 6000, 0, true},
        {pictor_format, "Y\r", 6000, 0, true},        {colorix_format, "Y\r", 6000, 0, true},
        {iff_format, "", 2000, WRITE_NO_MEMORY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format().name);
        show(Screen::C256, 640, 100, 0, 0);
        // Worked out after show(), so that whatever the screen setup uses is already gone from the
        // heap and exactly `keep` bytes are left for the writer.
        const size_t take = pc::dos::near_available() - c.keep;
        ASSERT_TRUE(pc::dos::near_reserve(take));
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        keys(c.typed);
        // Starts at a value that no case expects, so a writer that never returned a result would
        // be noticed.
        int16_t result = 1;
        EXPECT_EQ(run([&] { result = c.format().write(name); }), 0);
        // Given back before the checks, so the next case starts with a full heap even when a check
        // fails.
        pc::dos::near_release(take);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(host_.keys.empty());
        // A message still on the screen shows as a saved area in use. It has to be looked at
        // before restore_all_areas() takes the areas down.
        EXPECT_EQ(writer.areas_in_use != 0, c.shown);
        restore_all_areas();
        EXPECT_TRUE(files().empty());
    }
}

// A write that fails (a file-size limit, as on a full disk) removes what it
// wrote and keeps the file it would have replaced.
TEST_F(FormatWriterTest, FailedWriteKeepsTheReplacedFile) {
    struct Case {
        const Format& (*format)();
        const char* typed;  // after Y and N (keep the name) at the naming dialog
        rlim_t limit;
    };
    // The limits stop the write at different stages: 100 bytes fall within a TIFF or BMP-like
    // header and palette, larger ones within the picture data. For CUT, 4000 leaves room for the
    // 2048-byte palette file, so the failure hits the picture.
    const Case cases[] = {
        {bmp_format, "N", 20000}, {bmp_format, "Y", 1000},  {pcx_format, "N", 2000},
        {targa_format, "YN", 5000}, {targa_format, "NY", 100}, {cut_format, "", 4000},
        {tiff_format, "N", 100},    {tiff_format, "N", 20000}, {tiff_format, "Y", 30000},
        {iff_format, "NN", 100},    {iff_format, "NY", 2000},  {iff_format, "YN", 40000},
        {pictor_format, "", 100},   {pictor_format, "", 9000}, {colorix_format, "", 500},
        {colorix_format, "", 100000},
    };
    for (const Case& c : cases) {
        const Format& f = c.format();
        SCOPED_TRACE(testing::Message() << f.name << " " << c.typed);
        show(Screen::C256, 640, 480, 0, 0, pattern);
        const std::string target = std::string("PIC.") + f.ext;
        // The existing file makes the naming dialog ask one question more, whose N in the script
        // keeps the name and so replaces this file.
        write_host_file(target, "old");
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        // The CUT save writes its palette file first (a new name).
        keys(std::string(f.ext) == "CUT" ? "Y" : "");
        keys("YN");
        keys(c.typed);
        keys("\r");  // "Press Enter to continue"
        std::vector<uint8_t> shown;
        {
            // The limit ends with the braces, so it holds for the save alone and not for the
            // checks or the next case's files.
            const FileSizeLimit full(c.limit);
            EXPECT_EQ(run([&] { f.write(name); }), 0);
        }
        EXPECT_TRUE(host_.keys.empty());
        restore_all_areas();
        EXPECT_EQ(read_bytes(host_file(target)), (std::vector<uint8_t>{'o', 'l', 'd'}));
        std::vector<std::string> expected{target};
        // The palette was complete before the picture failed, so it remains. The list is sorted
        // afterwards because files() is compared in name order.
        if (std::string(f.ext) == "CUT") expected.insert(expected.end() - 1, "PIC.PAL");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files(), expected);
        for (const std::string& file : files()) std::filesystem::remove(host_file(file));
    }
}

// The save-screen path: no dialog, the name given, and 24 bits from a
// hi-colour screen.
TEST_F(FormatWriterTest, SaveScreenWritesThePcxFileWithoutADialog) {
    for (Screen kind : {Screen::C256, Screen::C16Ega, Screen::Hi15}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::vector<Rgb> colors = show(kind, 120, 50, 8, 8);
        // With this flag set, write_pcx takes its name from save_screen_name and ignores the one
        // passed in. It is cleared right after the call, before the checks, as the settings are
        // shared with later cases.
        settings.save_screen_pcx = 1;
        std::strcpy(settings.save_screen_name.data(), "C:\\SHOT.PCX");
        std::array<char, kOutputNameSize> name{"C:\\PIC"};
        EXPECT_EQ(run([&] { write_pcx(name); }), 0);  // no key asked for
        settings.save_screen_pcx = 0;
        restore_all_areas();
        const auto bytes = read_bytes(host_file("SHOT.PCX"));
        ASSERT_GT(bytes.size(), 128u);
        // Byte 65 is the number of planes: three 8-bit ones for hi-colour, one for 256 colours and
        // four 1-bit ones for 16.
        EXPECT_EQ(bytes[65], kind == Screen::Hi15 ? 3 : kind == Screen::C256 ? 1 : 4);
        expect_peers_read(pcx_format(), host_file("SHOT.PCX"), colors, 120, 50);
        std::filesystem::remove(host_file("SHOT.PCX"));
    }
}

TEST_F(FormatWriterTest, SaveScreenWithoutMemorySaysSoAndMakesNoFile) {
    show(Screen::C256, 120, 50, 8, 8);
    settings.save_screen_pcx = 1;
    std::strcpy(settings.save_screen_name.data(), "C:\\SHOT.PCX");
    // Leaves the heap one byte short of the buffer this path needs, which tests the boundary
    // itself.
    const size_t take = pc::dos::near_available() - (kSaveScreenBuffer - 1);
    ASSERT_TRUE(pc::dos::near_reserve(take));
    std::array<char, kOutputNameSize> name{"C:\\PIC"};
    keys("\r");  // "Press Enter to continue"
    EXPECT_EQ(run([&] { write_pcx(name); }), 0);
    pc::dos::near_release(take);
    settings.save_screen_pcx = 0;
    EXPECT_TRUE(host_.keys.empty());
    EXPECT_TRUE(files().empty());
}

// Pictor, PC Paint, ColoRIX and EGA Paint saves shown again by kavo's own
// readers: the screen the reader draws holds the saved picture in its
// colours (within what a 6-bit DAC or an EGA register shows). A Pictor file
// holds the picture's area from `first` (16-colour Pictor files from the
// byte column of the left margin, whole bytes only; PC Paint files an even
// width) and is shown at the reader's origin; ColoRIX and EGA Paint files
// hold the whole screen and are shown at the top left.
struct OwnReaderCase {
    const char* name;
    const Format& (*format)();
    Screen screen;
    const char* typed;
    bool whole_screen;
    int first;  // the screen column of the file's first column (-1: the left margin)
    // With `first`, this limits the comparison to columns that the file really has. For
    // pictor_planes_ega the file covers screen columns 16 to 215, so the picture's last four
    // columns, 216 to 219, are left out.
    int kept;   // columns the file holds from there
};

class SavesReadByKavo : public FormatWriterTest, public ::testing::WithParamInterface<OwnReaderCase> {};

TEST_P(SavesReadByKavo, ShowTheSavedPictureAgain) {
    const OwnReaderCase& c = GetParam();
    const int w = 203, h = 70, left = 17, top = 9;
    const std::vector<Rgb> colors = show(c.screen, w, h, left, top);
    const std::vector<uint8_t> bytes = read_bytes(save(c.format(), c.typed));
    // The reader kit's run replaces the virtual PC: this comes last.
    kit::Options options;
    // Set through a hook because the kit sets up a machine of its own, so a value assigned here
    // beforehand would belong to the old one.
    options.before = [] { settings.auto_resolution = 1; };
    const kit::Result r = kit::show(c.format().ext, bytes, SHOW_ON_SCREEN, options);
    ASSERT_EQ(r.status, 0);
    const pc::Frame frame = scanned_frame();
    const int first = c.first < 0 ? left : c.first;
    // A whole-screen file keeps the picture's place, so its rows start at `top` again and columns
    // are unchanged. A file of the picture alone is placed at the origin the reader chose.
    const int at_x = c.whole_screen ? 0 : r.header.origin_x, at_y = c.whole_screen ? top : r.header.origin_y;
    size_t wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = left; x < std::min(left + w, first + c.kept); ++x) {
            const Rgb want = colors[static_cast<size_t>(y * w + x - left)];
            // Goes from the saved screen to the shown one through the file's first column. With
            // `first` 16 and a margin of 17, the picture's first pixel appears one column right of
            // the origin.
            const int sx = at_x + x - first, sy = at_y + y;
            ASSERT_LT(sx, frame.width);
            ASSERT_LT(sy, frame.height);
            const uint32_t got = scanned_pixel(frame, sx, sy);
            // Cutting a component to six bits loses up to 3, so a difference of 4 is still
            // accepted. The mask picks one byte of the packed pixel, which has red at bit 16,
            // green at bit 8 and blue at bit 0.
            const auto off = [](uint32_t a, uint8_t b) { return std::abs(static_cast<int>(a & 0xFF) - b) > 4; };
            // A pixel counts once, however many of its components are off.
            wrong += off(got >> 16, want.red) || off(got >> 8, want.green) || off(got, want.blue) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// For the picture files `kept` is the width after the writer's rounding, 203, 200 or 202. For the
// whole-screen files it is the screen width, so the picture's own right edge ends the comparison.
INSTANTIATE_TEST_SUITE_P(
    Formats, SavesReadByKavo,
    ::testing::Values(OwnReaderCase{"pictor_256", pictor_format, Screen::C256, "", false, -1, 203},
                      OwnReaderCase{"pictor_planes_ega", pictor_format, Screen::C16Ega, "Y", false, 16, 200},
                      OwnReaderCase{"pc_paint_ega", pictor_format, Screen::C16Ega, "N", false, -1, 202},
                      OwnReaderCase{"colorix_256", colorix_format, Screen::C256, "", true, 0, 640},
                      OwnReaderCase{"colorix_16_dac", colorix16_format, Screen::C16Dac, "N", true, 0, 640},
                      OwnReaderCase{"colorix_16_800x600", colorix600_format, Screen::C16Svga, "", true, 0, 800},
                      OwnReaderCase{"ega_paint", colorix16_format, Screen::C16Ega, "Y", true, 0, 640}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace kavo::test
