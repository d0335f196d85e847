// Palette command tests on a booted virtual PC: a screen in a 256-colour or
// a 16-colour register mode with a small picture whose pixel x has colour
// index x, and the colours read back from the DAC, the palette registers and
// the scanout.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "pc/core/host.h"
#include "pc/services/keyboard.h"
#include "tests/viewer/display/board_fixture.h"
#include "viewer/viewing/palette_commands.h"
#include "viewer/writers/screen_read.h"

namespace kavo::test {

// A host whose clock moves one millisecond per wait, so that the vertical
// retrace (70 a second) comes every 14 or 15 waits; `on_idle` runs at each
// wait (after the clock moved) and may type keys.
class MillisecondHost final : public pc::Host {
public:
    std::function<void()> on_idle;
    uint64_t now = 0;
    uint64_t limit = 600000;  // ten virtual minutes: a test that never ends fails instead

    void idle(pc::Idle) override {
        ++now;
        if (now > limit) pc::terminate(98);
        if (on_idle) on_idle();
    }
    uint64_t now_ms() override { return now; }
};

// Every entry a different colour, none of them grey, so that a wrong entry
// shows.
inline ColorMap distinct_palette() {
    ColorMap m{};
    for (int i = 0; i < 256; ++i) {
        m[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                          static_cast<uint8_t>((i * 7) & 0xFF)};
    }
    return m;
}

class PaletteScreen : public BoardTest {
protected:
    void SetUp() override {
        pc::set_host(&host_);  // before the boot, which starts the clock at 0
        BoardTest::SetUp();
        settings.vga_present = 1;
        settings.no_file_name = 1;
    }
    void TearDown() override {
        pc::set_host(nullptr);
        BoardTest::TearDown();
    }

    // 640 x 480 with 256 colours; the picture is 256 x 4.
    void screen_256(uint16_t colors = 256) {
        settings.color256 = 1;
        show(mode_structures().list_256[3], 256, colors);
    }
    // 640 x 350 with 16 colours through the EGA palette registers.
    void screen_16_registers() {
        settings.color256 = 0;
        show(mode_structures().list_16[0], 16, 16);
    }

    // 640 x 480 with 16 colours through the DAC.
    void screen_16_dac() {
        settings.color256 = 0;
        show(mode_structures().list_16[1], 16, 16);
    }

    // Sets the palette (256-colour use) or the registers (16-colour use) the
    // picture is shown with, as show_file leaves them.
    void shown_with(const ColorMap& palette) {
        palette_state.current_palette = palette;
        prepare_display(0);
    }
    void shown_with_registers(const std::array<uint8_t, 16>& registers) {
        std::copy(registers.begin(), registers.end(), palette_state.ega_registers.begin());
        for (std::size_t i = 0; i < 16; ++i) palette_state.current_palette[i] = ega_to_rgb(registers[i]);
        prepare_display(0);
    }

    // DAC entry i as the DAC holds it, 6 bits a component.
    static std::array<uint8_t, 3> dac_of(Rgb c) {
        return {static_cast<uint8_t>(c.red >> 2), static_cast<uint8_t>(c.green >> 2),
                static_cast<uint8_t>(c.blue >> 2)};
    }
    // The colour the scanout shows for a DAC entry holding `c` (8 bits).
    static uint32_t scanned(Rgb c) {
        auto v = [](uint8_t eight) { return static_cast<uint32_t>(((eight >> 2) * 255 + 31) / 63); };
        return v(c.red) << 16 | v(c.green) << 8 | v(c.blue);
    }
    // The colour of the picture's pixel with index i on the screen.
    static uint32_t pixel_color(uint8_t i) { return scanned_pixel(scanned_frame(), i, 0); }
    // Colour indices of screen row y from display memory (byte-per-pixel modes).
    static std::vector<uint8_t> row_indices(uint16_t y, uint16_t count) {
        std::vector<uint8_t> out(count);
        read_screen_pixels(y, 0, ALONG_ROW, count, out);
        return out;
    }

    MillisecondHost host_;

private:
    void show(const ModeEntry& entry, uint16_t width, uint16_t colors) {
        image_header.width = width;
        image_header.height = 4;
        image_header.color_count = colors;
        image_header.map_count = 1;
        std::iota(surface.translate_table.begin(), surface.translate_table.end(), uint8_t{0});
        load_mode(entry);
        ASSERT_EQ(set_video_mode(entry.reg_ax, 0, 0, 0), 0);
        screen_mode.left = screen_mode.top = 0;
        for (uint16_t y = 0; y < image_header.height; ++y) {
            for (uint16_t x = 0; x < width; ++x) surface.line_buffer[x] = static_cast<uint8_t>(x);
            ASSERT_EQ(put_line(kWindowSegment, 0, y, 0, width, 0), 0);
        }
    }
};

}  // namespace kavo::test
