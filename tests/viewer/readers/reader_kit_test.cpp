// The reader kit: on a GIF file each kit call gives what the booted PC gives
// for the same file on a drive and a screen; the row sink records what a
// reader puts, polls follow their script, and a reader that keeps waiting
// for keys is stopped.
#include "tests/kit/reader_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/services/dos.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/readers/gif_builder.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/readers/gif.h"

namespace kavo {
namespace {

namespace fs = std::filesystem;

// One parameter of the comparison test below. The name ends up in the test's own name, so it must
// be unique and hold only letters, digits and underscores.
struct KitCase {
    std::string name;
    std::vector<uint8_t> bytes;
    // False doesn't claim that the screen stays empty: it only skips the checks for success, for
    // rows and for more than one colour. Kit and booted PC are still compared.
    bool draws = false;  // a picture comes out
};

std::vector<uint8_t> two_images_89a() {
    const auto palette = test::distinct_palette(4);
    std::vector<uint8_t> back(40 * 30), front(12 * 10);
    for (size_t i = 0; i < back.size(); ++i) back[i] = static_cast<uint8_t>(i % 3);
    // Runs of seven equal pixels on rows of 12, so runs cross row ends: pixels 7 to 13 have index
    // 1, the transparent one, and cover the last five pixels of row 0 and the first two of row 1.
    for (size_t i = 0; i < front.size(); ++i) front[i] = static_cast<uint8_t>((i / 7) % 4);
    test::GifBuilder g;
    g.header("89a", 40, 30, palette, 2)
        .comment({'h', 'i'})
        .image(0, 0, 40, 30, back, 2)
        .graphic_control(0x09, 3, 1)  // disposal 2, transparent index 1, a delay
        .image(5, 7, 12, 10, front, 2, test::distinct_palette(4, 8))
        .plain_text(0, 20, 32, 8, 8, 8, 3, 0, "KIT")
        .trailer();
    return g.bytes;
}

// Builds the picture in display order first, then copies its rows into the order in which an
// interlaced GIF stores them.
std::vector<uint8_t> interlaced_87a() {
    std::vector<uint8_t> pixels(33 * 21);
    // Each row starts 7 indices after the one above (33 * 7 = 231, which is 7 modulo 16), so
    // neighbouring rows differ and swapping them would change the picture.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) % 16);
    std::vector<uint8_t> stored;
    for (unsigned start : {0u, 4u, 2u, 1u}) {
        // The step is 8 for the first two passes, then twice the start. For 21 rows that gives 0,
        // 8, 16; then 4, 12, 20; then 2, 6, 10, 14, 18; then the ten odd rows, so each row is
        // stored once.
        for (unsigned y = start; y < 21; y += start == 0 ? 8u : start == 4 ? 8u : start * 2) {
            stored.insert(stored.end(), pixels.begin() + y * 33, pixels.begin() + (y + 1) * 33);
        }
    }
    test::GifBuilder g;
    g.header("87a", 33, 21, test::distinct_palette(16)).image(0, 0, 33, 21, stored, 4, {}, true).trailer();
    return g.bytes;
}

// Runs while googletest registers the tests, before any SetUp, so it can't use the booted PC or
// the drive.
std::vector<KitCase> kit_cases() {
    std::vector<KitCase> cases{{"two_images_89a", two_images_89a(), true}, {"interlaced_87a", interlaced_87a(), true}};
    const fs::path corpus = fs::path(KAVO_SOURCE_DIR) / "tests/corpus/gif";
    for (const char* file : {"sample-mono.gif", "sample-text.gif", "gif-code-beyond-table.gif",
                             "gif-graphic-control-cut.gif", "gif-image-larger-than-screen.gif",
                             "gif-truncated-in-sub-block.gif", "gif-text-one-pixel-cells.gif"}) {
        std::string name = file;
        // googletest rejects dashes and dots in parameter names: "sample-mono.gif" becomes
        // "sample_mono_gif".
        for (char& c : name) {
            if (c == '-' || c == '.') c = '_';
        }
        cases.push_back({name, test::read_bytes(corpus / file), name.starts_with("sample")});
    }
    return cases;
}

// The fields a reader and the flow set, compared one by one for messages.
void expect_same_header(const ImageHeader& kit, const ImageHeader& booted) {
    EXPECT_EQ(kit.width, booted.width);
    EXPECT_EQ(kit.height, booted.height);
    EXPECT_EQ(kit.color_count, booted.color_count);
    EXPECT_EQ(kit.palette_source, booted.palette_source);
    // EXPECT_TRUE on a plain comparison keeps a failure from printing both palettes in full.
    EXPECT_TRUE(kit.file_palette == booted.file_palette);
    EXPECT_EQ(kit.map_count, booted.map_count);
    EXPECT_EQ(kit.mac_header, booted.mac_header);
    EXPECT_EQ(kit.needs_planar, booted.needs_planar);
    // Compared as C strings, so bytes after the terminating zero don't count.
    EXPECT_EQ(std::string(kit.description.data()), std::string(booted.description.data()));
    EXPECT_EQ(kit.reader_index, booted.reader_index);
    EXPECT_EQ(kit.extension, booted.extension);
    EXPECT_EQ(kit.origin_x, booted.origin_x);
    EXPECT_EQ(kit.origin_y, booted.origin_y);
    EXPECT_EQ(kit.first_image, booted.first_image);
    EXPECT_EQ(kit.load_palette_early, booted.load_palette_early);
}

class KitMatchesBootedPc : public test::ReaderTest, public ::testing::WithParamInterface<KitCase> {};

// The booted results come first and are kept as copies, because image_header and the screen are
// shared state that the later runs overwrite.
TEST_P(KitMatchesBootedPc, HeaderShowAndDecodeGiveTheSameAsOnADrive) {
    const KitCase& c = GetParam();
    ASSERT_FALSE(c.bytes.empty());
    settings.no_file_name = 1;
    write("PICTURE.GIF", c.bytes);

    // The header phase on the DOS file.
    choose_reader("PICTURE.GIF");
    uint16_t handle = 0;
    ASSERT_EQ(pc::dos::open("PICTURE.GIF", pc::dos::kOpenRead, handle), 0);
    int16_t booted_header_status = 0;
    ImageHeader booted_header;
    {
        // The inner scope ends the context's life before the DOS handle it reads from is closed.
        DecodeContext ctx(dos_byte_source(static_cast<int16_t>(handle)), static_cast<int16_t>(handle));
        booted_header_status = gif_header(ctx);
        booted_header = image_header;
    }
    pc::dos::close(handle);

    // The whole flow onto the screen.
    reset_records();
    // After the reset, the same start-up steps as in SetUp, so that show_file starts from fresh
    // records and not from what the header phase left.
    check_display();
    scan_mode_lists();
    settings.no_file_name = 1;
    const int16_t booted_status = show_file("PICTURE.GIF", SHOW_ON_SCREEN, 0);
    const ImageHeader booted_shown = image_header;
    const pc::Frame booted_frame = test::scanned_frame();

    // The kit, on bytes in memory (each call a PC of its own).
    const kit::Result header = kit::read_header("GIF", c.bytes);
    EXPECT_EQ(header.status, booted_header_status);
    expect_same_header(header.header, booted_header);

    const kit::Result decoded = kit::decode("GIF", c.bytes);
    // Decoding alone must end with the status of the whole show_file flow, also for the damaged
    // files.
    EXPECT_EQ(decoded.status, booted_status);

    const kit::Result shown = kit::show("GIF", c.bytes);
    EXPECT_EQ(shown.status, booted_status);
    expect_same_header(shown.header, booted_shown);
    // Must directly follow kit::show, as another kit call would bring up a PC of its own.
    const pc::Frame kit_frame = test::scanned_frame();
    ASSERT_EQ(kit_frame.width, booted_frame.width);
    ASSERT_EQ(kit_frame.height, booted_frame.height);
    EXPECT_TRUE(kit_frame.rgb == booted_frame.rgb) << "the screens differ";
    EXPECT_EQ(shown.rows.size(), decoded.rows.size());
    if (c.draws) {
        EXPECT_EQ(booted_status, 0);
        EXPECT_FALSE(shown.rows.empty());
        // Counts the elements equal to the first one; on an all-black screen that is all of them,
        // and the check fails.
        EXPECT_NE(std::count(kit_frame.rgb.begin(), kit_frame.rgb.end(), kit_frame.rgb[0]),
                  static_cast<std::ptrdiff_t>(kit_frame.rgb.size()))
            << "the screen is one colour";
    }
}

INSTANTIATE_TEST_SUITE_P(Gif, KitMatchesBootedPc, ::testing::ValuesIn(kit_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// A reader of test files in the PCX row: width and height (2 bytes each),
// then one byte a pixel.
int16_t bytes_header(DecodeContext& ctx) {
    std::array<uint8_t, 4> h{};
    // A short file returns here, before any field of image_header is set.
    if (const int16_t r = ctx.read_exact(h); r < 0) return r;
    // Low byte first: 7, 0, 5, 0 gives 7 by 5.
    image_header.width = static_cast<uint16_t>(h[0] | h[1] << 8);
    image_header.height = static_cast<uint16_t>(h[2] | h[3] << 8);
    image_header.color_count = 256;
    return 0;
}

int16_t bytes_decode(DecodeContext& ctx) {
    ctx.attach_input();
    ctx.prepare();
    CheckedInput in;
    for (uint16_t row = 0; row < image_header.height; ++row) {
        in.read(std::span(surface.line_buffer).first(image_header.width));
        // Checked before put_row, so a row cut short is never put.
        if (in.ended()) return in.status();
        ctx.put_row(image_header.origin_x, static_cast<uint16_t>(image_header.origin_y + row),
                    screen_mode.visible_width, 1);
        // One poll after each row put: five rows make five polls, and Escape at the third poll
        // leaves three rows.
        if (ctx.poll() == KEY_ESCAPE) return KEY_ESCAPE;
    }
    return 0;
}

// Waits for a key after every row, for ever.
int16_t waiting_decode(DecodeContext&) {
    // The loop has no exit of its own, so the decode ends only if the kit breaks out of get_input.
    for (;;) get_input(INPUT_WAIT);
}

// Puts test readers into the PCX entry of the global reader_table. The entry is saved and put back
// around each test, or later tests would run the wrong reader.
class KitRows : public ::testing::Test {
protected:
    void SetUp() override { saved_ = reader_table[PCX_READER]; }
    void TearDown() override { reader_table[PCX_READER] = saved_; }

    static void use(ReaderPhase header, ReaderPhase decode) {
        reader_table[PCX_READER].header = header;
        reader_table[PCX_READER].decode = decode;
    }

    // pixel_bytes is separate from width and height so that a test can make a file shorter than
    // its header promises.
    static std::vector<uint8_t> file(uint16_t width, uint16_t height, size_t pixel_bytes) {
        std::vector<uint8_t> f = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                  static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
        for (size_t i = 0; i < pixel_bytes; ++i) f.push_back(static_cast<uint8_t>(i * 13));
        return f;
    }

private:
    ReaderDescriptor saved_{};
};

TEST_F(KitRows, TheSinkRecordsTheRowsAsTheReaderPutThem) {
    use(bytes_header, bytes_decode);
    const auto bytes = file(7, 5, 35);
    const kit::Result r = kit::decode("PCX", bytes);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.rows.size(), 5u);
    EXPECT_EQ(r.rows[0].translate, 1);
    EXPECT_EQ(r.polls, 5);
    // Skips the four header bytes; the rest is the picture, row after row.
    const std::vector<uint8_t> expected(bytes.begin() + 4, bytes.end());
    EXPECT_EQ(r.picture(7, 5), expected);  // the file's own indices, untranslated
    EXPECT_EQ(r.header.width, 7);
}

TEST_F(KitRows, BrokenFilesPollsAndStallsEndWithTheirStatus) {
    use(bytes_header, bytes_decode);
    // Three bytes, one short of the header.
    EXPECT_EQ(kit::read_header("PCX", std::vector<uint8_t>{7, 0, 5}).status, FILE_ERROR);
    // 20 bytes fill rows 0 and 1 (14 bytes) and leave 6 of the 7 that row 2 needs.
    EXPECT_EQ(kit::decode("PCX", file(7, 5, 20)).status, FILE_ERROR);  // ends in row 2

    kit::Options escape_at_third;
    escape_at_third.polls = {0, 0, KEY_ESCAPE};
    const kit::Result stopped = kit::decode("PCX", file(7, 5, 35), escape_at_third);
    EXPECT_EQ(stopped.status, KEY_ESCAPE);
    EXPECT_EQ(stopped.rows.size(), 3u);

    use(bytes_header, waiting_decode);
    EXPECT_EQ(kit::decode("PCX", file(7, 5, 35)).status, kit::KIT_STALLED);
    EXPECT_EQ(kit::run("PCX", file(7, 5, 35)), kit::KIT_STALLED);
}

}  // namespace
}  // namespace kavo
