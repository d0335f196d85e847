// Showing a true-colour picture: the decisions every direct-colour picture
// needs and the one display pass that the true-colour readers (PCX, Targa,
// TIFF, SSTV) run on their rows.
//
// A direct-colour picture is shown in a direct-colour mode of the hi-colour
// list when one fits (choose_hicolor_mode); otherwise it is reduced by median
// cut to 256 colours (16 in a 16-colour mode) in a first pass over the file
// (quantize_picture), and the display pass maps every pixel through the
// quantizer's inverse colour table.
#pragma once
#include <cstdint>

#include "viewer/display/modes.h"
#include "viewer/readers/decode_context.h"
#include "viewer/readers/row_source.h"

namespace kavo {

// The hi-colour entry that choose_hicolor_mode would set, or nullptr: only
// in 256-colour use, for a picture without a palette whose file pixels take
// more than one byte, and never while decoding into the picture buffer. The
// first entry of the list that fits: with a locked resolution one of the
// size of the mode chosen for the picture; otherwise one at least that
// large, or any when that mode is the BIOS mode 13h; and of the demanded
// kind when ViewSettings.hicolor_mode asks for one.
const ModeEntry* find_hicolor_entry();

// Sets the entry's mode as the picture's screen: the mode is loaded like any
// other (its banks, or the board's when it gives none), the picture placed
// again, text and pointer drawn in 0xFF on 0, order_321 from the entry's
// colours field (321), the mode set and its display memory cleared. Returns
// the screen's bytes per pixel.
int16_t set_hicolor_mode(const ModeEntry& entry);

// find_hicolor_entry, then set_hicolor_mode when there is one. Returns the
// screen's bytes per pixel (1 when no direct-colour mode was set);
// row_source.target_kind becomes the screen's pixel kind.
int16_t choose_hicolor_mode();

// Reduces the picture that row_source describes to 256 colours (16 in
// 16-colour use) in a pass over the whole file: rows come as 15-bit words
// (row_source.mode = ROW_MODE_15BIT) from then on, the palette is loaded and
// the inverse colour table (median_cut.h) stays for the display pass, which
// gives it back. Without memory for the quantizer the palette on the screen
// stays, no table is made and rows come in their own kind again. The rows
// are rewound for the display pass. Returns 1, or FILE_ERROR when a row could
// not be read.
int16_t quantize_picture();

// The screen for the rows that row_source describes, once the display is
// prepared: a direct-colour picture gets the hi-colour mode that fits (set,
// with the file name shown on it) or, without one, `quantize` is set.
// row_source.target_kind becomes the screen's pixel kind. Returns the
// screen's bytes per pixel, or SIZE_CONFLICT, before any mode is set, when
// the rows do not fit the line buffer in that kind.
int16_t set_row_screen(bool& quantize);

// The display pass: the one function every true-colour reader (PCX, Targa,
// TIFF, SSTV) calls in its decode phase, once its input is attached and
// row_source describes the picture (kind, decode or `decode` given here,
// width, height, planes, plane_bytes, row_bytes, bytes_per_pixel,
// row_bytes_per_pixel, source_kind, rgb_order, and for bottom-first files
// first_row and row_step). It prepares the display; for a direct-colour
// picture it sets a direct-colour mode when one fits, else quantizes; then
// for every row it fetches the row, maps it through the inverse colour table
// or converts it to the screen's pixel kind, puts it on the screen (from
// origin_y + first_row, stepping by row_step; from origin_y down when
// row_step is 0) and polls the keyboard.
// Returns the last key the poll gave (27 when Escape stopped it), FILE_ERROR
// when a read of the file delivered nothing (the rows drawn stay), or
// SIZE_CONFLICT, before any mode is set, when the rows do not fit the line
// buffer in the screen's pixel kind.
// A reader passes its DecodeContext: the display is prepared, rows are put
// and the keyboard polled through the context's output (the reader kit
// records them there). Without one they go to the screen.
int16_t show_true_color(DecodeContext& ctx, RowDecoder decode);
int16_t show_true_color(RowDecoder decode);

}  // namespace kavo
