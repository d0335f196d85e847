/*
 * Checks that the mouse pointer appears where it should and leaves the screen unchanged once it is
 * removed. On the text screen it is a cell with an inverted attribute; in graphics it is an arrow
 * drawn over saved pixels. Both fixtures set a mode, paint a known pattern, take a snapshot and
 * then install the pointer, and the tests compare later states with that snapshot. Simulated mouse
 * movements drive the drawing between pointer_on and pointer_off. A test that changes the picture
 * underneath has to renew the snapshot first.
 */
#include <algorithm>
#include <array>
#include <string>

#include "pc/core/address_space.h"
#include "pc/video/ports.h"
#include "pc/video/scanout.h"
#include "tests/viewer/runtime/runtime_fixture.h"
#include "viewer/display/chipset.h"
#include "viewer/runtime/text_screen.h"

namespace kavo::test {
namespace {

// ---- Text screen: the inverted cell ----

class TextPointer : public MenuTest {
protected:
    // The snapshot has to come after the painting and before any pointer activity, because
    // inverted() treats every difference from it as a pointer mark.
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_EQ(set_video_mode(3, 0, 0, 0), 0);
        for (int row = 0; row < 25; ++row) {
            // Rows get attributes 0x10 to 0x28 and letters 'A' to 'Y', so a cell restored from the
            // wrong row shows up.
            put_text(static_cast<int16_t>(row), 0, static_cast<uint8_t>(0x10 + row),
                     std::string(80, static_cast<char>('A' + row)));
        }
        before_ = attributes();
        pointer_install();
    }

    static std::array<uint8_t, 2000> attributes() {
        std::array<uint8_t, 2000> a{};
        // A text cell is a character byte followed by its attribute byte, so cell i has its
        // attribute at i * 2 + 1. Cell (10, 6) is number 6 * 80 + 10 = 490, with its attribute at
        // offset 981.
        for (int i = 0; i < 2000; ++i) a[static_cast<std::size_t>(i)] = pc::read8(0xB800, static_cast<uint16_t>(i * 2 + 1));
        return a;
    }

    // Cells whose attribute differs from before_, as (col, row) pairs.
    std::vector<std::pair<int, int>> inverted() const {
        std::vector<std::pair<int, int>> cells;
        const auto now = attributes();
        for (int i = 0; i < 2000; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            if (now[idx] == before_[idx]) continue;
            // The mark flips the low seven bits and leaves bit 7 alone: 0x10 becomes 0x6F. Any
            // other change is reported here as a failure, even if the cell position is the
            // expected one.
            EXPECT_EQ(now[idx], before_[idx] ^ 0x7F);
            cells.emplace_back(i % 80, i / 80);
        }
        return cells;
    }

    using Cells = std::vector<std::pair<int, int>>;
    std::array<uint8_t, 2000> before_{};
};

TEST_F(TextPointer, FollowsTheMouseAndLeavesNoMarks) {
    // The stored position that pointer_on is to bring back: x 633 is column 633 / 8 = 79.
    pointer.text_x = 633;
    pointer.text_y = 0;
    pointer_on();
    EXPECT_EQ(inverted(), Cells{});  // drawn at the next movement
    pc::mouse_host_move(100, 100);
    // The first movement after pointer_on brings it back where it was.
    EXPECT_EQ(inverted(), (Cells{{79, 0}}));
    EXPECT_EQ(pc::mouse_state().x, 633);
    EXPECT_EQ(pc::mouse_state().y, 0);
    // Cells are 8 by 16 pixels: 85 / 8 = 10 and 100 / 16 = 6. A single marked cell also proves
    // that the old one at (79, 0) was restored.
    pc::mouse_host_move(85, 100);
    EXPECT_EQ(inverted(), (Cells{{10, 6}}));
    // 87 / 8 and 110 / 16 still give (10, 6). Inverting again without an erase would cancel the
    // mark and leave the list empty.
    pc::mouse_host_move(87, 110);  // same cell
    EXPECT_EQ(inverted(), (Cells{{10, 6}}));
    pc::mouse_host_move(639, 399);
    EXPECT_EQ(inverted(), (Cells{{79, 24}}));
    pointer_off();
    EXPECT_EQ(inverted(), Cells{});
    pc::mouse_host_move(300, 300);  // disabled: nothing drawn
    EXPECT_EQ(inverted(), Cells{});
}

TEST_F(TextPointer, OffBeforeAnyMovementErasesNothing) {
    pointer_on();
    // Erasing means inverting a second time, so an erase without an earlier draw would create a
    // mark instead of removing one.
    pointer_off();
    EXPECT_EQ(inverted(), Cells{});
    pointer_on();
    // Two movements are made because the first after pointer_on just restores the stored position.
    pc::mouse_host_move(10, 10);
    pc::mouse_host_move(20, 20);
    pointer_off();
    pointer_off();  // a second off does not invert again
    EXPECT_EQ(inverted(), Cells{});
}

TEST_F(TextPointer, ScreenWritesHideThePointerAndKeepAnOuterBracket) {
    pointer_on();
    pc::mouse_host_move(1, 1);
    pc::mouse_host_move(85, 100);  // cell (10, 6)
    put_text(6, 8, 0x4E, "XYZW");  // over the pointer
    // The text covers columns 8 to 11, including the pointer cell. A pointer that was hidden too
    // late, or not at all, would leave the new attribute inverted as 0x4E ^ 0x7F = 0x31.
    EXPECT_EQ(pc::read8(0xB800, static_cast<uint16_t>((6 * 80 + 10) * 2 + 1)), 0x4E);
    EXPECT_EQ(pointer.enabled, 1);
    // The text is now part of the background, so later comparisons need a new snapshot.
    before_ = attributes();
    pc::mouse_host_move(200, 200);
    pointer_off();
    EXPECT_EQ(inverted(), Cells{});

    // Inside pointer_off / pointer_on the writes leave the pointer off.
    pointer_on();
    pc::mouse_host_move(1, 1);
    pointer_off();
    // The writes hide and restore the pointer themselves, but must not switch on one that the
    // caller had already turned off.
    put_text(0, 0, 0x07, "abc");
    clear_text_screen(0x1E);
    EXPECT_EQ(pointer.enabled, 0);
}

TEST_F(TextPointer, ParkPutsTheMouseOnTheTopRightCell) {
    mouse_park();
    EXPECT_EQ(pc::mouse_state().x, 633);
    EXPECT_EQ(pc::mouse_state().y, 2);
    const uint16_t packed = mouse_read();
    // 633 / 8 = 79 and 2 / 16 = 0, so the row byte is 0. The right button sets bit 7 of the column
    // byte, as the last check shows.
    EXPECT_EQ(packed, 79);  // column 79, row 0, no buttons
    pc::mouse_host_buttons(2);
    EXPECT_EQ(mouse_read(), 79 | 0x80);
}

TEST_F(TextPointer, ShutdownResetsTheDriverAndTheFlags) {
    pointer_on();
    mouse_shutdown();
    EXPECT_EQ(pointer.enabled, 0);
    // Had the movement handler survived the reset, this move could still draw a mark.
    pc::mouse_host_move(400, 150);  // handler removed by the reset
    EXPECT_EQ(inverted(), Cells{});
}

// ---- Graphics: the arrow over its save-under buffer ----

struct GraphicsMode {
    const char* name;
    ModeEntry entry;
    int16_t color256;
    const char* board = "default";
    Chipset chipset = TS4000;
};

// Builds a mode table entry from the values that differ between layouts. Layouts that need no
// other line count, granularity or bank count can stop after planes.
constexpr ModeEntry entry(uint8_t kind, uint16_t ax, uint16_t bx, uint16_t width, uint16_t height,
                          uint16_t colors, uint16_t bytes_per_line, uint8_t planes,
                          uint16_t lines = 0, uint8_t granularity_kb = 64, uint8_t banks = 0) {
    return ModeEntry{kind, 1, ax, bx, 0, 0, width, height, colors, bytes_per_line, lines,
                     granularity_kb, planes, banks, 1, 0, 0};
}

class GraphicsPointer : public MenuTest, public ::testing::WithParamInterface<GraphicsMode> {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        const GraphicsMode& m = GetParam();
        mode_selection.chipset_index = GetParam().chipset;
        settings.color256 = m.color256;
        image_header.width = m.entry.width;
        image_header.height = m.entry.height;
        surface.banks_needed = 16;
        load_mode(m.entry);
        ASSERT_EQ(set_video_mode(m.entry.reg_ax, m.entry.reg_bx, 0, 0), 0);
        ASSERT_EQ(mode_selection.graphics_on, 1);
        // The colours are loaded after the mode set, which may bring its own palette, and before
        // the snapshot, which records them.
        load_ramp();
        fill_pattern();
        pc::scanout(before_);
        // at() turns coordinates into an index with the frame's own width, so a mode that came up
        // with another size has to stop the test here.
        ASSERT_EQ(before_.width, m.entry.width);
        pointer_install();
        pointer.fill_color = 15;
    }

    // A DAC where entry 0 is black and every other entry has some red, so
    // that each layout shows its pixels whatever the mode set loaded.
    static void load_ramp() {
        // Port 0x3C8 selects the first entry; after that, every three writes to 0x3C9 fill one
        // entry and move on to the next. Components have six bits: entry 15 gets 16, 45 and 105 %
        // 64 = 41.
        pc::out8(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            pc::out8(0x3C9, static_cast<uint8_t>(i == 0 ? 0 : 1 + i % 63));
            pc::out8(0x3C9, static_cast<uint8_t>((i * 3) % 64));
            pc::out8(0x3C9, static_cast<uint8_t>((i * 7) % 64));
        }
    }

    // A pattern with neither the outline (0) nor the fill colour (15) in it,
    // written through put_line.
    static void fill_pattern(int first_row = 0, int end_row = screen_mode.screen_height) {
        const int bpp = screen_mode.bytes_per_pixel;
        const int width = screen_mode.screen_width;
        for (int y = first_row; y < end_row; ++y) {
            for (int i = 0; i < width * bpp; ++i) {
                uint8_t v = 0;
                if (screen_mode.kind == 0) {
                    // Gives 1 to 14, which leaves out both pointer colours, 0 and 15.
                    v = static_cast<uint8_t>(1 + (i / 3 + y) % 14);
                } else if (screen_mode.kind == 1) {
                    // Gives 32 to 181, again clear of 0 and 15.
                    v = static_cast<uint8_t>(32 + (i + 2 * y) % 150);
                } else {
                    // Each byte of a pixel lies between 0x40 and 0xBF, so no pixel is black like
                    // the outline.
                    v = static_cast<uint8_t>(0x40 + (i * 7 + y) % 0x80);
                }
                surface.line_buffer[static_cast<std::size_t>(i)] = v;
            }
            ASSERT_EQ(put_line(0xA000, 0, static_cast<uint16_t>(y), 0,
                               static_cast<uint16_t>(width * bpp), 0),
                      0);
        }
    }

    uint32_t at(const pc::Frame& f, int x, int y) const {
        return f.rgb[static_cast<std::size_t>(y * f.width + x)];
    }

    // Every pixel that differs from before_ lies in the pointer box at (x, y).
    void expect_only_box(const pc::Frame& now, int x, int y) const {
        // Strays are counted and reported once, so a badly wrong frame does not print a failure
        // for each pixel.
        int outside = 0;
        for (int py = 0; py < now.height; ++py) {
            for (int px = 0; px < now.width; ++px) {
                if (at(now, px, py) == at(before_, px, py)) continue;
                if (px >= x && px < x + 8 && py >= y && py < y + 16) continue;
                ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << GetParam().name;
    }

    const char* board() const override { return GetParam().board; }

    pc::Frame before_;
};

TEST_P(GraphicsPointer, DrawnAndErasedWithoutMarks) {
    const int width = screen_mode.screen_width;
    const int height = screen_mode.screen_height;
    pc::Frame now;

    pointer_on();
    // In graphics the first movement already draws at the mouse position. 101 is not a multiple of
    // 8, so in the planar layout the arrow spans two bytes of a row.
    pc::mouse_host_move(101, 50);
    pc::scanout(now);
    expect_only_box(now, 101, 50);
    EXPECT_EQ(at(now, 101, 50), 0u);  // outline
    EXPECT_NE(at(now, 102, 52), at(before_, 102, 52));  // fill
    EXPECT_NE(at(now, 102, 52), 0u);
    EXPECT_EQ(at(now, 108, 50), at(before_, 108, 50));  // transparent
    EXPECT_EQ(at(now, 102, 60), at(before_, 102, 60));  // transparent ("#..#o#..")

    pc::mouse_host_move(37, 91);
    pc::scanout(now);
    // The box test at the new place also proves that the arrow at (101, 50) was erased.
    expect_only_box(now, 37, 91);
    EXPECT_EQ(at(now, 37, 91), 0u);

    // Clipped at the right and bottom edges: nothing beyond the screen.
    pc::mouse_host_move(width - 3, height - 5);
    pc::scanout(now);
    expect_only_box(now, width - 3, height - 5);
    EXPECT_EQ(at(now, width - 3, height - 5), 0u);
    // The box would reach this row, but drawing stops one row short of the bottom edge.
    EXPECT_EQ(at(now, width - 3, height - 1), at(before_, width - 3, height - 1));

    // On the last row nothing is drawn at all.
    pc::mouse_host_move(width - 1, height - 1);
    pc::scanout(now);
    EXPECT_EQ(now.rgb, before_.rgb);

    pc::mouse_host_move(200, 120);
    pointer_off();
    pc::scanout(now);
    EXPECT_EQ(now.rgb, before_.rgb) << GetParam().name;
}

TEST_P(GraphicsPointer, DrawingKeepsTheBankOfTheInterruptedWrite) {
    surface.bank_wanted = 0;
    select_bank();
    // Read back after select_bank, so the comparison uses what that call left behind.
    const uint8_t wanted = surface.bank_wanted;
    pointer_on();
    // With 640 bytes per line, row 460 starts at 460 * 640 = 294400, which is in the fifth 64 KB
    // bank (number 4). Drawing there has to switch banks, and the interrupted writer must find its
    // own bank selected again.
    pc::mouse_host_move(300, screen_mode.screen_height - 20);  // in a high bank when banked
    EXPECT_EQ(surface.bank_wanted, wanted);
    pointer_off();
    EXPECT_EQ(surface.bank_wanted, wanted);
}

TEST_P(GraphicsPointer, DrawsOnTheScreenWhileAPictureIsDecodedIntoMemory) {
    const int height = screen_mode.screen_height;
    // While buffered is set, bank_wanted refers to the picture buffer. The pointer must still draw
    // on the screen and put both values back.
    surface.buffered = 1;
    surface.bank_wanted = 3;  // the picture buffer's page
    pointer_on();
    pc::mouse_host_move(300, height - 20);  // in a high bank when banked
    EXPECT_EQ(surface.buffered, 1);
    EXPECT_EQ(surface.bank_wanted, 3);
    surface.buffered = 0;
    pc::Frame now;
    pc::scanout(now);
    expect_only_box(now, 300, height - 20);
    EXPECT_EQ(at(now, 300, height - 20), 0u);
    // Set again so that the erase, too, runs in the middle of a buffered decode.
    surface.buffered = 1;
    pointer_off();
    surface.buffered = 0;
    pc::scanout(now);
    EXPECT_EQ(now.rgb, before_.rgb);
}

// A view panned down: the screen shows display memory from row kPan on, and
// the arrow must appear under the mouse, not kPan rows above it.
class PannedPointer : public GraphicsPointer {
protected:
    static constexpr int kPan = 100;

    void SetUp() override {
        GraphicsPointer::SetUp();
        // Paints the 100 rows below the normal screen, which the pan brings into view.
        fill_pattern(screen_mode.screen_height, screen_mode.screen_height + kPan);
        const uint32_t start = uint32_t{kPan} * screen_mode.bytes_per_line;
        // For kind 1 the start address counts units of four bytes: 100 * 640 = 64000 becomes
        // 16000. The planar layout passes its 100 * 80 = 8000 unchanged.
        set_display_start(screen_mode.kind == 1 ? start / 4 : start);
        screen_context.pan_rows = kPan;
        // The base class took its snapshot without the pan, so it is replaced by one of the panned
        // view.
        pc::scanout(before_);
    }
};

TEST_P(PannedPointer, ArrowAppearsUnderTheMouse) {
    pc::Frame now;
    pointer_on();
    // Screen row 50 is row 150 of display memory. At 640 bytes per line that is offset 96000, in
    // the second 64 KB bank, while row 50 itself would be in the first.
    pc::mouse_host_move(101, 50);
    pc::scanout(now);
    expect_only_box(now, 101, 50);
    EXPECT_EQ(at(now, 101, 50), 0u);
    EXPECT_NE(at(now, 102, 52), at(before_, 102, 52));

    // The bottom edge is that of the screen, not of display memory.
    const int height = screen_mode.screen_height;
    pc::mouse_host_move(300, height - 4);
    pc::scanout(now);
    expect_only_box(now, 300, height - 4);
    EXPECT_EQ(at(now, 300, height - 4), 0u);
    EXPECT_EQ(at(now, 300, height - 1), at(before_, 300, height - 1));

    // A pan while the arrow is shown still erases it where it was drawn.
    screen_context.pan_rows = 0;
    // The arrow was drawn at memory row 100 + 476 = 576. Erasing with the current pan_rows of 0
    // would restore row 476 instead and leave the arrow behind.
    pointer_off();
    set_display_start(0);
    screen_context.pan_rows = kPan;
    // The view goes back to the panned position because the snapshot shows that one.
    set_display_start(screen_mode.kind == 1 ? uint32_t{kPan} * screen_mode.bytes_per_line / 4
                                            : uint32_t{kPan} * screen_mode.bytes_per_line);
    pc::scanout(now);
    EXPECT_EQ(now.rgb, before_.rgb);
}

// One layout for each unit of the display start: kind 1 divides it by four, kind 0 does not.
INSTANTIATE_TEST_SUITE_P(
    Panned, PannedPointer,
    ::testing::Values(GraphicsMode{"banked256", entry(1, 0x2E, 0, 640, 480, 256, 640, 1), 1},
                      GraphicsMode{"planar12", entry(0, 0x12, 0, 640, 480, 16, 80, 4), 0}),
    [](const ::testing::TestParamInfo<GraphicsMode>& p) { return std::string(p.param.name); });

// The line lengths follow the pixel formats: 640 pixels take 1280, 1920 and 2560 bytes at two,
// three and four bytes each, 320 when two share a byte, and 80 per plane when eight do. The names
// become part of the test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GraphicsPointer,
    ::testing::Values(GraphicsMode{"bios13", entry(1, 0x13, 0, 320, 200, 256, 320, 1), 1},
                      GraphicsMode{"planar12", entry(0, 0x12, 0, 640, 480, 16, 80, 4), 0},
                      GraphicsMode{"banked256", entry(1, 0x2E, 0, 640, 480, 256, 640, 1), 1},
                      GraphicsMode{"packed16", entry(0, 0x4F02, 0x12E, 640, 480, 16, 320, 1, 480, 4), 0,
                                   "vesa", VESA},
                      GraphicsMode{"hicolor16", entry(3, 0x4F02, 0x111, 640, 480, 0, 1280, 1), 1},
                      GraphicsMode{"truecolor24", entry(4, 0x4F02, 0x112, 640, 480, 123, 1920, 1), 1},
                      GraphicsMode{"truecolor32", entry(5, 0x4F02, 0x129, 640, 480, 123, 2560, 1, 0, 4, 64), 1,
                                   "vesa", VESA}),
    [](const ::testing::TestParamInfo<GraphicsMode>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kavo::test
