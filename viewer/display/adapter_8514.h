// The 8514/A path: the adapter reached through its adapter interface
// (interrupt 7Fh). While it is open every row, palette load, area save and
// screen read-back goes through the interface's bit-block functions.
#pragma once
#include <cstdint>
#include <span>

#include "viewer/display/color_map.h"

namespace kavo {

struct AdapterState {
    uint16_t table_offset = 0, table_segment = 0;  // the interface's function table
    uint16_t state_segment = 0;  // the interface's state memory while open
    uint16_t work_segment = 0;   // parameter blocks and one row of pixels while open
};

extern AdapterState adapter_state;

// Opens the adapter in `mode` (0 = 1024x768, 1 = 640x480): 0, -8 when the
// interface is missing or the open fails, -5 without memory for its state.
// Marks the adapter in use and parks the mouse pointer.
int16_t ai_open(uint16_t mode);
// Closes the adapter, releases its memory, puts the pointer back.
void ai_close();

// All 256 entries, sent as red, blue, green, 0 (8 bits each).
void ai_load_palette(const ColorMap& colors);

// The first `count` bytes of the line buffer to row y from x; in overlay
// mode pixels equal to the transparent colour keep the screen's.
void ai_write_row(uint16_t x, uint16_t y, uint16_t count, bool overlay);

// `count` pixels from (x, y) along the row (horizontal) or down the column
// into `destination`.
void ai_read_row(uint16_t x, uint16_t y, bool horizontal, uint16_t count, std::span<uint8_t> destination);

// The rectangle to or from main memory at segment:offset (rows of
// x2 - x1 + 1 bytes), moved 48 rows at a time.
void ai_save_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void ai_restore_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);

}  // namespace kavo
