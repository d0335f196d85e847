// Graphics text: one line of characters drawn into pixel rows through
// put_line, so it works in every screen layout and in the picture buffer.
#pragma once
#include <cstdint>

namespace kavo {

// Draws the NUL-terminated `text` in the current font with its top at row y
// and its left edge at pixel column x; each character takes cell_width
// pixels, each glyph bit hscale pixels across and vscale rows down; `width`
// pixels of background are filled. In modes of 2 or more bytes per pixel a
// foreground pixel is all 0xFF bytes (0x7F in 15-bit modes). Only the first
// of the vscale rows is translated, and only in one-byte-per-pixel modes.
// Returns the row below the line: y + F * vscale.
int16_t render_text_line(const char* text, int16_t vscale, int16_t hscale, int16_t x, int16_t y,
                         int16_t width, int16_t cell_width, uint8_t foreground,
                         uint8_t background, int16_t translate);

}  // namespace kavo
