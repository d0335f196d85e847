/*
 * Checks the GIF reader on small files built in memory. Most tests write such a file, run
 * show_file on it and compare the screen at the picture's origin with colours worked out from the
 * same pixel and palette vectors that went into the file; as_displayed turns those into what the
 * DAC shows. The header test calls gif_header directly and looks at the fields it fills. Settings,
 * image header, work areas, keyboard and timer are global, so a test sets or resets what it
 * depends on before it shows a file.
 */
#include "viewer/readers/gif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/keyboard.h"
#include "pc/services/timer.h"
#include "tests/viewer/readers/gif_builder.h"
#include "tests/viewer/readers/reader_fixture.h"
#include "viewer/readers/show_file.h"
#include "viewer/startup/startup_checks.h"

namespace kavo {
namespace {

using test::GifBuilder;

// The same seed gives the same picture in every run: the standard fixes the output of mt19937, and
// the plain remainder avoids the library's distributions, which may differ. `colors` lies in 1 to
// 256.
std::vector<uint8_t> random_indices(size_t n, unsigned colors, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(n);
    for (uint8_t& v : p) v = static_cast<uint8_t>(rng() % colors);
    return p;
}

// Rows of an interlaced image in the order the file stores them.
std::vector<uint8_t> interlace(const std::vector<uint8_t>& pixels, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out;
    // First row and row distance of the four passes. With 23 rows they store rows 0, 8, 16, then
    // 4, 12, 20, then 2, 6 up to 22, then 1, 3 up to 21: 3 + 3 + 6 + 11 rows. A pass that starts
    // below the last row adds nothing.
    const unsigned start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (unsigned pass = 0; pass < 4; ++pass) {
        for (unsigned y = start[pass]; y < height; y += step[pass]) {
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        }
    }
    return out;
}

std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette) {
    std::vector<uint8_t> rgb;
    // The indices are not checked, so each must be below the palette's size.
    for (uint8_t i : indices) rgb.insert(rgb.end(), {palette[i].red, palette[i].green, palette[i].blue});
    return rgb;
}

// Where two pictures of `width` pixels a row differ first, for messages.
::testing::AssertionResult same_picture(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected,
                                        int width) {
    if (shown.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
    size_t wrong = 0, first = 0;
    // Runs from the end to the start, so that `first` is left at the lowest differing index. The
    // sizes were compared before, as both vectors are read with the same index.
    for (size_t i = shown.size(); i-- > 0;) {
        if (shown[i] != expected[i]) ++wrong, first = i;
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first at (" << first % size_t(width) << ", "
                                         << first / size_t(width) << "): " << std::hex << shown[first] << " instead of "
                                         << expected[first];
}

class GifReader : public test::ReaderTest {
protected:
    void SetUp() override {
        // The base class sets up first, so that its work cannot undo the setting made here.
        ReaderTest::SetUp();
        settings.no_file_name = 1;
    }

    // `how` goes to show_file unchanged; 1 makes an image larger than the logical screen a
    // SIZE_CONFLICT, where 0 lets it pass.
    int16_t show(const std::string& name, const std::vector<uint8_t>& bytes, int16_t how = 0) {
        write(name, bytes);
        return show_file(name.c_str(), how, 0);
    }

    // The picture area of the screen after show_file.
    std::vector<uint32_t> picture(int width, int height) const {
        return screen(image_header.origin_x, image_header.origin_y, width, height);
    }

    // Runs phase 0 alone on the bytes of a file.
    static int16_t header_of(const std::vector<uint8_t>& bytes) {
        // The context reads from `file`, which therefore has to live as long as it does. The
        // results stay behind in the global image_header, where the caller looks them up.
        MemorySource file(bytes);
        DecodeContext ctx(file.source());
        return gif_header(ctx);
    }
};

// The expected picture is in plain row order both times; only the stored order differs. Neither 37
// nor 23 is a multiple of 8, so the rows do not end on a byte group and the passes have uneven
// lengths.
TEST_F(GifReader, ShowsImagesAsStoredInterlacedOrNot) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        const uint16_t w = 37, h = 23;
        const auto palette = test::distinct_palette(16);
        const auto pixels = random_indices(size_t{w} * h, 16, 5);
        GifBuilder g;
        g.header("87a", w, h, palette).image(0, 0, w, h, interlaced ? interlace(pixels, w, h) : pixels, 4, {}, interlaced)
            .trailer();
        ASSERT_EQ(show("PLAIN.GIF", g.bytes), 0);
        EXPECT_TRUE(same_picture(picture(w, h), as_displayed(rgb_of(pixels, palette)), w));
    }
}

TEST_F(GifReader, HeaderPhase) {
    const auto map4 = test::distinct_palette(4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t result;
        int16_t mac_header;
        uint16_t color_count;
        int16_t map_count;
        const char* description;
    };
    // 128 bytes that are no GIF signature. One such prefix puts the signature at offset 128, where
    // it is accepted; two put it at 256, where the file counts as not valid.
    auto with_mac = [](std::vector<uint8_t> b) {
        b.insert(b.begin(), 128, 0x4D);
        return b;
    };
    const std::vector<uint8_t> gif87 = GifBuilder().header("87a", 10, 20, map4).trailer().bytes;
    std::vector<uint8_t> no_map = GifBuilder().header("89a", 10, 20, {}).trailer().bytes;
    std::vector<uint8_t> short_map = gif87;
    // 13 bytes of header and screen descriptor, then 5 of the 12 map bytes, so the map ends inside
    // its second colour. The "short header" case stops one byte before the map instead, at 12.
    short_map.resize(13 + 5);
    const Case cases[] = {
        {"global map", gif87, 1, 0, 4, 1, "GIF87a file with a global color map"},
        {"flags 0", no_map, 0, 0, 2, 1, "GIF89a file with no global color map"},
        {"mac header", with_mac(gif87), 1, 1, 4, 1, "GIF87a file with a global color map"},
        {"version 88a", GifBuilder().header("88a", 10, 20, map4).bytes, NOT_VALID, 0, 0, 0, ""},
        {"no signature", with_mac(with_mac(gif87)), NOT_VALID, 0, 0, 0, ""},
        {"short header", std::vector<uint8_t>(gif87.begin(), gif87.begin() + 12), FILE_ERROR, 0, 0, 0, ""},
        {"short after mac header", with_mac({'G', 'I', 'F'}), FILE_ERROR, 0, 0, 0, ""},
        {"short global map", short_map, FILE_ERROR, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, or fields filled by the case before could satisfy the checks.
        image_header = ImageHeader{};
        EXPECT_EQ(header_of(c.bytes), c.result);
        // Negative results stop here, so the last four values of such a row are mere filler.
        if (c.result < 0) continue;
        EXPECT_EQ(image_header.width, 10);
        EXPECT_EQ(image_header.height, 20);
        EXPECT_EQ(image_header.mac_header, c.mac_header);
        EXPECT_EQ(image_header.color_count, c.color_count);
        EXPECT_EQ(image_header.map_count, c.map_count);
        EXPECT_STREQ(image_header.description.data(), c.description);
        // Result 1 goes with a global map. Entry 3 is its last colour, so a match there shows that
        // the map was read to its end and from the right offset.
        if (c.result == 1) {
            EXPECT_EQ(image_header.file_palette[3], map4[3]);
        }
    }
}

TEST_F(GifReader, FileBehindAMacHeaderShowsLikeTheFileItself) {
    const auto palette = test::distinct_palette(4);
    const auto pixels = random_indices(12 * 9, 4, 2);
    const auto gif = GifBuilder().header("89a", 12, 9, palette).image(0, 0, 12, 9, pixels, 2).trailer().bytes;
    // Unlike the header test this decodes the image too, so the block and image data must also be
    // read from behind the prefix, not just the signature.
    std::vector<uint8_t> mac(128, 0);
    mac.insert(mac.end(), gif.begin(), gif.end());
    ASSERT_EQ(show("MAC.GIF", mac), 0);
    EXPECT_EQ(image_header.mac_header, 1);
    EXPECT_TRUE(same_picture(picture(12, 9), as_displayed(rgb_of(pixels, palette)), 12));
}

TEST_F(GifReader, BrokenExtensionsAreFileErrors) {
    const auto palette = test::distinct_palette(4);
    const std::vector<uint8_t> pixels(16, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int16_t result;
    };
    // The same wrong size byte is an error in an 89a file and none in an 87a file, where graphic
    // controls have no effect. The last row ends right after the map, with neither an image nor a
    // trailer. Only the results are compared, not the pixels.
    const Case cases[] = {
        {"graphic control size 5",
         GifBuilder().header("89a", 4, 4, palette).graphic_control(0, 0, 0, 5).image(0, 0, 4, 4, pixels, 2).bytes,
         FILE_ERROR},
        {"graphic control without terminator",
         GifBuilder().header("89a", 4, 4, palette).graphic_control(0, 0, 0, 4, 7).image(0, 0, 4, 4, pixels, 2).bytes,
         FILE_ERROR},
        {"plain text size 11",
         GifBuilder().header("89a", 4, 4, palette).raw({0x21, 0x01, 11}).bytes, FILE_ERROR},
        {"graphic control size 5 ignored in 87a",
         GifBuilder().header("87a", 4, 4, palette).graphic_control(0, 0, 0, 5).image(0, 0, 4, 4, pixels, 2).trailer().bytes,
         0},
        {"nothing after the header", GifBuilder().header("89a", 4, 4, palette).bytes, FILE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show("EXT.GIF", c.bytes), c.result);
    }
}

TEST_F(GifReader, CommentsAreGatheredUpTo4000Bytes) {
    const auto palette = test::distinct_palette(4);
    std::vector<uint8_t> big(5000);
    // 26 does not divide 255, so a sub-block that is lost, repeated or copied to the wrong place
    // shifts the letters and fails the comparison below.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>('a' + i % 26);
    const std::vector<uint8_t> ten(10, 'x'), other(10, 'y');
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> comments;
        size_t kept;
    };
    // Only whole sub-blocks are kept: 15 of them make 3825 bytes, and a sixteenth would reach 4080
    // and pass the limit of 4000. Once one was refused, later comments are dropped as well, even
    // the ten bytes of the last case, which would fit at 3825 + 10.
    const Case cases[] = {
        {"5000 bytes keep 15 sub-blocks", {big}, 15 * 255},
        {"two comments follow each other", {ten, other}, 20},
        {"a comment after the limit is skipped", {big, ten}, 15 * 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifBuilder g;
        g.header("89a", 4, 4, palette);
        for (const auto& text : c.comments) g.comment(text);
        g.image(0, 0, 4, 4, std::vector<uint8_t>(16, 2), 2).trailer();
        ASSERT_EQ(show("NOTE.GIF", g.bytes), 0);
        const auto& buffer = work_areas.comment_buffer;
        ASSERT_FALSE(buffer.empty());
        // The comment bytes contain no zero, so strlen gives the number gathered and also requires
        // the terminating zero behind them.
        ASSERT_EQ(std::strlen(reinterpret_cast<const char*>(buffer.data())), c.kept);
        std::vector<uint8_t> expected;
        for (const auto& text : c.comments) expected.insert(expected.end(), text.begin(), text.end());
        // `expected` holds all the comments in full and is longer than the buffer's text when the
        // limit was met, so only the first `kept` bytes are compared.
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(c.kept), expected.begin()));
    }
}

// Two images: a 16 x 8 background and a 6 x 4 image at (4, 2) over it.
struct Scene {
    static constexpr uint16_t kW = 16, kH = 8, kX = 4, kY = 2, kW2 = 6, kH2 = 4;
    std::vector<Rgb> palette = test::distinct_palette(4);
    // Different seeds for the two images, so that the front one is no copy of the back one's first
    // pixels.
    std::vector<uint8_t> back = random_indices(size_t{kW} * kH, 4, 11);
    std::vector<uint8_t> front = random_indices(size_t{kW2} * kH2, 4, 12);

    // The screen's colours when the front image is drawn over the back one;
    // `show(x, y, index)` says whether a front pixel is seen.
    template <class Seen>
    std::vector<uint8_t> expected(const std::vector<Rgb>& front_palette, Seen seen) const {
        std::vector<uint8_t> rgb;
        for (uint16_t y = 0; y < kH; ++y) {
            for (uint16_t x = 0; x < kW; ++x) {
                // The back image uses the global palette in every case; a front pixel that `seen`
                // refuses leaves this colour standing.
                Rgb c = palette[back[y * kW + x]];
                const bool inside = x >= kX && x < kX + kW2 && y >= kY && y < kY + kH2;
                if (inside) {
                    // Row and column count from the front image's own corner: screen pixel (5, 3)
                    // is index (3 - 2) * 6 + (5 - 4) = 7.
                    const uint8_t i = front[(y - kY) * kW2 + (x - kX)];
                    if (seen(i)) c = front_palette[i];
                }
                rgb.insert(rgb.end(), {c.red, c.green, c.blue});
            }
        }
        return rgb;
    }
};

TEST_F(GifReader, SecondImageWithLocalMapTransparencyAndDisposal) {
    Scene s;
    // The local map shares colours with the global map and brings new ones;
    // it is larger than the global one, so that the new colours find room.
    const std::vector<Rgb> local = {s.palette[2], Rgb{200, 40, 0}, s.palette[0], Rgb{0, 200, 80},
                                    Rgb{40, 40, 40},  Rgb{80, 0, 80},  s.palette[1], s.palette[3]};
    const auto all = [](uint8_t) { return true; };
    const auto none = [](uint8_t) { return false; };
    const auto not_1 = [](uint8_t i) { return i != 1; };
    struct Case {
        const char* name;
        const char* version;
        bool local_map;
        uint8_t gce_flags;  // 0xFF: no graphic control
        uint8_t background;
        std::function<bool(uint8_t)> seen;
        bool filled;  // the front rectangle ends in the background colour
    };
    // Bit 0 of the flags turns transparency on, and the disposal method sits from bit 2 up, so 2
    // << 2 is disposal 2. Every graphic control here names index 1 as transparent, but it counts
    // only with bit 0 set. Both features belong to 89a: the same flags in an 87a file must leave
    // the front image fully visible.
    const Case cases[] = {
        {"local map", "89a", true, 0xFF, 0, all, false},
        {"global map again", "89a", false, 0xFF, 0, all, false},
        {"transparent index 1", "89a", false, 0x01, 0, not_1, false},
        {"transparent index 1 with local map", "89a", true, 0x01, 0, not_1, false},
        {"transparency has no effect in 87a", "87a", false, 0x01, 0, all, false},
        {"disposal 2 fills with the background", "89a", false, 2 << 2, 3, none, true},
        {"disposal 3 restores the screen", "89a", false, 3 << 2, 3, none, false},
        {"disposal 2 ignored in 87a", "87a", false, 2 << 2, 3, all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from reset records, so that no palette or mode of the case before is
        // carried over. The setting is made again after the reset, and before the file is shown.
        reset_records();
        check_display();
        settings.no_file_name = 1;
        scan_mode_lists();
        GifBuilder g;
        g.header(c.version, Scene::kW, Scene::kH, s.palette, c.background).image(0, 0, Scene::kW, Scene::kH, s.back, 2);
        // Written between the two images, since a graphic control applies to the image that
        // follows it.
        if (c.gce_flags != 0xFF) g.graphic_control(c.gce_flags, 0, 1);
        g.image(Scene::kX, Scene::kY, Scene::kW2, Scene::kH2, s.front, 2, c.local_map ? local : std::vector<Rgb>{})
            .trailer();
        ASSERT_EQ(show("TWO.GIF", g.bytes), 0);
        auto expected = s.expected(c.local_map ? local : s.palette, c.seen);
        // Disposal 2 leaves neither image in the rectangle. `expected` holds the back image there,
        // as `none` hides the front one, and is now overwritten with the background colour, three
        // bytes a pixel: (4, 2) starts at 3 * (2 * 16 + 4) = 108.
        if (c.filled) {
            const Rgb bg = s.palette[c.background];
            for (uint16_t y = Scene::kY; y < Scene::kY + Scene::kH2; ++y) {
                for (uint16_t x = Scene::kX; x < Scene::kX + Scene::kW2; ++x) {
                    const size_t at = 3 * (size_t{y} * Scene::kW + x);
                    expected[at] = bg.red, expected[at + 1] = bg.green, expected[at + 2] = bg.blue;
                }
            }
        }
        EXPECT_TRUE(same_picture(picture(Scene::kW, Scene::kH), as_displayed(expected), Scene::kW));
    }
}

TEST_F(GifReader, DisposalThreeWithoutMemoryFillsWithTheBackground) {
    // The read buffer leaves 5000 bytes of the free memory; a block of
    // 100 x 60 pixels needs more than that to be saved.
    constexpr uint16_t kW = 128, kH = 64, kX = 4, kY = 2, kW2 = 100, kH2 = 60;
    const std::vector<Rgb> palette = test::distinct_palette(4);
    uint16_t segment = 0, largest = 0;
    // A request this large cannot be met; it is made for `largest`, the size of the biggest free
    // block in paragraphs of 16 bytes. Taking all but 625 of them leaves the 10000 bytes.
    pc::dos::allocate(0xFFFF, segment, largest);
    ASSERT_EQ(pc::dos::allocate(static_cast<uint16_t>(largest - 625), segment, largest), 0);  // 10000 bytes left
    GifBuilder g;
    g.header("89a", kW, kH, palette, 1)
        .image(0, 0, kW, kH, random_indices(size_t{kW} * kH, 4, 11), 2)
        .graphic_control(3 << 2, 0, 0)
        .image(kX, kY, kW2, kH2, random_indices(size_t{kW2} * kH2, 4, 12), 2)
        .trailer();
    ASSERT_EQ(show("LOW.GIF", g.bytes), 0);
    EXPECT_EQ(work_areas.saved_area_segment, 0);  // nothing could be saved
    const auto shown = picture(kW, kH);
    const uint32_t bg = as_displayed({palette[1].red, palette[1].green, palette[1].blue})[0];
    // Two opposite corners of the second image, (4, 2) and (103, 61), stand for the whole
    // rectangle. Both must show entry 1, the background that the header names.
    EXPECT_EQ(shown[kY * kW + kX], bg);
    EXPECT_EQ(shown[(kY + kH2 - 1) * kW + kX + kW2 - 1], bg);
    pc::dos::release(segment);
}

// Types the scripted keys one per idle call, as a person would while the
// program waits; a wait for a key with none left ends the program.
class ScriptHost final : public pc::Host {
public:
    explicit ScriptHost(std::vector<std::pair<uint8_t, uint8_t>> keys) : keys_(std::move(keys)) {
        // There is one global host, so only one ScriptHost may exist at a time, and it must be
        // alive while show_file runs.
        pc::set_host(this);
    }
    ~ScriptHost() override { pc::set_host(nullptr); }
    // The registered pointer is this very object, and the destructor of a copy would unregister it
    // too early.
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Time moves only here, by 55 ms a call, about one timer tick, so waits of seconds take no
    // real time. A key is typed whatever the program waits for, even a timer. With the script used
    // up, a wait for time goes on, but a wait for a key would never end and terminates the program
    // instead.
    void idle(pc::Idle why) override {
        now_ += 55;
        if (next_ < keys_.size()) {
            pc::type_key(keys_[next_].first, keys_[next_].second);
            ++next_;
        } else if (why == pc::Idle::Key) {
            pc::terminate(99);
        }
    }
    uint64_t now_ms() override { return now_; }

private:
    std::vector<std::pair<uint8_t, uint8_t>> keys_;
    size_t next_ = 0;
    uint64_t now_ = 0;
};

TEST_F(GifReader, DelayWaitsInTimerTicksAndUserInputWaitsForAKey) {
    Scene s;
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t delay;
        std::vector<std::pair<uint8_t, uint8_t>> keys;  // typed while the program waits
        int16_t result;
        uint32_t min_ticks, max_ticks;
        int bells;
    };
    // Delays count in hundredths of a second: 100 is one second, or 18.2 ticks, hence 18 to 19.
    // Flag 2 asks for user input, which rings the bell once and lets a key end the wait. A delay
    // of 500 would take about 91 ticks, so a maximum of 2 proves that the key cut it short.
    const Case cases[] = {
        {"one second is 18 ticks", 0, 100, {}, 0, 18, 19, 0},
        {"keys do not end a plain delay", 0, 100, {{'a', 0x1E}}, 0, 18, 19, 0},
        {"a key ends the wait for user input", 2, 0, {{'a', 0x1E}}, 0, 0, 2, 1},
        {"Escape while waiting for user input", 2, 0, {{27, 0x01}}, KEY_ESCAPE, 0, 2, 1},
        {"a key ends a delay with user input early", 2, 500, {{'a', 0x1E}}, 0, 0, 2, 1},
        {"Escape during a delay with user input", 2, 500, {{27, 0x01}}, KEY_ESCAPE, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key typed during a plain delay may still be in the buffer, and would end the next
        // case's wait at once.
        pc::reset_keyboard();
        ScriptHost host(c.keys);
        GifBuilder g;
        g.header("89a", Scene::kW, Scene::kH, s.palette).graphic_control(c.flags, c.delay, 0);
        g.image(0, 0, Scene::kW, Scene::kH, s.back, 2).trailer();
        // Bells and ticks are running totals, so each case compares the difference across its own
        // show.
        const int bells = pc::bell_count();
        const uint32_t start = pc::ticks();
        EXPECT_EQ(show("WAIT.GIF", g.bytes), c.result);
        const uint32_t passed = pc::ticks() - start;
        EXPECT_GE(passed, c.min_ticks);
        EXPECT_LE(passed, c.max_ticks);
        EXPECT_EQ(pc::bell_count() - bells, c.bells);
    }
}

TEST_F(GifReader, WaitModeRunsTheViewingLoopBeforeEveryLaterImage) {
    Scene s;
    // The third image is one colour that no other image has.
    const std::vector<uint8_t> third(size_t{Scene::kW2} * Scene::kH2, 0);
    // Eight entries, more than the global map's four, so that the new colour finds room in the
    // palette.
    std::vector<Rgb> third_map(8, Rgb{0, 0, 0});
    third_map[0] = Rgb{200, 100, 0};
    GifBuilder g;
    g.header("89a", Scene::kW, Scene::kH, s.palette)
        .image(0, 0, Scene::kW, Scene::kH, s.back, 2)
        .image(Scene::kX, Scene::kY, Scene::kW2, Scene::kH2, s.front, 2)
        .image(0, 0, Scene::kW2, Scene::kH2, third, 2, third_map)
        .trailer();
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint8_t>> keys;
        int16_t result;
        bool third_drawn;
    };
    // There is no wait before the first image, so three images take two keys. In the second row
    // Enter lets the second image through and Escape stops before the third.
    const Case cases[] = {
        {"Enter twice draws all three", {{13, 0x1C}, {13, 0x1C}}, 0, true},
        {"Escape before the third ends the file with 13", {{13, 0x1C}, {27, 0x01}}, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.wait_between_images = 1;
        pc::reset_keyboard();
        ScriptHost host(c.keys);
        ASSERT_EQ(show("WAIT3.GIF", g.bytes), c.result);
        const auto shown = picture(Scene::kW, Scene::kH);
        const uint32_t third_colour = as_displayed({200, 100, 0})[0];
        // The third image covers columns 0 to 5 and rows 0 to 3, and so both the screen's corner
        // and (4, 2), the corner of the second image. The two pixels have its colour exactly when
        // it was drawn.
        const uint32_t front_corner = shown[Scene::kY * Scene::kW + Scene::kX];
        EXPECT_EQ(front_corner == third_colour, c.third_drawn);
        EXPECT_EQ(shown[0] == third_colour, c.third_drawn);
    }
}

TEST_F(GifReader, BytesAfterTheEndCodeDoNotHideTheNextImage) {
    // The first image's last sub-block carries a trailer and an extension
    // introducer after its end code; the second image is still drawn.
    Scene s;
    // The sub-block lengths cover the three extra bytes, so the reader has to skip to the
    // terminator by those lengths. Going on right behind the end code, it would take 0x3B for the
    // trailer and never reach the second image.
    GifBuilder g;
    g.header("89a", Scene::kW, Scene::kH, s.palette)
        .image(0, 0, Scene::kW, Scene::kH, s.back, 2, {}, false, {0x3B, 0x21, 0xF9})
        .image(Scene::kX, Scene::kY, Scene::kW2, Scene::kH2, s.front, 2)
        .trailer();
    ASSERT_EQ(show("JUNK.GIF", g.bytes), 0);
    EXPECT_TRUE(same_picture(picture(Scene::kW, Scene::kH),
                             as_displayed(s.expected(s.palette, [](uint8_t) { return true; })), Scene::kW));
}

TEST_F(GifReader, AnImageWithoutLocalMapAfterOneWithItUsesTheGlobalColoursAgain) {
    Scene s;
    std::vector<Rgb> local(8);
    // Red falls from 200 to 60 in steps of 20, which keeps the eight colours apart; entry 1 is
    // (180, 120, 8).
    for (size_t i = 0; i < local.size(); ++i) local[i] = Rgb{static_cast<uint8_t>(200 - 20 * i), 120, 8};
    // Entry 1 is one of the new colours that find room in the palette.
    const std::vector<uint8_t> second(size_t{Scene::kW2} * Scene::kH2, 1);
    GifBuilder g;
    g.header("89a", Scene::kW, Scene::kH, s.palette)
        .image(0, 0, Scene::kW, Scene::kH, s.back, 2)
        .image(0, 0, Scene::kW2, Scene::kH2, second, 3, local)
        .image(Scene::kX, Scene::kY, Scene::kW2, Scene::kH2, s.front, 2)
        .trailer();
    ASSERT_EQ(show("THREE.GIF", g.bytes), 0);
    auto expected = s.expected(s.palette, [](uint8_t) { return true; });
    for (uint16_t y = 0; y < Scene::kH2; ++y) {
        for (uint16_t x = 0; x < Scene::kW2; ++x) {
            // The last image lies on top where the two overlap, in columns 4 and 5 of rows 2 and
            // 3, so those pixels keep the colours that `expected` already has.
            const bool under_third = x >= Scene::kX && y >= Scene::kY;
            if (under_third) continue;
            const size_t at = 3 * (size_t{y} * Scene::kW + x);
            expected[at] = local[1].red, expected[at + 1] = local[1].green, expected[at + 2] = local[1].blue;
        }
    }
    EXPECT_TRUE(same_picture(picture(Scene::kW, Scene::kH), as_displayed(expected), Scene::kW));
}

TEST_F(GifReader, FirstImageWithOnlyALocalMapUsesIt) {
    Scene s;
    // The salt moves the reds to 100 and up, away from those of the scene's own palette, which is
    // not in this file at all.
    const auto local = test::distinct_palette(4, 100);
    GifBuilder g;
    g.header("89a", Scene::kW, Scene::kH, {}).image(0, 0, Scene::kW, Scene::kH, s.back, 2, local).trailer();
    ASSERT_EQ(show("LOCAL.GIF", g.bytes), 0);
    EXPECT_TRUE(same_picture(picture(Scene::kW, Scene::kH), as_displayed(rgb_of(s.back, local)), Scene::kW));
}

TEST_F(GifReader, ImagesLargerThanTheScreenAndBadCodes) {
    const auto palette = test::distinct_palette(4);
    const std::vector<uint8_t> pixels(8 * 8, 1);
    const auto big = GifBuilder().header("89a", 4, 4, palette).image(0, 0, 8, 8, pixels, 2).trailer().bytes;
    EXPECT_EQ(show("BIG.GIF", big), 0);
    EXPECT_EQ(show("BIG.GIF", big, 1), SIZE_CONFLICT);

    // An image descriptor by hand: corner (0, 0), 8 x 8 pixels, no flags, then code size 2. The
    // codes follow separately, as the encoder would not produce a bad one.
    auto bad = GifBuilder().header("89a", 8, 8, palette).raw({0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0, 2}).bytes;
    // With code size 2 the clear code is 4, the end code 5 and the first free entry 6. The second
    // and third 1 add entries 6 and 7, so the next code may be at most 8, the entry about to be
    // made; 9 lies one beyond it.
    const auto data = test::pack_gif(test::with_widths({4, 1, 1, 1, 9, 5}, 2, false));
    bad.insert(bad.end(), data.begin(), data.end());
    const int16_t r = show("BAD.GIF", bad);
    // The offending code is added to the base value and so travels in the result; the message
    // below leaves the number out.
    EXPECT_EQ(r, static_cast<int16_t>(kLzwBadCode + 9));
    std::array<char, MESSAGE_SIZE> message{};
    error_message(r, "BAD.GIF", message);
    EXPECT_STREQ(message.data(), "Bad code in BAD.GIF");
}

TEST_F(GifReader, PlainTextIsDrawnInTheGridWithItsColours) {
    const std::vector<Rgb> palette = {Rgb{0, 0, 0}, Rgb{252, 252, 252}, Rgb{200, 0, 0}, Rgb{0, 0, 200}};
    const uint16_t w = 64, h = 40;
    GifBuilder g;
    g.header("89a", w, h, palette).image(0, 0, w, h, std::vector<uint8_t>(size_t{w} * h, 0), 2);
    // 32 / 8 gives four columns and 32 / 16 two rows. Foreground and background are palette
    // entries 2 and 3.
    g.plain_text(8, 4, 32, 32, 8, 16, 2, 3, "HiHiHiHi");  // two lines of four characters
    g.trailer();
    ASSERT_EQ(show("TEXT.GIF", g.bytes), 0);
    const auto shown = picture(w, h);
    const uint32_t fg = as_displayed({200, 0, 0})[0], bg = as_displayed({0, 0, 200})[0], black = shown[0];
    size_t fg_count = 0;
    for (uint16_t y = 0; y < h; ++y) {
        for (uint16_t x = 0; x < w; ++x) {
            const uint32_t p = shown[y * w + x];
            // The grid runs from (8, 4) to (39, 35). Outside it the image's index 0 must stay
            // untouched, which shown[0] stands for; inside, a cell paints both its glyph and its
            // background.
            const bool grid = x >= 8 && x < 40 && y >= 4 && y < 36;
            if (!grid) {
                EXPECT_EQ(p, black) << x << "," << y;
            } else {
                EXPECT_TRUE(p == fg || p == bg) << x << "," << y;
                fg_count += p == fg;
            }
        }
    }
    // A loose lower bound for eight characters: it shows that glyphs were drawn without fixing the
    // shapes of the font.
    EXPECT_GT(fg_count, 40u);
    // Both lines carry the same text: the second is the first one 16 rows down.
    for (uint16_t y = 4; y < 20; ++y) {
        for (uint16_t x = 8; x < 40; ++x) EXPECT_EQ(shown[y * w + x], shown[(y + 16) * w + x]);
    }

    GifBuilder wide;
    // A grid of 65 pixels on a screen of 64 is one column too wide, and the file is refused.
    wide.header("89a", w, h, palette).plain_text(0, 0, 65, 16, 8, 16, 2, 3, "x").trailer();
    EXPECT_EQ(show("WIDE.GIF", wide.bytes), SIZE_CONFLICT);
}

}  // namespace
}  // namespace kavo
