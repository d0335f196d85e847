// Planar 16-colour rows written a plane byte at a time and read back four
// planes at a time, against the pixel-by-pixel loops they replace: on random
// display memory, for every pixel phase and many lengths, with translation,
// transparency and doubling, in rows that meet or cross a bank boundary,
// on boards whose bank programming differs. Display memory, every register,
// the latches, the bank windows and the viewer's bank records must end the
// same, and the pixels read back must be the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/video/planar_run.h"
#include "tests/pc/video/board_file.h"
#include "tests/pc/video/board_state.h"
#include "tests/viewer/common/board_config.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/display/planar_loops.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/writers/screen_read.h"

namespace kavo::test {
namespace {

// The board and the viewer's own records of it.
struct State {
    pc::test::BoardState board;
    SurfaceState surface;

    static State take() { return {pc::test::BoardState::take(), kavo::surface}; }
    void restore() const {
        board.restore();
        kavo::surface = surface;
    }
};

std::string difference(const State& a, const State& b) {
    if (std::string d = pc::test::difference(a.board, b.board); !d.empty()) return d;
    if (a.surface.bank_wanted != b.surface.bank_wanted || a.surface.bank_set != b.surface.bank_set)
        return "viewer's bank records";
    if (a.surface.plane_state != b.surface.plane_state) return "viewer's plane state";
    return "";
}

class PlanarRows : public BoardTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        use_planar_pixel_loops(false);
        BoardTest::TearDown();
    }

    // The board with its file in the mode block, in its 16-colour mode of
    // `width`, for a picture twice the screen's height (so that doubled
    // rows reach the second bank), with random display memory.
    bool start(uint16_t width) {
        boot(GetParam());
        configure_mode_block(pc::test::read_board_file(GetParam()));
        settings.check_adapter = 1;
        settings.ignore_vesa = 1;
        check_display();
        scan_mode_lists();
        const ModeEntry* entry = nullptr;
        for (const ModeEntry& e : mode_structures().list_16)
            if (e.width == width && e.planes == 4) entry = &e;
        if (!entry) return false;
        settings.color256 = 0;
        picture(entry->width, static_cast<uint16_t>(2 * entry->height));
        load_mode(*entry);
        EXPECT_EQ(set_video_mode(entry->reg_ax, entry->reg_bx, entry->reg_cx, entry->reg_dx), 0);
        EXPECT_GT(surface.banks_needed, 1);
        std::mt19937 rng(width);
        for (size_t i = 0; i < pc::adapter.vram.size(); ++i) pc::adapter.vram[i] = static_cast<uint8_t>(rng());
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(rng());
        // The fast paths are open on this board (else the comparisons
        // below would compare the loops with themselves).
        set_plane_mode(1);
        EXPECT_TRUE(pc::write_mode2_pixels(pc::kDisplayStart, {}, {}));
        std::vector<uint32_t> none;
        set_plane_mode(2);
        EXPECT_TRUE(pc::read_planes(pc::kDisplayStart, 1, none));
        return true;
    }
};

struct RowCase {
    uint16_t x, y, count;
    bool translate, overlay, doubling;
};

// A row of random colours in which the transparent colour 7 comes now and
// then, and in runs that cover whole bytes.
void fill_row(std::mt19937& rng, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const bool run = (i / 8) % 5 == 2;
        surface.line_buffer[i] = static_cast<uint8_t>(run || rng() % 6 == 0 ? 7 : rng());
    }
}

// The rows of a case list for a screen: every phase with lengths 0 to 40
// and long ones, each case with the next of the eight combinations of
// translation, transparency and doubling, at rows around the first bank
// boundary (the short rows at one of them in turn, the long ones at all).
std::vector<RowCase> row_cases(uint16_t width, uint16_t pitch) {
    // Doubled row `half` covers lines 2 * half and 2 * half + 1: the second
    // crosses or ends at 64 KB.
    const auto half = static_cast<uint16_t>((0x10000 / pitch - 1) / 2);
    const auto last_in_bank = static_cast<uint16_t>(0x10000 / pitch - 1);
    const std::vector<uint16_t> rows{3, last_in_bank, static_cast<uint16_t>(last_in_bank + 1), half};
    std::vector<RowCase> cases;
    int combo = 0;
    for (uint16_t phase = 0; phase < 8; ++phase) {
        std::vector<uint16_t> lengths;
        for (uint16_t n = 0; n <= 40; ++n) lengths.push_back(n);
        for (int n : {100, 333, width / 2, int{width}}) lengths.push_back(static_cast<uint16_t>(n));
        for (uint16_t n : lengths) {
            // Long rows at every row; the short ones at the rows in turn.
            const bool long_row = n >= width / 2;
            for (size_t r = 0; r < rows.size(); ++r) {
                if (!long_row && r != static_cast<size_t>(combo / 8 + combo) % rows.size()) continue;
                const auto x = static_cast<uint16_t>(long_row ? width - n + phase : 8 * (n % 5) + phase);
                cases.push_back({x, rows[r], n, (combo & 1) != 0, (combo & 2) != 0, (combo & 4) != 0});
                ++combo;
            }
        }
    }
    return cases;
}

void expect_rows_the_same(uint16_t width) {
    std::mt19937 rng(7);
    const State initial = State::take();
    int changed = 0;
    const std::vector<RowCase> cases = row_cases(width, screen_mode.bytes_per_line);
    for (const RowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " count " << c.count << " translate "
                                        << c.translate << " overlay " << c.overlay << " doubled " << c.doubling);
        settings.double_size = c.doubling;
        fill_row(rng, c.count);
        const auto row = surface.line_buffer;
        auto put = [&](bool loops) {
            initial.restore();
            surface.line_buffer = row;
            surface.overlay_mode = c.overlay;
            surface.transparent_color = 7;
            use_planar_pixel_loops(loops);
            const int16_t result = put_line(kWindowSegment, c.x, c.y, 0, c.count, c.translate);
            return std::pair{result, State::take()};
        };
        const auto [loop_result, loop] = put(true);
        const auto [result, merged] = put(false);
        EXPECT_EQ(result, loop_result);
        const std::string d = difference(loop, merged);
        EXPECT_EQ(d, "");
        if (!d.empty()) return;
        if (loop.board.vram != initial.board.vram) ++changed;
    }
    EXPECT_GT(changed, static_cast<int>(cases.size()) / 3);
}

TEST_P(PlanarRows, PutLineMergesAsThePixelLoopWrites) {
    for (const uint16_t width : {uint16_t{800}, uint16_t{1024}}) {
        SCOPED_TRACE(width);
        if (!start(width)) continue;
        expect_rows_the_same(width);
    }
}

TEST_P(PlanarRows, ReadBackGivesWhatByteReadsGive) {
    for (const uint16_t width : {uint16_t{800}, uint16_t{1024}}) {
        SCOPED_TRACE(width);
        if (!start(width)) continue;
        const State initial = State::take();
        // 65536 = 655 * 100 + 36: row 655 of the 800-wide mode crosses the
        // bank boundary at byte 36; columns cross it between rows.
        const uint16_t crossing = width == 800 ? 655 : 511;
        int cases = 0;
        for (int16_t direction : {ALONG_ROW, DOWN_COLUMN}) {
            for (uint16_t phase = 0; phase < 8; ++phase) {
                for (const int length : {1, 2, 7, 8, 9, 15, 16, 17, 31, 40, 300, 700}) {
                    const auto n = static_cast<uint16_t>(length);
                    const auto near = static_cast<uint16_t>(direction == ALONG_ROW ? crossing : crossing - n / 2);
                    for (uint16_t y : {uint16_t{2}, near}) {
                        if (direction == ALONG_ROW && n > width) continue;
                        const auto x = static_cast<uint16_t>(direction == ALONG_ROW ? std::min<int>(8 * (n % 9) + phase, width - n)
                                                                                   : 8 * (n % 50) + phase);
                        const int16_t planes = n == 9 ? 3 : 4;
                        SCOPED_TRACE(testing::Message() << "direction " << direction << " x " << x << " y " << y
                                                        << " count " << n << " planes " << planes);
                        auto read = [&](bool loops) {
                            initial.restore();
                            use_planar_pixel_loops(loops);
                            std::vector<uint8_t> out(n + 3, 0xEE);
                            read_planar_pixels(y, x, direction, n, out, planes);
                            return std::pair{out, State::take()};
                        };
                        const auto [bytewise_pixels, bytewise] = read(true);
                        const auto [pixels, words] = read(false);
                        EXPECT_EQ(pixels, bytewise_pixels);
                        EXPECT_EQ(difference(bytewise, words), "");
                        ++cases;
                    }
                }
            }
        }
        EXPECT_GT(cases, 300);
    }
}

std::string board_name(const ::testing::TestParamInfo<std::string>& p) { return p.param; }

// The ET-4000's bank port, the Paradise's graphics-controller bank register
// (4 KB steps), and the Trident 8800 BR's 128 KB pages with odd banks at
// B000.
INSTANTIATE_TEST_SUITE_P(Boards, PlanarRows, ::testing::Values("default", "paradise", "tri88br"), board_name);

}  // namespace
}  // namespace kavo::test
