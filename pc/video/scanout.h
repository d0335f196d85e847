// Scanout: the picture a monitor would show for the adapter's current state.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // width * height pixels, 0x00RRGGBB, rows top down
};

// Renders the display into `frame` (resized as needed; reusing one Frame
// avoids reallocation). Text mode: 640x400 from the 8x16 ROM font,
// 16 background colours, no blinking, no cursor. Graphics: the mode's
// resolution, from the CRT start address, through the palette registers and
// the DAC.
void scanout(Frame& frame);

// Text screen access (for snapshots and tests). Cells are read from text
// memory (B800:0000, two bytes a cell) from the CRT start address.
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
struct TextCell {
    uint8_t ch = 0x20;
    uint8_t attr = 0x07;
};
bool text_mode_active();
TextCell text_cell(int row, int column);  // row 0..24, column 0..79

// The text cursor as the CRT controller places it (location registers,
// start and end lines; start bit 5 hides it). Scanout leaves it out so that
// pictures are repeatable; a window draws it over the cell.
struct TextCursor {
    bool visible = false;
    int row = 0, column = 0;
    int first_line = 0, last_line = 0;  // scan lines within the 16-line cell
    uint32_t rgb = 0;                   // the cell's foreground colour
    bool operator==(const TextCursor&) const = default;
};
TextCursor text_cursor();

// 6-bit DAC component as an 8-bit intensity: v * 255 / 63, rounded.
constexpr uint8_t dac_to_8bit(uint8_t v) {
    return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

}  // namespace pc
