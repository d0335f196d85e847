// The viewer run headless as a user runs it, on small hand-made GIFs: text
// that must stay readable on any palette, rows that must not wrap, modes the
// board lacks, and saves that must hold exactly what the screen shows.
// Needs the built program and ImageMagick (to read snapshots and saves).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer/common/program_run.h"
#include "tests/viewer/readers/gif_builder.h"

namespace kavo::test {
namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;
const Rgb kRgbBlack{0, 0, 0}, kRgbWhite{255, 255, 255}, kRgbRed{255, 0, 0}, kRgbBlue{0, 0, 255},
    kRgbLime{0, 255, 0};

// A one-image GIF of `width` x `height` pixels, every pixel from `pixel(x, y)`.
template <typename Pixel>
std::string one_image_gif(uint16_t width, uint16_t height, const std::vector<Rgb>& global, uint8_t background,
                          Pixel pixel, unsigned code_size = 2) {
    std::vector<uint8_t> pixels;
    for (uint16_t y = 0; y < height; ++y) {
        for (uint16_t x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(pixel(x, y)));
    }
    GifBuilder g;
    g.header("87a", width, height, global, background).image(0, 0, width, height, pixels, code_size).trailer();
    return {g.bytes.begin(), g.bytes.end()};
}

// Colours as the 6-bit DAC shows them: the top six bits of each component.
uint32_t as_dac(uint32_t rgb) { return rgb & 0xFCFCFC; }

class UserRun : public ProgramRun {
protected:
    void put_gif(const std::string& name, const std::string& bytes) const { write_file(name, bytes); }

    // The colours of a rectangle of a snapshot.
    static std::set<uint32_t> colours(const Snapshot& s, int x0, int y0, int x1, int y1) {
        std::set<uint32_t> out;
        for (int y = y0; y < y1 && y < s.height; ++y) {
            for (int x = x0; x < x1 && x < s.width; ++x) out.insert(s.at(x, y));
        }
        return out;
    }

    // The saved file, decoded by ImageMagick, equals the screen from (left,
    // top) on, colour for colour at the DAC's precision.
    void expect_saved_equals_screen(const std::string& saved, const Snapshot& screen, int left, int top,
                                    const std::string& what) const {
        ASSERT_TRUE(exists(saved)) << what;
        const Snapshot file = snapshot(saved);
        ASSERT_GT(file.width, 0) << what << ": the peer cannot read " << saved;
        ASSERT_LE(left + file.width, screen.width) << what;
        ASSERT_LE(top + file.height, screen.height) << what;
        int wrong = 0;
        for (int y = 0; y < file.height; ++y) {
            for (int x = 0; x < file.width; ++x) {
                if (as_dac(file.at(x, y)) != as_dac(screen.at(left + x, top + y)) && ++wrong <= 3) {
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " file " << std::hex << file.at(x, y)
                                  << " screen " << screen.at(left + x, top + y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }
};

// Prompts are drawn on entry 0 in the brightest entry; when entry 0 is the
// brightest (a white background moved to 0, colours of equal brightness)
// the text takes the entry most different from entry 0 instead.
TEST_F(UserRun, PromptsAreReadableOnEveryPalette) {
    struct Case {
        const char* what;
        std::vector<Rgb> palette;
        uint8_t background;
        uint32_t screen, text;  // the picture's colour, the prompt's
    };
    const Case cases[] = {
        {"black and white, background black", {kRgbBlack, kRgbWhite}, 0, kBlack, kWhite},
        {"white background moved to entry 0", {kRgbBlack, kRgbWhite}, 1, kWhite, kBlack},
        {"red and blue, equally bright", {kRgbRed, kRgbBlue}, 0, kRed, kBlue},
    };
    for (const Case& c : cases) {
        // Every pixel is the background colour (file index `background`).
        put_gif("CATS.GIF", one_image_gif(64, 48, c.palette, c.background, [&](int, int) { return c.background; }));
        ASSERT_EQ(run("{Alt+X}{snap ask.png}n{Enter}", "CATS.GIF /z"), 0) << c.what;
        EXPECT_TRUE(exists("CATS.GIF")) << c.what;
        const Snapshot ask = snapshot("ask.png");
        ASSERT_GT(ask.height, 0) << c.what;
        std::set<uint32_t> seen = colours(ask, 0, 0, ask.width, ask.height);
        EXPECT_TRUE(seen.count(c.screen)) << c.what;
        seen.erase(c.screen);
        EXPECT_EQ(seen, std::set<uint32_t>{c.text}) << c.what << ": the delete question must show in one other colour";
    }
}

// Each save: the written file, decoded by ImageMagick, is the screen.
TEST_F(UserRun, SavedGifsDecodeToTheScreen) {
    struct Case {
        const char* what;
        std::string gif;
        const char* keys;       // after the picture is shown: the save and the end
        const char* arguments;  // after the file name
    };
    auto halves = [](int x, int) { return static_cast<uint8_t>(x < 160 ? 0 : 1); };
    auto bands = [](int x, int) { return static_cast<uint8_t>(x / 20); };  // indices 0..15
    const std::vector<Rgb> many = distinct_palette(256);
    // Indices 200 and up on the right, where a 4-bit file would cut them.
    auto high = [](int x, int) { return static_cast<uint8_t>(x < 160 ? 3 : 200 + x % 40); };
    const std::vector<Rgb> sixteen = distinct_palette(16, 2);
    const Case cases[] = {
        {"two colours, background index 1", one_image_gif(320, 200, {kRgbRed, kRgbLime}, 1, halves), "", "/m1 /z"},
        {"sixteen colours", one_image_gif(320, 200, sixteen, 0, bands, 4), "", "/m1 /z"},
        {"no global map (cube)", "", "", "/m1 /z"},
        {"overlay of 16 colours on 256", one_image_gif(320, 200, many, 0, high, 8),
         "FSMALL{Enter}0{Enter}0{Enter}", "/m1 /z"},
    };
    put_gif("SMALL.GIF", one_image_gif(40, 40, sixteen, 0, [](int x, int y) { return static_cast<uint8_t>((x + y) % 16); }, 4));
    for (const Case& c : cases) {
        std::string gif = c.gif;
        if (gif.empty()) {  // screen flags 0x07: 256 colours, no map; pixels 0..39
            gif = one_image_gif(320, 200, {}, 0, [](int x, int) { return static_cast<uint8_t>(x / 8); }, 8);
            gif[10] = 0x07;
        }
        put_gif("PIC.GIF", gif);
        std::remove((dir_ / "OUT.GIF").c_str());
        const std::string keys = std::string(c.keys) + "{snap screen.png}gyyOUT{Enter}{Enter}";
        ASSERT_EQ(run(keys, std::string("PIC.GIF ") + c.arguments), 0) << c.what;
        const Snapshot screen = snapshot("screen.png");
        ASSERT_EQ(screen.width, 320) << c.what;
        expect_saved_equals_screen("OUT.GIF", screen, 0, 0, c.what);
    }
}

// A picture without a global map is shown in the colours it is saved with:
// the invented palette is loaded (black and white, or the colour cube).
TEST_F(UserRun, InventedPalettesAreLoaded) {
    struct Case {
        uint8_t flags;
        uint8_t pixel;
        uint32_t shown;
    };
    for (const Case& c : {Case{0x00, 1, kWhite}, Case{0x70, 1, kWhite}, Case{0x07, 5, 0x1515E7},
                          Case{0x07, 215, 0xE7E7E7}}) {
        std::string gif = one_image_gif(64, 48, {}, 0, [&](int, int) { return c.pixel; }, 8);
        gif[10] = static_cast<char>(c.flags);
        put_gif("PIC.GIF", gif);
        ASSERT_EQ(run("{snap shown.png}{Enter}", "PIC.GIF /m1 /z"), 0) << int(c.flags);
        const Snapshot shown = snapshot("shown.png");
        ASSERT_EQ(shown.width, 320);
        EXPECT_EQ(as_dac(shown.at(160, 100)), as_dac(c.shown)) << "flags " << int(c.flags) << " pixel " << int(c.pixel);
    }
}

// A later image's local map adds its colours to the palette on the screen
// (up to 256), also when the first image used only the file's own colours.
TEST_F(UserRun, LocalMapsOfLaterImagesAddTheirColours) {
    struct Case {
        const char* what;
        std::vector<Rgb> local;
        uint32_t shown;
    };
    const Case cases[] = {
        {"a new colour", {kRgbBlue, kRgbBlack}, kBlue},
        {"a colour already there", {kRgbWhite, kRgbBlack}, kWhite},
    };
    for (const Case& c : cases) {
        GifBuilder g;
        g.header("89a", 320, 200, {kRgbRed, kRgbWhite}, 0)
            .image(0, 0, 320, 200, std::vector<uint8_t>(320 * 200, 0), 2)
            .image(0, 0, 16, 16, std::vector<uint8_t>(16 * 16, 0), 2, c.local)
            .trailer();
        put_gif("TWO.GIF", {g.bytes.begin(), g.bytes.end()});
        std::remove((dir_ / "OUT.GIF").c_str());
        ASSERT_EQ(run("{snap screen.png}gyyOUT{Enter}{Enter}", "TWO.GIF /m1 /z"), 0) << c.what;
        const Snapshot screen = snapshot("screen.png");
        ASSERT_EQ(screen.width, 320) << c.what;
        EXPECT_EQ(screen.at(5, 5), c.shown) << c.what;
        EXPECT_EQ(screen.at(100, 100), kRed) << c.what;
        expect_saved_equals_screen("OUT.GIF", screen, 0, 0, c.what);
    }
}

// The read buffer is sized against the free memory: a small machine still
// shows a small picture.
TEST_F(UserRun, SmallMachinesShowSmallPictures) {
    put_gif("PIC.GIF", one_image_gif(100, 50, {kRgbBlack, kRgbWhite}, 0, [](int, int) { return 1; }));
    for (const char* memory : {"640", "256"}) {
        std::string console;
        ASSERT_EQ(run("{snap shown.png}{Enter}", std::string("--memory ") + memory + " PIC.GIF /m1 /z", console), 0)
            << memory << ": " << console;
        const Snapshot shown = snapshot("shown.png");
        ASSERT_EQ(shown.width, 320) << memory << ": " << console;
        EXPECT_EQ(shown.at(160, 100), kWhite) << memory;
    }
}

// Rows beyond the 64 KB of a mode without banks are dropped, not drawn over
// the top of the screen; the top rows keep what belongs there.
TEST_F(UserRun, RowsPastTheWindowDoNotWrap) {
    struct Case {
        const char* what;
        uint16_t height;
        const char* arguments;
    };
    // 320 x 200 in 256 colours is BIOS mode 13h on these boards: one 64 KB
    // window, no banks.
    for (const Case& c : {Case{"picture pushed down by /y190", 40, "--board vga PIC.GIF /m1 /y190 /z"},
                          Case{"the same on an ET-4000", 40, "--board et4000 PIC.GIF /m1 /y190 /z"},
                          Case{"picture taller than the screen", 300, "--board vga PIC.GIF /m1 /y0 /z"}}) {
        // Red rows, blue from row 20 on: blue on top means rows wrapped.
        put_gif("PIC.GIF", one_image_gif(320, c.height, {kRgbRed, kRgbBlue}, 0,
                                         [](int, int y) { return static_cast<uint8_t>(y < 20 ? 0 : 1); }));
        ASSERT_EQ(run("{snap shown.png}{Enter}", c.arguments), 0) << c.what;
        const Snapshot shown = snapshot("shown.png");
        ASSERT_EQ(shown.height, 200) << c.what;
        const std::set<uint32_t> top = colours(shown, 0, 0, 320, 10);
        EXPECT_EQ(top.count(kBlue), 0u) << c.what;
    }
}

// The file name is drawn on the last text row under any picture, also a
// GIF image that narrows the rows a picture may use; /z leaves it out.
TEST_F(UserRun, TheFileNameShowsUnderAGif) {
    put_gif("PIC.GIF", one_image_gif(64, 48, {kRgbBlack, kRgbWhite}, 0, [](int, int) { return 0; }));
    for (const bool named : {true, false}) {
        ASSERT_EQ(run("{snap shown.png}{Enter}", named ? "PIC.GIF /m1" : "PIC.GIF /m1 /z"), 0);
        const Snapshot shown = snapshot("shown.png");
        ASSERT_EQ(shown.height, 200);
        EXPECT_EQ(colours(shown, 0, 184, 320, 200).count(kWhite), named ? 1u : 0u) << (named ? "named" : "/z");
    }
}

// A mode the board cannot set is refused with its message instead of a
// blank screen: chip modes on a plain VGA, unused entries of the lists.
TEST_F(UserRun, ModesTheBoardLacksAreRefused) {
    struct Case {
        const char* arguments;
        bool refused;
    };
    put_gif("BIG.GIF", one_image_gif(640, 480, {kRgbBlack, kRgbWhite}, 0, [](int x, int) { return x & 1; }));
    for (const Case& c : {Case{"--board vga BIG.GIF", true}, Case{"BIG.GIF /m7", true}, Case{"BIG.GIF /m15", true},
                          Case{"BIG.GIF /m3", false}}) {
        std::remove((dir_ / "end.txt").c_str());
        EXPECT_EQ(run("{Enter}", std::string("--snapshot end.txt ") + c.arguments), c.refused ? 255 : 0) << c.arguments;
        std::string text;
        for (const std::string& row : rows("end.txt")) text += row + "\n";
        EXPECT_EQ(text.find("This mode not supported.") != std::string::npos, c.refused) << c.arguments << "\n" << text;
    }
}

// '2' shows the picture twice as wide, centred like the picture itself.
TEST_F(UserRun, TheDoubledPictureIsCentred) {
    put_gif("PIC.GIF", one_image_gif(100, 50, {kRgbBlack, kRgbWhite}, 0, [](int, int) { return 1; }));
    ASSERT_EQ(run("2{snap twice.png}{Enter}", "PIC.GIF /m1 /z"), 0);
    const Snapshot twice = snapshot("twice.png");
    ASSERT_EQ(twice.width, 320);
    int first = -1, last = -1;
    for (int x = 0; x < 320; ++x) {
        if (twice.at(x, 100) == kWhite) {
            if (first < 0) first = x;
            last = x;
        }
    }
    EXPECT_EQ(first, 60);
    EXPECT_EQ(last, 259);
}

// Margins that push the picture past the screen's edges: the save holds the
// part that is on the screen, nothing of the memory beyond it.
TEST_F(UserRun, SavesWithMarginsHoldWhatIsOnTheScreen) {
    put_gif("PIC.GIF", one_image_gif(320, 200, {kRgbRed, kRgbLime}, 0,
                                     [](int x, int y) { return static_cast<uint8_t>((x / 10 + y / 10) & 1); }));
    ASSERT_EQ(run("{snap screen.png}gyyOUT{Enter}{Enter}", "PIC.GIF /m1 /x250 /y150 /z"), 0);
    const Snapshot screen = snapshot("screen.png");
    ASSERT_EQ(screen.width, 320);
    const Snapshot file = snapshot("OUT.GIF");
    EXPECT_EQ(file.width, 70);
    EXPECT_EQ(file.height, 50);
    expect_saved_equals_screen("OUT.GIF", screen, 250, 150, "/x250 /y150");
}

}  // namespace
}  // namespace kavo::test
