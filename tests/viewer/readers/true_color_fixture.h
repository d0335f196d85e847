// True-colour tests on the vesa board (4 MB, VESA 2.0, 4 KB window
// granularity) with a mode block as the configurator writes it for that
// board: 256-colour modes 13h, 101h and 103h, and the hi-colour modes 110h
// (32K), 111h (64K) and 112h (24-bit; colours 123, blue first in memory, as
// the VESA rebuild finds it from the board's red field position). Rows come
// from a test row decoder over a picture held in memory.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "pc/services/dos.h"
#include "pc/video/adapter.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/color/convert.h"
#include "viewer/color/median_cut.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/true_color.h"

namespace kavo::test {

// The picture the test row decoder hands out: 24-bit pixels, red first.
struct HeldPicture {
    std::vector<uint8_t> rgb;
    uint16_t width = 0, height = 0;
    int16_t fail_at_row = -1;  // this row's read delivers nothing
    int fetches = 0;
};
inline HeldPicture held_picture;

inline int16_t decode_held_row(RowSource& source) {
    HeldPicture& p = held_picture;
    if (source.restart) {
        source.restart = 0;
        source.rows_left = p.height;
    }
    if (source.rows_left == 0) return 0;
    const auto y = static_cast<uint16_t>(p.height - source.rows_left);
    ++p.fetches;
    if (y == p.fail_at_row) return -1;
    const std::size_t bytes = std::size_t{3} * p.width;
    std::copy_n(p.rgb.begin() + static_cast<long>(y * bytes), bytes, row_span(source).begin());
    return static_cast<int16_t>(bytes);
}

class TrueColorTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        boot("vesa");
        reset_records();
        configure_vesa_block();
        settings.vga_present = 1;
        scan_mode_lists();
        mode_selection.hicolor_available = 1;  // as start-up finds it
        mode_selection.chipset_index = VESA;
        settings.no_file_name = 1;
    }
    void TearDown() override {
        release_inverse_table();
        held_picture = {};
        BoardTest::TearDown();
    }

    static ModeEntry vesa_entry(uint8_t kind, uint16_t bx, uint16_t width, uint16_t height, uint16_t colors,
                                uint16_t bytes_per_line) {
        return ModeEntry{kind, 1, 0x4F02, bx, 0, 0, width, height, colors, bytes_per_line, 0, 4, 1, 0, 1, 0, 0};
    }

    static void configure_vesa_block() {
        ModeStructures& b = mode_structures();
        b.chipset_name = {'V', 'E', 'S', 'A'};
        b.board_banks = 64;
        b.list_256 = {};
        b.list_16 = {};
        b.list_hi = {};
        b.list_256[0] = ModeEntry{1, 1, 0x13, 0, 0, 0, 320, 200, 256, 320, 0, 64, 1, 0, 1, 0, 0};
        b.list_256[1] = vesa_entry(1, 0x101, 640, 480, 256, 640);
        b.list_256[2] = vesa_entry(1, 0x103, 800, 600, 256, 800);
        b.list_16[0] = ModeEntry{0, 1, 0x12, 0, 0, 0, 640, 480, 16, 80, 0, 64, 4, 1, 1, 0, 0};
        b.list_hi[0] = vesa_entry(KIND_15BIT, 0x110, 640, 480, 0, 1280);
        b.list_hi[1] = vesa_entry(KIND_16BIT, 0x111, 640, 480, 0, 1280);
        b.list_hi[2] = vesa_entry(KIND_24BIT, 0x112, 640, 480, 123, 1920);
    }

    // A 24-bit picture with every pixel different from its neighbours.
    static void hold_picture(uint16_t width, uint16_t height) {
        held_picture = {};
        held_picture.width = width;
        held_picture.height = height;
        held_picture.rgb.resize(std::size_t{3} * width * height);
        for (std::size_t i = 0; i < held_picture.rgb.size(); i += 3) {
            const std::size_t x = i / 3 % width, y = i / 3 / width;
            held_picture.rgb[i] = static_cast<uint8_t>(x * 255 / std::max<uint16_t>(width - 1, 1));
            held_picture.rgb[i + 1] = static_cast<uint8_t>(y * 255 / std::max<uint16_t>(height - 1, 1));
            held_picture.rgb[i + 2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }

    // The picture's header as a true-colour reader leaves it, and the
    // 256-colour mode `index` loaded and set for it as show_file does.
    static void describe_held_picture() {
        image_header.width = held_picture.width;
        image_header.height = held_picture.height;
        image_header.color_count = 0;
        image_header.palette_source = kPaletteNone;
        image_header.first_image = 1;
        image_header.map_count = 1;
        select_reader(TGA_READER);
        RowSource& rs = row_source;
        rs = RowSource{};
        rs.kind = ROW_SOURCE_TARGA;
        rs.decode = decode_held_row;
        rs.width = held_picture.width;
        rs.height = held_picture.height;
        rs.bits_per_pixel = rs.bits_per_plane = 24;
        rs.bytes_per_pixel = rs.row_bytes_per_pixel = 3;
        rs.planes = 1;
        rs.row_bytes = rs.plane_bytes = static_cast<uint16_t>(3 * held_picture.width);
        rs.source_kind = KIND_24BIT;
        rs.rgb_order = ORDER_RGB;
        rs.rows_left = held_picture.height;
        rs.restart = 1;
    }

    static void use_mode(const ModeEntry& entry) {
        load_mode(entry);
        palette_state.current_palette = {};
        build_palette(image_header.file_palette, image_header.color_count, image_header.palette_source);
        palette_state.current_palette = image_header.file_palette;
        set_video_mode(entry.reg_ax, entry.reg_bx, entry.reg_cx, entry.reg_dx);
        place_margins();
    }

    static const ModeEntry& list_256(std::size_t i) { return mode_structures().list_256[i]; }
    static const ModeEntry& list_hi(std::size_t i) { return mode_structures().list_hi[i]; }
};

}  // namespace kavo::test
