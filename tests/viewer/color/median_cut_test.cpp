// Median cut over pictures (15-bit rows through the row source) and over
// palette lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/services/dos.h"
#include "tests/viewer/color/box_check.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/color/convert.h"
#include "viewer/color/median_cut.h"

namespace kavo::test {
namespace {

// The picture the test rows hand out, one row a fetch, as 15-bit words.
struct TestPicture {
    std::vector<uint16_t> words;
    uint16_t width = 0, height = 0;
    // Moves on with each fetch and is not rewound by a cut, so a second cut needs use_picture
    // again.
    uint16_t next_row = 0;
    int16_t fail_at_row = -1;  // this row's read delivers nothing
    // Two bytes a pixel, so a test picture can be at most 2048 pixels wide.
    std::array<uint8_t, 4096> row{};
};
// The row source is a plain function without arguments, so it has to find its picture in a global.
TestPicture test_picture;

// Delivers the next row in test_picture.row and returns its length in bytes, or FILE_ERROR at the
// chosen row and past the last one. The default fail_at_row of -1 matches no row, because the
// unsigned row number never compares equal to it.
int16_t fetch_test_row() {
    TestPicture& p = test_picture;
    const uint16_t y = p.next_row++;
    if (y == p.fail_at_row || y >= p.height) return FILE_ERROR;
    for (std::size_t x = 0; x < p.width; ++x) {
        const uint16_t w = p.words[std::size_t{y} * p.width + x];
        // Low byte first: word(3, 9, 27) is 0x0D3B and is stored as 3B, 0D.
        p.row[2 * x] = static_cast<uint8_t>(w);
        p.row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
    }
    return static_cast<int16_t>(2 * p.width);
}

// Cuts small made-up pictures and checks the palette and the inverse table that result.
// use_picture loads the global picture, and cut_picture hands median_cut a row source that reads
// it. The inverse table stays allocated after a successful picture cut, so TearDown releases it,
// and a test that cuts twice releases it in between.
class MedianCut : public BoardTest {
protected:
    void TearDown() override {
        release_inverse_table();
        test_picture = {};
        BoardTest::TearDown();
    }
    // The width must not be zero and should divide the number of words, since words beyond the
    // last full row are not handed out.
    static void use_picture(std::vector<uint16_t> words, uint16_t width) {
        test_picture = {};
        test_picture.words = std::move(words);
        test_picture.width = width;
        test_picture.height = static_cast<uint16_t>(test_picture.words.size() / width);
    }
    // median_cut over the test picture.
    static int16_t cut_picture(uint16_t wanted) {
        // A picture cut passes an empty list with count 0 and a row source; a list cut passes the
        // colours and a null row source.
        const PictureRows rows{fetch_test_row, test_picture.row, test_picture.width, test_picture.height};
        return median_cut(0, wanted, {}, &rows);
    }
    // The components are not masked, so each must be 0 to 31 or it spills into its neighbour.
    static uint16_t word(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
    // The centre of a box holding one colour: 4 * (low + high) is 8 * component when both are
    // equal. Components 3, 9, 27 give 24, 72, 216.
    static Rgb color(int r, int g, int b) {
        return {static_cast<uint8_t>(r * 8), static_cast<uint8_t>(g * 8), static_cast<uint8_t>(b * 8)};
    }
    static std::vector<Rgb> palette(int16_t n) {
        return {palette_state.screen_palette.begin(), palette_state.screen_palette.begin() + n};
    }
    static bool sorted(const std::vector<Rgb>& p) {
        return std::is_sorted(p.begin(), p.end(), [](Rgb a, Rgb b) {
            return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
        });
    }
    // Adds to the shared check that no entry is left without a colour. This method hides the
    // shared function of the same name, hence the test:: in front of the call.
    static void expect_boxes(const std::vector<uint16_t>& words, const std::vector<uint8_t>& index,
                             std::size_t n) {
        test::expect_boxes(words, index, n, [](std::size_t i) { return palette_state.screen_palette[i]; });
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NE(std::count(index.begin(), index.end(), i), 0) << "entry " << i << " holds no colour";
    }
    // Every 15-bit colour once: 256 x 128 pixels.
    static std::vector<uint16_t> all_colors() {
        std::vector<uint16_t> words(32768);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i);
        return words;
    }
};

TEST_F(MedianCut, DistinctColoursFewerThanWantedComeBackExactly) {
    std::vector<uint16_t> words;
    std::vector<Rgb> expected;
    for (int i = 0; i < 100; ++i) {
        // Red and green together hold the two digits of i, so the 100 colours are distinct
        // whatever blue is. i = 47 gives 12, 21, 9.
        const int r = i / 10 * 3, g = i % 10 * 3, b = (i * 7) % 32;
        expected.push_back(color(r, g, b));
        for (int k = 0; k < 1 + i % 3; ++k) words.push_back(word(r, g, b));  // some repeat
    }
    // The loop makes 199 words; one more fills ten rows of 20.
    words.resize(200, words.front());
    use_picture(words, 20);
    ASSERT_EQ(cut_picture(256), 100);
    // The header takes the number of colours wanted, not the 100 that were found.
    EXPECT_EQ(image_header.color_count, 256);
    std::sort(expected.begin(), expected.end(), [](Rgb a, Rgb b) {
        return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
    });
    EXPECT_EQ(palette(100), expected);
    // Each colour maps to its own entry through the inverse table.
    const auto inverse = inverse_table();
    ASSERT_EQ(inverse.size(), 32768u);
    for (const uint16_t w : test_picture.words) {
        const Rgb c = palette_state.screen_palette[inverse[w]];
        EXPECT_EQ(to_15bit(c), w);
    }
}

TEST_F(MedianCut, OneColourMakesOneEntry) {
    use_picture(std::vector<uint16_t>(64, word(3, 9, 27)), 8);
    ASSERT_EQ(cut_picture(16), 1);
    EXPECT_EQ(palette_state.screen_palette[0], color(3, 9, 27));
    EXPECT_EQ(inverse_table()[word(3, 9, 27)], 0);
}

// The whole space is cut first across its longest side, red on a tie, at
// the middle: slices 0-15 and 16-31. A picture narrow in red is cut across
// green instead.
TEST_F(MedianCut, FirstCutGoesAcrossTheLongestSideAtTheMiddle) {
    use_picture(all_colors(), 256);
    ASSERT_EQ(cut_picture(2), 2);
    // Red 0-15 has its centre at 4 * 15 = 60 and red 16-31 at 4 * 47 = 188; the uncut sides give 4
    // * 31 = 124.
    EXPECT_EQ(palette(2), (std::vector<Rgb>{{60, 124, 124}, {188, 124, 124}}));
    const auto inverse = inverse_table();
    EXPECT_EQ(inverse[word(15, 31, 31)], 0);
    EXPECT_EQ(inverse[word(16, 0, 0)], 1);
    release_inverse_table();

    use_picture(all_colors(), 256);
    ASSERT_EQ(cut_picture(16), 16);
    const auto sixteen = palette(16);
    EXPECT_TRUE(sorted(sixteen));
    // Boxes below the first cut have a red centre of at most 4 * (15 + 15) = 120, those above it
    // at least 4 * (16 + 16) = 128, so 128 parts the halves.
    EXPECT_TRUE(std::all_of(sixteen.begin(), sixteen.begin() + 8, [](Rgb c) { return c.red < 128; }));
    EXPECT_TRUE(std::all_of(sixteen.begin() + 8, sixteen.end(), [](Rgb c) { return c.red >= 128; }));
    release_inverse_table();

    std::vector<uint16_t> narrow;
    for (int r = 0; r < 4; ++r)
        for (int g = 0; g < 32; ++g) narrow.push_back(word(r, g, 5));
    use_picture(narrow, 32);
    ASSERT_EQ(cut_picture(2), 2);
    // Red 0-3 gives 12 and blue 5 gives 40 in both boxes; green is cut into 0-15 and 16-31, giving
    // 60 and 188.
    EXPECT_EQ(palette(2), (std::vector<Rgb>{{12, 60, 40}, {12, 188, 40}}));
}

// Red 0, 1, 30 and 31: the first cut leaves two boxes of two colours; the
// earlier one (red 0-1) is cut next.
TEST_F(MedianCut, OfEqualCountsTheEarlierBoxIsCut) {
    use_picture({word(0, 0, 0), word(1, 0, 0), word(30, 0, 0), word(31, 0, 0)}, 4);
    ASSERT_EQ(cut_picture(3), 3);
    // Red 30 and 31 stay in one box, so their entry is 4 * 61 = 244.
    EXPECT_EQ(palette(3), (std::vector<Rgb>{{0, 0, 0}, {8, 0, 0}, {244, 0, 0}}));
}

TEST_F(MedianCut, ManyColoursGiveASortedPaletteAndEveryColourAnEntry) {
    std::vector<uint16_t> words(64 * 64);
    uint32_t seed = 12345;
    for (uint16_t& w : words) {
        // The fixed seed and the wrapping 32-bit arithmetic give the same words on every run.
        seed = seed * 1103515245 + 12345;
        w = static_cast<uint16_t>((seed >> 8) & 0x7FFF);
    }
    use_picture(words, 64);
    ASSERT_EQ(cut_picture(256), 256);
    EXPECT_TRUE(sorted(palette(256)));
    const auto inverse = inverse_table();
    std::vector<uint8_t> index;
    for (const uint16_t w : words) index.push_back(inverse[w]);
    expect_boxes(words, index, 256);
}

TEST_F(MedianCut, WithoutMemoryForTheTableNothingIsMade) {
    use_picture(std::vector<uint16_t>(16, word(1, 2, 3)), 4);
    palette_state.screen_palette[0] = {1, 2, 3};
    uint16_t segment = 0, largest = 0;
    // Asking for more than there is fails but reports the largest free block, which the next call
    // then takes, leaving too little for the table.
    pc::dos::allocate(0xFFFF, segment, largest);
    ASSERT_EQ(pc::dos::allocate(largest, segment, largest), 0);
    // A missing table gives 0 with the palette and inverse table untouched, unlike missing box
    // memory, which gives NO_MEMORY. The header's colour count is set even so.
    EXPECT_EQ(cut_picture(16), 0);
    EXPECT_EQ(palette_state.screen_palette[0], (Rgb{1, 2, 3}));
    EXPECT_EQ(image_header.color_count, 16);
    EXPECT_TRUE(inverse_table().empty());
    pc::dos::release(segment);
}

TEST_F(MedianCut, WithoutMemoryForTheBoxesTheResultIsNotEnoughMemory) {
    // The boxes come from the near memory, counted apart from the DOS blocks, so using it all up
    // lets the table succeed and the boxes fail.
    const std::size_t take = pc::dos::near_available();
    ASSERT_TRUE(pc::dos::near_reserve(take));
    use_picture(std::vector<uint16_t>(16, word(1, 2, 3)), 4);
    EXPECT_EQ(cut_picture(256), NO_MEMORY);
    pc::dos::near_release(take);
}

TEST_F(MedianCut, AFailedRowReadEndsWithFileErrorAndLeavesNoTable) {
    use_picture(std::vector<uint16_t>(64, word(1, 2, 3)), 8);
    // Five rows are read before the failure, so the table is already in use and has to be given
    // back on the way out.
    test_picture.fail_at_row = 5;
    const uint16_t free_before = pc::dos::largest_free();
    EXPECT_EQ(cut_picture(256), FILE_ERROR);
    EXPECT_TRUE(inverse_table().empty());
    EXPECT_EQ(pc::dos::largest_free(), free_before);
}

// List use: every listed colour's translation entry is the entry of the box
// that holds it; the table is given back.
TEST_F(MedianCut, ListColoursAreMappedToTheirBoxes) {
    ColorMap list{};
    for (int i = 0; i < 256; ++i)
        list[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3) & 255),
                                             static_cast<uint8_t>(255 - i)};
    // 99 is no entry of a 16-colour result, so it marks the places median_cut did not write.
    surface.translate_table.fill(99);
    const uint16_t free_before = pc::dos::largest_free();
    ASSERT_EQ(median_cut(256, 16, list, nullptr), 16);
    EXPECT_EQ(pc::dos::largest_free(), free_before);
    EXPECT_TRUE(inverse_table().empty());
    EXPECT_TRUE(sorted(palette(16)));
    std::vector<uint16_t> words;
    for (const Rgb c : list) words.push_back(to_15bit(c));
    expect_boxes(words, std::vector<uint8_t>(surface.translate_table.begin(), surface.translate_table.end()),
                 16);
    // A short list maps only its own entries.
    surface.translate_table.fill(99);
    const Rgb two[] = {{255, 0, 0}, {0, 0, 255}};
    ASSERT_EQ(median_cut(2, 16, two, nullptr), 2);
    // The palette is sorted by red first, so blue becomes entry 0 although it is second in the
    // list. 255 is 31 in five bits and comes back as 248.
    EXPECT_EQ(palette(2), (std::vector<Rgb>{{0, 0, 248}, {248, 0, 0}}));
    EXPECT_EQ(surface.translate_table[0], 1);
    EXPECT_EQ(surface.translate_table[1], 0);
    EXPECT_EQ(surface.translate_table[2], 99);
}

}  // namespace
}  // namespace kavo::test
