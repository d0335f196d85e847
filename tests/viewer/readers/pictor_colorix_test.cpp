// The Pictor / PC Paint and ColoRIX / EGA Paint readers: files written by
// the test from the layouts (no peer tool reads them), shown through the
// reader kit or show_file, and compared with the pictures they were made
// from; planar pictures preloaded and shown from memory equal those drawn
// straight on the screen; broken and hostile files end with their status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/readers/peer_picture.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/display/palette.h"
#include "viewer/readers/colorix.h"
#include "viewer/readers/pictor.h"
#include "viewer/runtime/fixed_text.h"

namespace kavo {
namespace {

using Bytes = std::vector<uint8_t>;

using test::put16;

// The two vectors must be different objects, because inserting a vector's own range into itself is
// undefined.
void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A picture of palette indices, top row first.
struct Picture {
    // The index vector must hold width * height entries. The accessor does not check its
    // arguments, so callers keep x and y inside the picture.
    uint16_t width = 0, height = 0;
    Bytes index;
    uint8_t at(uint32_t x, uint32_t y) const { return index[y * width + x]; }
};

Picture make_indices(uint16_t width, uint16_t height, unsigned colors) {
    Picture p{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        // The left third of a row holds y / 3, one value for three rows running, which gives the
        // run coder something to pack. To the right each step adds 5 modulo the colour count, so
        // with 16 or 256 colours neighbours there always differ: at width 300 and 256 colours,
        // pixel (100, 0) is 500 % 256 = 244 and the next one 249.
        for (uint32_t x = 0; x < width; ++x) {
            // Flat stretches (runs) beside changing ones.
            p.index.push_back(static_cast<uint8_t>((x < width / 3 ? y / 3 : x * 5 + y * 3) % colors));
        }
    }
    return p;
}

// ---- Pictor files ----

// Marker runs for a block's data: runs of 4 or more and every byte equal
// to the marker as marker, count (0 and a 16-bit count above 255), value.
Bytes code_runs(const Bytes& data, uint8_t marker) {
    Bytes out;
    // Each pass takes the longest run starting at i, up to 65535 because that is the largest count
    // the 16-bit form can hold. The byte at i matches itself, so a run has at least one byte and
    // the loop moves forward.
    for (size_t i = 0; i < data.size();) {
        size_t j = i;
        while (j < data.size() && data[j] == data[i] && j - i < 65535) ++j;
        const size_t n = j - i;
        // A coded run costs three bytes, so three equal bytes gain nothing and stay as they are. A
        // byte equal to the marker has to be coded even when alone, or a decoder would take it for
        // the start of a run: one 0xAA under marker 0xAA becomes AA 01 AA.
        if (n >= 4 || data[i] == marker) {
            out.push_back(marker);
            if (n <= 255) {
                out.push_back(static_cast<uint8_t>(n));
            } else {
                // The zero in the place of the 8-bit count announces that a 16-bit count follows.
                // A run of 1000 nines becomes AA 00 E8 03 09.
                out.push_back(0);
                put16(out, static_cast<unsigned>(n));
            }
            out.push_back(data[i]);
        } else {
            out.insert(out.end(), n, data[i]);
        }
        i = j;
    }
    return out;
}

// The block count and the blocks of a stream cut every `block` bytes (so
// rows run on into the next block).
Bytes pic_blocks(const Bytes& stream, size_t block, uint8_t marker = 0xAA) {
    Bytes out;
    // The division rounds up so that a shorter last block is counted too: 1400 bytes cut every
    // 1150 give (1400 + 1149) / 1150 = 2 blocks.
    put16(out, static_cast<unsigned>((stream.size() + block - 1) / block));
    for (size_t at = 0; at < stream.size(); at += block) {
        const Bytes data(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + block)));
        // Each block is coded by itself, so a run in the stream that passes a block's end is split
        // into two runs.
        const Bytes coded = code_runs(data, marker);
        // The packed size covers the block's own 5-byte header as well: two size words and the
        // marker. The unpacked size that follows counts picture bytes only. Both are 16-bit words,
        // which limits the block length a caller can choose.
        put16(out, static_cast<unsigned>(coded.size() + 5));
        put16(out, static_cast<unsigned>(data.size()));
        out.push_back(marker);
        append(out, coded);
    }
    return out;
}

// Builds the 17 fixed bytes and then the palette. The plane byte lands at offset 10, and the
// palette size word at offset 15 is taken from the vector's length whatever the type says, which
// is how the broken files below get sizes that do not fit their type.
Bytes pic_header(uint16_t width, uint16_t height, uint8_t plane_byte, uint16_t type, const Bytes& palette) {
    Bytes f;
    put16(f, kPictorId);
    put16(f, width);
    put16(f, height);
    put16(f, 0);
    put16(f, 0);
    f.insert(f.end(), {plane_byte, 0xFF, 'M'});
    put16(f, type);
    put16(f, static_cast<unsigned>(palette.size()));
    append(f, palette);
    return f;
}

// The unpacked stream of a picture in a Pictor layout, bottom row first.
enum class Layout { Indexed, Packed, Planar };
// Planar writes each plane as a whole picture before the next one starts, Packed puts two pixels
// in a byte with the left one in the high half, and Indexed uses a byte a pixel. The plane count
// matters only for Planar.
Bytes pic_stream(const Picture& p, Layout layout, unsigned planes = 4) {
    Bytes s;
    if (layout == Layout::Planar) {
        for (unsigned plane = 0; plane < planes; ++plane) {
            // The test comes before the decrement, so the body sees height - 1 down to 0 and the
            // unsigned counter is never used after it wraps.
            for (uint32_t y = p.height; y-- > 0;) {
                for (uint32_t x0 = 0; x0 < p.width; x0 += 8) {
                    uint8_t b = 0;
                    // The leftmost pixel goes to the top bit. Where the width is no multiple of 8,
                    // the inner loop stops at the row's end and the remaining low bits stay 0.
                    // Index 5 sets its bit in planes 0 and 2.
                    for (uint32_t i = 0; i < 8 && x0 + i < p.width; ++i) {
                        if (p.at(x0 + i, y) >> plane & 1) b = static_cast<uint8_t>(b | 0x80 >> i);
                    }
                    s.push_back(b);
                }
            }
        }
        return s;
    }
    for (uint32_t y = p.height; y-- > 0;) {
        if (layout == Layout::Indexed) {
            for (uint32_t x = 0; x < p.width; ++x) s.push_back(p.at(x, y));
        } else {
            // Needs indices below 16, since a larger right-hand pixel would spill into the left
            // one's half. The last pixel of an odd width would be dropped, so the packed pictures
            // here have even widths.
            for (uint32_t x = 0; x + 1 < p.width; x += 2) s.push_back(static_cast<uint8_t>(p.at(x, y) << 4 | p.at(x + 1, y)));
        }
    }
    return s;
}

// 6-bit levels for `colors` entries, red, green, blue.
Bytes six_bit_palette(unsigned colors) {
    Bytes b;
    // The formulas repeat every 64 entries, so in a 256-colour palette entries 1, 65, 129 and 193
    // are the same colour. A comparison of screen colours cannot tell such indices apart; the
    // tests that compare index bytes can.
    for (unsigned i = 0; i < colors; ++i) {
        b.insert(b.end(), {static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5 + 20) % 64), static_cast<uint8_t>(63 - i % 64)});
    }
    // Entry 0 would otherwise be (0, 20, 63). White at the top level lets tests check that 63
    // comes out as 252. The palette must have at least one entry.
    b[0] = b[1] = b[2] = 63;
    return b;
}

// 16 colours of 6-bit levels that a 16-colour screen shows as they are
// (0, 21, 42, 63: what its EGA registers hold), none the standard ones.
Bytes six_bit_ega_levels() {
    Bytes b;
    // Red steps through the four levels while green changes every fourth entry, so no two of the
    // 16 colours are equal. Entry 0 is (21, 0, 42) and entry 5 is (42, 21, 0).
    for (unsigned i = 0; i < 16; ++i) {
        b.insert(b.end(), {static_cast<uint8_t>((i + 1) % 4 * 21), static_cast<uint8_t>(i / 4 * 21),
                           static_cast<uint8_t>((i + i / 4 + 2) % 4 * 21)});
    }
    return b;
}

// The rows a reader put as a picture at the picture's own origin.
Bytes picture_of(const kit::Result& r, uint16_t width, uint16_t height) {
    // Works on a copy so that the caller's result keeps its screen positions. Taking the origin
    // away puts the picture's corner at (0, 0), and the bytes can then be compared directly with
    // the indices the file was made from.
    kit::Result moved = r;
    for (kit::Row& row : moved.rows) {
        row.x = static_cast<uint16_t>(row.x - r.header.origin_x);
        row.y = static_cast<uint16_t>(row.y - r.header.origin_y);
    }
    return moved.picture(width, height);
}

// 16 EGA register values, none standard.
Bytes ega_values() {
    Bytes v;
    // Multiplying by the odd number 11 keeps the 16 values distinct after the mask to 6 bits. The
    // first ones are 5, 16, 27 and 38.
    for (unsigned i = 0; i < 16; ++i) v.push_back(static_cast<uint8_t>((i * 11 + 5) & 0x3F));
    return v;
}

// The colour of each index as the file gives it (8 bits a component).
std::vector<uint32_t> colors_of_six_bit(const Bytes& palette) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        // Levels are multiplied by four, so 63 gives 252 and not 255, the same scaling the tests
        // expect in the reader's file_palette.
        out.push_back(uint32_t{palette[i] * 4u} << 16 | uint32_t{palette[i + 1] * 4u} << 8 | palette[i + 2] * 4u);
    }
    return out;
}

std::vector<uint32_t> colors_of_ega(const Bytes& values) {
    std::vector<uint32_t> out;
    for (const uint8_t v : values) {
        const Rgb c = ega_to_rgb(v);
        out.push_back(uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);
    }
    return out;
}

// The pixels of `p` that the screen does not show in their colour at (left, top).
size_t pixels_off(const Picture& p, const std::vector<uint32_t>& colors, int left, int top) {
    // Turns the indices into colours and leaves the scan of the screen to the overload for peer
    // pictures. The colour list must have an entry for every index in the picture.
    return test::pixels_off(test::make_picture(p.width, p.height, [&](int x, int y) { return colors[p.at(x, y)]; }), left, top,
                            test::kDacTolerance);
}

// The plane byte, palette type and layout of a row have to agree, since the file is built from all
// three without a check. Type 3 stands for 16 EGA values, and type 4 for red, green, blue triples
// in 6-bit levels.
struct PicCase {
    const char* name;
    uint8_t plane_byte;
    uint16_t palette_type;
    Layout layout;
    unsigned colors;
    uint16_t width, height;
    const char* description;
    int16_t color256;
};

class PictorPictures : public ::testing::TestWithParam<PicCase> {};

TEST_P(PictorPictures, ShowThePictureTheyWereMadeFrom) {
    const PicCase& c = GetParam();
    const Picture p = make_indices(c.width, c.height, c.colors);
    // The 16-colour cases with a type 4 palette use levels that a 16-colour screen can show as
    // they are. With six_bit_palette the pixel comparison would measure the rounding to EGA
    // registers instead of the reader.
    const Bytes palette = c.palette_type == 3 ? ega_values() : c.colors == 16 ? six_bit_ega_levels() : six_bit_palette(c.colors);
    Bytes f = pic_header(c.width, c.height, c.plane_byte, c.palette_type, palette);
    // With 300-byte rows, a block of 700 ends 100 bytes into the third row, so the reader must
    // carry a row over into the next block. In the 200 by 60 planar case a plane takes 1500 bytes,
    // and the third block runs from plane 0 into plane 1.
    append(f, pic_blocks(pic_stream(p, c.layout), 700));
    kit::Options options;
    options.color256 = c.color256;
    options.before = [] { settings.auto_resolution = 1; };
    const kit::Result r = kit::show("PIC", f, SHOW_ON_SCREEN, options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(text_of(r.header.description), c.description);
    EXPECT_EQ(r.header.needs_planar, c.layout == Layout::Planar ? 1 : 0);
    // A planar picture takes a 16-colour screen even with 256 colours on.
    EXPECT_EQ(screen_mode.kind, c.layout == Layout::Planar ? 0 : c.color256);
    const std::vector<uint32_t> colors = c.palette_type == 3 ? colors_of_ega(palette) : colors_of_six_bit(palette);
    EXPECT_EQ(pixels_off(p, colors, r.header.origin_x, r.header.origin_y), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PictorPictures,
    ::testing::Values(PicCase{"pictor_vga", 0x08, 4, Layout::Indexed, 256, 300, 40, "Pictor VGA", 1},
                      PicCase{"pc_paint_ega_from_ega_values", 0x04, 3, Layout::Packed, 16, 320, 50, "PC Paint EGA", 1},
                      PicCase{"pc_paint_ega_dac_palette_16_colours", 0x04, 4, Layout::Packed, 16, 98, 20, "PC Paint EGA", 0},
                      PicCase{"pictor_ega_on_256_colours", 0x31, 3, Layout::Planar, 16, 640, 480, "Pictor EGA", 1},
                      PicCase{"pictor_ega_dac_palette", 0x31, 4, Layout::Planar, 16, 200, 60, "Pictor EGA", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PictorBlocks, LongRunsAndRowsAcrossBlocksAndPaletteLevels) {
    // 100-pixel rows, bottom row first: the ten bottom rows are one run of
    // 1000 (a 16-bit count), and the blocks of 1150 bytes end inside a row.
    Picture p{100, 14, Bytes(1400, 0)};
    // Entries from 400 on are rows 4 to 13, which lead the bottom-up stream as 1000 nines. The
    // other rows have bit 0x10 set; 9 does not, so the run cannot grow past 1000 and its count is
    // known.
    for (size_t i = 0; i < p.index.size(); ++i) p.index[i] = static_cast<uint8_t>(i >= 400 ? 9 : (i * 7) | 0x10);
    Bytes palette = six_bit_palette(256);
    Bytes f = pic_header(p.width, p.height, 0x08, 4, palette);
    const Bytes stream = pic_stream(p, Layout::Indexed);
    const Bytes blocks = pic_blocks(stream, 1150);
    append(f, blocks);
    const kit::Result r = kit::decode("PIC", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(picture_of(r, p.width, p.height), p.index);
    EXPECT_EQ(r.header.file_palette[0], (Rgb{252, 252, 252}));  // 63 becomes 252
    EXPECT_EQ(r.header.color_count, 256);
    // The run is coded with a 16-bit count: marker, 0, 1000.
    const Bytes sixteen_bit = {0xAA, 0, 0xE8, 0x03, 9};
    // This looks at the test's own encoder: it proves that the file decoded above really held the
    // 16-bit count form.
    EXPECT_NE(std::search(blocks.begin(), blocks.end(), sixteen_bit.begin(), sixteen_bit.end()), blocks.end());
}

TEST(PictorBlocks, RunningOutOfBlocksStopsWithTheRowsDrawn) {
    const Picture p = make_indices(64, 20, 256);
    const Bytes stream = pic_stream(p, Layout::Indexed);
    // The block count is stored low byte first and is only 5 here, so its high byte is already 0
    // and changing the first byte alone sets a new count.
    Bytes blocks = pic_blocks(stream, 64 * 4);  // 5 blocks of 4 rows
    // Count 1: two blocks (the count and one more) give 8 rows.
    blocks[0] = 1;
    Bytes f = pic_header(p.width, p.height, 0x08, 4, six_bit_palette(256));
    append(f, blocks);
    const kit::Result r = kit::decode("PIC", f);
    // Using up the counted blocks is a normal end with status 0, unlike a file whose bytes stop
    // inside a block, which the table of broken files expects to be FILE_ERROR.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.rows.size(), 8u);
}

TEST(Viewpoint, FixedPaletteAndRowsFromOffset16) {
    Bytes f;
    put16(f, 800);
    put16(f, 3);
    // The two size words take 4 bytes, and the filler brings the file to offset 16, where the
    // pixels start.
    f.resize(16, 0x55);
    for (unsigned y = 0; y < 3; ++y) {
        for (unsigned x = 0; x < 800; ++x) f.push_back(static_cast<uint8_t>(x + y * 50));
    }
    const kit::Result r = kit::decode("PIC", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(text_of(r.header.description), "Viewpoint");
    EXPECT_EQ(r.header.width, 800);
    EXPECT_EQ(r.header.color_count, 256);
    // Index 0xFF has all bits set: the two blue bits give 3 * 84 and the three bits each of green
    // and red 7 * 36, all 252.
    EXPECT_EQ(r.header.file_palette[0xFF], (Rgb{252, 252, 252}));
    EXPECT_EQ(r.header.file_palette[0x4D], (Rgb{5 * 36, 1 * 36, 1 * 84}));  // blue 1, green 1, red 5
    // The rows as the screen (640 pixels wide here) takes them.
    ASSERT_EQ(r.rows.size(), 3u);
    for (unsigned y = 0; y < 3; ++y) {
        const Bytes& row = r.rows[y].bytes;
        ASSERT_GE(row.size(), 640u);
        // The source advances by the full 800 bytes of a file row though the screen is narrower,
        // so a reader that skipped too little of a clipped row would fail from the second row on.
        EXPECT_TRUE(std::equal(row.begin(), row.end(), f.begin() + 16 + y * 800)) << y;
    }
}

TEST(AvPictures, PaletteAt128AndRawRows) {
    Bytes f = {'A', 'V'};
    f.resize(128, 0);
    // Entry 1 of the palette is bytes 3, 4 and 5, that is 21, 28 and 35. The test expects them
    // unchanged, so these components are 8-bit values and are not multiplied by four.
    for (unsigned i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i * 7));
    for (unsigned i = 0; i < 320u * 200; ++i) f.push_back(static_cast<uint8_t>(i / 320 + i % 320));
    const kit::Result r = kit::decode("PIC", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.width, 320);
    EXPECT_EQ(r.header.height, 200);
    EXPECT_EQ(r.header.color_count, 256);
    EXPECT_EQ(r.header.file_palette[1], (Rgb{21, 28, 35}));
    // The pixels start at 128 + 768 = 896 and run to the end of the file, 64000 bytes for 320 by
    // 200.
    EXPECT_EQ(picture_of(r, 320, 200), Bytes(f.begin() + 128 + 768, f.end()));
}

// ---- ColoRIX and EGA Paint files ----

Bytes rix_file(const Picture& p, bool planar, const Bytes& palette) {
    // The header takes 10 bytes and the palette follows at once, so with 16 colours the pixels
    // begin at 10 + 48 = 58. Rows go from the top down, and a planar file keeps the four planes of
    // one row together, where a Pictor file holds each plane as a whole picture.
    Bytes f = {'R', 'I', 'X', '3'};
    put16(f, p.width);
    put16(f, p.height);
    f.insert(f.end(), {0xAF, 0});
    append(f, palette);
    for (uint32_t y = 0; y < p.height; ++y) {
        if (!planar) {
            for (uint32_t x = 0; x < p.width; ++x) f.push_back(p.at(x, y));
            continue;
        }
        for (unsigned plane = 0; plane < 4; ++plane) {
            // Only full groups of 8 pixels are written, so the planar pictures given to this
            // function have widths that are multiples of 8.
            for (uint32_t x0 = 0; x0 + 8 <= p.width; x0 += 8) {
                uint8_t b = 0;
                for (uint32_t i = 0; i < 8; ++i) {
                    if (p.at(x0 + i, y) >> plane & 1) b = static_cast<uint8_t>(b | 0x80 >> i);
                }
                f.push_back(b);
            }
        }
    }
    return f;
}

Bytes ega_paint_file(const Picture& p) {
    Bytes f = ega_values();
    // Plane 2 comes before plane 1 in this layout, and each plane is a whole picture. With 80
    // bytes a row, 480 rows take 16 + 4 * 80 * 480 = 153616 bytes and 350 rows take 112016. The
    // picture must be 640 pixels wide, as the loop below does not look at its width.
    for (const unsigned plane : {0u, 2u, 1u, 3u}) {
        for (uint32_t y = 0; y < p.height; ++y) {
            for (uint32_t x0 = 0; x0 < 640; x0 += 8) {
                uint8_t b = 0;
                for (uint32_t i = 0; i < 8; ++i) {
                    if (p.at(x0 + i, y) >> plane & 1) b = static_cast<uint8_t>(b | 0x80 >> i);
                }
                f.push_back(b);
            }
        }
    }
    return f;
}

TEST(Colorix, SciShowsInA256ColourModeWithPaletteTimesFour) {
    const Picture p = make_indices(320, 200, 256);
    const Bytes palette = six_bit_palette(256);
    const kit::Result r = kit::show("SCI", rix_file(p, false, palette));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(text_of(r.header.description), "ColoRIX");
    EXPECT_EQ(r.header.file_palette[0], (Rgb{252, 252, 252}));
    EXPECT_EQ(screen_mode.kind, 1);
    EXPECT_EQ(pixels_off(p, colors_of_six_bit(palette), r.header.origin_x, r.header.origin_y), 0u);
}

TEST(Colorix, SixteenColourPicturesGoToTheTopLeftWhateverTheMargins) {
    const Picture p = make_indices(200, 100, 16);
    const Bytes palette = six_bit_ega_levels();
    kit::Options options;
    options.before = [] {
        // These margins would put the picture at (80, 40) if the reader followed them. The pixel
        // comparison below uses (0, 0) and not the origin in the header, so it fails if they move
        // the picture.
        settings.left_margin_given = settings.top_margin_given = 1;
        settings.left_margin = 80;
        settings.top_margin = 40;
    };
    const kit::Result r = kit::show("SCG", rix_file(p, true, palette), SHOW_ON_SCREEN, options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.needs_planar, 1);
    EXPECT_EQ(screen_mode.kind, 0);  // 16 colours forced
    EXPECT_EQ(pixels_off(p, colors_of_six_bit(palette), 0, 0), 0u);
}

TEST(Colorix, ScpOfExactly153616BytesIsEgaPaintAndOfOtherLengthsColorix) {
    const Picture p = make_indices(640, 480, 16);
    const Bytes ega = ega_paint_file(p);
    ASSERT_EQ(ega.size(), kEgaPaintSize480);
    kit::Options options;
    options.before = [] { settings.auto_resolution = 1; };
    const kit::Result r = kit::show("SCP", ega, SHOW_ON_SCREEN, options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(text_of(r.header.description), "EGA Paint");
    EXPECT_EQ(r.header.height, 480);
    EXPECT_EQ(pixels_off(p, colors_of_ega(ega_values()), 0, 0), 0u);

    Bytes longer = ega;
    // One more byte is enough to leave the EGA Paint length. The same content is then read as
    // ColoRIX and refused, because it starts with the EGA values 5, 16, 27, 38.
    longer.push_back(0);
    EXPECT_EQ(kit::read_header("SCP", longer).status, NOT_VALID);  // no "RIX3" header
    const Picture q = make_indices(64, 8, 16);
    const kit::Result rix = kit::read_header("SCP", rix_file(q, true, six_bit_palette(16)));
    // A successful header read gives 1 here, while a picture decoded or shown to its end gives 0.
    EXPECT_EQ(rix.status, 1);
    EXPECT_EQ(text_of(rix.header.description), "ColoRIX");
}

TEST(Colorix, EgaPaintScrHolds350RowsInPlaneOrder0213) {
    const Picture p = make_indices(640, 350, 16);
    const Bytes f = ega_paint_file(p);
    ASSERT_EQ(f.size(), kEgaPaintSize350);
    const kit::Result r = kit::show("SCR", f);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.header.height, 350);
    EXPECT_EQ(pixels_off(p, colors_of_ega(ega_values()), 0, 0), 0u);
}

// On the largest 16-colour screen of the kit's board: rows below the screen
// and bytes right of it are left out, nothing is written past them.
TEST(Colorix, ScuLargerThanTheScreenIsClippedToIt) {
    const Picture p = make_indices(1280, 1024, 16);
    const Bytes palette = six_bit_ega_levels();
    kit::Options options;
    options.before = [] { settings.auto_resolution = 1; };
    const kit::Result r = kit::show("SCU", rix_file(p, true, palette), SHOW_ON_SCREEN, options);
    ASSERT_EQ(r.status, 0);
    // The size is read after the picture was shown, when screen_mode describes the screen it is
    // on.
    const uint16_t width = screen_mode.screen_width, height = screen_mode.screen_height;
    // Both limits must hold, or the picture would fit in one direction and the clipping there
    // would go untested.
    ASSERT_LT(width, 1280);
    ASSERT_LT(height, 1024);
    Picture visible{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) visible.index.push_back(p.at(x, y));
    }
    EXPECT_EQ(pixels_off(visible, colors_of_six_bit(palette), 0, 0), 0u);
}

// ---- Preloaded planar pictures ----

class PlanarPreload : public test::ReaderTest {
protected:
    // Shows one file twice and returns the scan of the direct drawing, with the scan of the
    // preloaded one in the last parameter. The first scan has to be taken before the preload steps
    // change the screen, and SHOW_PRELOAD must come before SHOW_PRELOADED. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::vector<uint32_t> shown_directly_and_preloaded(const std::string& name, const Bytes& f, std::vector<uint32_t>& preloaded) {
        write(name, f);
        EXPECT_EQ(show_file(name.c_str(), SHOW_ON_SCREEN, 0), 0);
        const std::vector<uint32_t> direct = screen(0, 0, screen_mode.screen_width, screen_mode.screen_height);
        EXPECT_EQ(show_file(name.c_str(), SHOW_PRELOAD, 0), 0);
        EXPECT_EQ(show_file(name.c_str(), SHOW_PRELOADED, 0), 0);
        preloaded = screen(0, 0, screen_mode.screen_width, screen_mode.screen_height);
        return direct;
    }
};

TEST_F(PlanarPreload, PlanarKindsFromMemoryEqualDirectDrawing) {
    settings.no_file_name = 1;
    const Picture p = make_indices(320, 120, 16);
    Bytes pic = pic_header(p.width, p.height, 0x31, 3, ega_values());
    append(pic, pic_blocks(pic_stream(p, Layout::Planar), 1000));
    const Picture full = make_indices(640, 350, 16);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"PLANES.PIC", pic},
        {"SIXTEEN.SCG", rix_file(p, true, six_bit_ega_levels())},
        {"EGAPAINT.SCR", ega_paint_file(full)},
    };
    for (const auto& [name, bytes] : files) {
        std::vector<uint32_t> preloaded;
        const std::vector<uint32_t> direct = shown_directly_and_preloaded(name, bytes, preloaded);
        EXPECT_EQ(direct, preloaded) << name;
        // Two blank screens would also be equal, so the direct scan must hold more than one colour
        // for the comparison above to mean anything.
        EXPECT_NE(std::count(direct.begin(), direct.end(), direct[0]), static_cast<std::ptrdiff_t>(direct.size())) << name;
    }
}

// ---- Descriptions (the menu's file information) and broken files ----

struct HostileCase {
    const char* name;
    const char* extension;
    // A function and not the bytes, so each file is built when its test runs and not while the
    // table is set up.
    std::function<Bytes()> file;
    int16_t status;
    // In pic_ends_inside_a_row the last three rows of the stream code to 46, 46 and 48 bytes.
    // Cutting 100 bytes takes the last two and part of the third, which leaves 32 - 3 = 29 rows.
    size_t rows;  // rows put (on a 256-colour screen) before the end
};

class HostileScreenFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileScreenFiles, EndWithTheirStatusAndMessage) {
    const HostileCase& c = GetParam();
    const Bytes f = c.file();
    for (const int colors256 : {1, 0}) {
        kit::Options options;
        options.color256 = static_cast<int16_t>(colors256);
        const kit::Result r = kit::show(c.extension, f, SHOW_ON_SCREEN, options);
        EXPECT_EQ(r.status, c.status) << colors256;
        // The expected row counts hold for the 256-colour screen only; with 16 colours just the
        // status is compared.
        if (colors256 != 0) {
            EXPECT_EQ(r.rows.size(), c.rows);
        }
    }
    const kit::Result preload = kit::show(c.extension, f, SHOW_PRELOAD);
    // A preload may run out of memory before it reaches the fault in the file, so either status is
    // accepted.
    EXPECT_TRUE(preload.status == c.status || preload.status == NO_MEMORY) << preload.status;
    std::array<char, MESSAGE_SIZE> message{};
    const std::string name = std::string("PICTURE.") + c.extension;
    // The message is made from the status in the table, not from a run's result. A case with
    // status 0 must leave the text empty.
    error_message(c.status, name.c_str(), message);
    const std::string expected = c.status == FILE_ERROR  ? "File error in " + name
                                 : c.status == NOT_VALID ? name + " is not a valid " + c.extension + " file"
                                                         : "";
    EXPECT_EQ(std::string(message.data()), expected);
}

Bytes cut(Bytes f, size_t size) {
    // A size beyond the end would lengthen the file with zeros, so callers pass one below the
    // current length.
    f.resize(size);
    return f;
}

Bytes pictor_vga(uint16_t width, uint16_t height) {
    Bytes f = pic_header(width, height, 0x08, 4, six_bit_palette(256));
    append(f, pic_blocks(pic_stream(make_indices(width, height, 256), Layout::Indexed), 4000));
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileScreenFiles,
    ::testing::Values(
        HostileCase{"pic_header_cut_short", "PIC", [] { return cut(pictor_vga(8, 8), 16); }, FILE_ERROR, 0},
        HostileCase{"pic_unknown_first_word", "PIC", [] { return Bytes(40, 0x11); }, NOT_VALID, 0},
        HostileCase{"pic_plane_byte_ff", "PIC",
                    [] {
                        Bytes f = pictor_vga(8, 8);
                        // Offset 10 is the plane byte, after five 16-bit words.
                        f[10] = 0xFF;
                        return f;
                    },
                    NOT_VALID, 0},
        HostileCase{"pic_ega_palette_of_17", "PIC", [] { return pic_header(8, 8, 0x04, 3, Bytes(17, 1)); }, FILE_ERROR, 0},
        HostileCase{"pic_rgb_palette_of_769", "PIC", [] { return pic_header(8, 8, 0x08, 4, Bytes(769, 1)); }, FILE_ERROR, 0},
        HostileCase{"pic_palette_cut_short", "PIC", [] { return cut(pic_header(8, 8, 0x08, 4, Bytes(768, 1)), 300); },
                    FILE_ERROR, 0},
        HostileCase{"pic_no_palette_but_a_size", "PIC", [] { return pic_header(8, 8, 0x08, 0, Bytes(3, 1)); }, FILE_ERROR, 0},
        HostileCase{"pic_65535_square_one_block", "PIC",
                    [] {
                        Bytes f = pic_header(65535, 65535, 0x08, 4, six_bit_palette(256));
                        // One block with packed size 10, unpacked size 1000 and marker 0xAA. Its
                        // data is a single run that claims 65535 bytes, more than the block
                        // declares, and a declared 1000 bytes would not fill even one row of
                        // 65535.
                        append(f, Bytes{1, 0, 10, 0, 0xE8, 3, 0xAA, 0xAA, 0, 0xFF, 0xFF, 7});
                        return f;
                    },
                    FILE_ERROR, 0},
        HostileCase{"pic_block_packed_size_below_5", "PIC",
                    [] {
                        Bytes f = pic_header(8, 2, 0x08, 4, six_bit_palette(256));
                        // The packed size of 4 is less than the block header's own 5 bytes, so
                        // subtracting the header from it would go below zero.
                        append(f, Bytes{1, 0, 4, 0, 16, 0, 0xAA});
                        return f;
                    },
                    FILE_ERROR, 0},
        HostileCase{"pic_ends_inside_a_row", "PIC", [] { Bytes f = pictor_vga(64, 32); return cut(f, f.size() - 100); },
                    FILE_ERROR, 29},
        HostileCase{"pic_pc_paint_rows_of_2000_bytes", "PIC",
                    [] {
                        Bytes f = pic_header(4000, 6, 0x04, 3, ega_values());
                        // Two pixels a byte make rows of 2000 bytes, so a block of 5000 holds two
                        // and a half of them. All six rows are still expected.
                        append(f, pic_blocks(pic_stream(make_indices(4000, 6, 16), Layout::Packed), 5000));
                        return f;
                    },
                    0, 6},
        HostileCase{"pic_palette_type_2_skipped", "PIC",
                    [] {
                        // The 40 palette bytes can only be passed over by the size word in the
                        // header; the blocks follow directly after them.
                        Bytes f = pic_header(16, 4, 0x08, 2, Bytes(40, 0x33));
                        append(f, pic_blocks(pic_stream(make_indices(16, 4, 256), Layout::Indexed), 4000));
                        return f;
                    },
                    0, 4},
        HostileCase{"pic_planar_cut_short", "PIC",
                    [] {
                        Bytes f = pic_header(640, 480, 0x31, 3, ega_values());
                        append(f, pic_blocks(pic_stream(make_indices(640, 480, 16), Layout::Planar), 8000));
                        return cut(f, 20000);
                    },
                    FILE_ERROR, 0},
        HostileCase{"viewpoint_cut_short", "PIC",
                    [] {
                        Bytes f{0x80, 0x02, 0x10, 0x00};
                        // The header claims 640 by 16, but the data ends 7 bytes into the sixth
                        // row, so five rows come before the error.
                        f.resize(16 + 640 * 5 + 7, 1);
                        return f;
                    },
                    FILE_ERROR, 5},
        HostileCase{"av_palette_cut_short", "PIC", [] { Bytes f{'A', 'V'}; f.resize(500, 0); return f; }, FILE_ERROR, 0},
        HostileCase{"sci_header_cut_short", "SCI", [] { return Bytes{'R', 'I', 'X', '3', 1, 0}; }, FILE_ERROR, 0},
        HostileCase{"sci_not_rix3", "SCI", [] { return Bytes(800, 'R'); }, NOT_VALID, 0},
        HostileCase{"sci_cut_short", "SCI",
                    [] { Bytes f = rix_file(make_indices(64, 20, 256), false, six_bit_palette(256)); return cut(f, f.size() - 70); },
                    FILE_ERROR, 18},
        HostileCase{"scg_cut_short", "SCG",
                    [] { Bytes f = rix_file(make_indices(64, 20, 16), true, six_bit_palette(16)); return cut(f, f.size() - 30); },
                    FILE_ERROR, 0},
        HostileCase{"scg_4000_by_3000_with_100_bytes", "SCG",
                    [] {
                        Bytes f = rix_file(make_indices(8, 1, 16), true, six_bit_palette(16));
                        // Offsets 4 to 7 are width and height, low byte first: 0x0FA0 is 4000 and
                        // 0x0BB8 is 3000. One such row needs 4 * 500 = 2000 bytes, and only 100
                        // follow the palette at offset 58.
                        f[4] = 0xA0, f[5] = 0x0F, f[6] = 0xB8, f[7] = 0x0B;
                        f.resize(58 + 100, 0x5A);
                        return f;
                    },
                    FILE_ERROR, 0},
        HostileCase{"scr_of_another_length_is_colorix_cut_short", "SCR",
                    [] { return Bytes{'R', 'I', 'X', '3', 8, 0, 8, 0, 0xAF, 0, 1, 2}; }, FILE_ERROR, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A file to build and the description its header must give. Some of these files end right after
// the header and palette, which is enough because no picture is drawn from them.
struct DescribedCase {
    const char* extension;
    std::function<Bytes()> file;
    const char* description;
};

TEST(ScreenFileDescriptions, HeaderOnlyGivesTheKind) {
    const std::vector<DescribedCase> cases = {
        {"PIC", [] { return pictor_vga(8, 2); }, "Pictor VGA"},
        {"PIC", [] { return pic_header(8, 2, 0x04, 3, ega_values()); }, "PC Paint EGA"},
        {"PIC", [] { return pic_header(8, 2, 0x31, 0, {}); }, "Pictor EGA"},
        {"PIC", [] { Bytes f{0, 4, 1, 0}; f.resize(40, 0); return f; }, "Viewpoint"},
        {"SCI", [] { return rix_file(make_indices(8, 1, 256), false, six_bit_palette(256)); }, "ColoRIX"},
        {"SCR", [] { return Bytes(kEgaPaintSize350, 0); }, "EGA Paint"},
    };
    for (const DescribedCase& c : cases) {
        const kit::Result r = kit::show(c.extension, c.file(), SHOW_HEADER_ONLY);
        // Any status that is not negative counts as success here, so the test does not depend on
        // which one a header-only call returns.
        EXPECT_GE(r.status, 0) << c.description;
        EXPECT_EQ(text_of(r.header.description), c.description);
    }
}

}  // namespace
}  // namespace kavo
