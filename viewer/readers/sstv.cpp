/*
 * Presents a frame of fixed size as 24-bit RGB rows on the shared Targa path. The header phase
 * fills row_source and image_header from constants and checks only the length of the file. The
 * decode phase then attaches the input and lets show_true_color fetch rows through targa_row, so
 * it depends on the row_source the header phase left behind.
 */
#include "viewer/readers/sstv.h"

#include <string>

#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/targa.h"
#include "viewer/readers/true_color.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint8_t kBytesPerPixel = 3;
constexpr uint8_t kBitsPerPixel = 24;

}  // namespace

int16_t sstv_header(DecodeContext& ctx) {
    RowSource& rs = row_source;
    // The record is shared between readers, so it is reset whole before the fields below are set.
    rs = RowSource{};
    rs.kind = ROW_SOURCE_TARGA;
    image_header.height = rs.height = rs.rows_left = kSstvHeight;
    image_header.width = rs.width = kSstvWidth;
    rs.bits_per_plane = rs.bits_per_pixel = kBitsPerPixel;
    rs.bytes_per_pixel = rs.row_bytes_per_pixel = kBytesPerPixel;
    rs.pixels_per_byte = 1;
    rs.planes = 1;
    rs.row_bytes = rs.plane_bytes = kSstvWidth * kBytesPerPixel;
    rs.rgb_order = ORDER_RGB;
    rs.six_bit = 1;
    rs.source_kind = KIND_24BIT;
    // Rows are staged in the display's line buffer, so there is nothing to allocate or free.
    rs.row_buffer = surface.line_buffer.data();
    rs.first_row = 0;
    rs.last_row = kSstvHeight - 1;
    rs.row_step = 1;
    rs.column_step = 1;
    image_header.palette_source = kPaletteNone;
    image_header.map_count = 1;
    set_text_cut(image_header.description, "SSTV " + std::to_string(kBitsPerPixel));
    // A file shorter than one frame would end inside a row.
    if (ctx.size() < kSstvFileSize) return FILE_ERROR;
    begin_targa_rows(0);
    rs.decode = targa_row;
    return 0;
}

int16_t sstv_decode(DecodeContext& ctx) {
    ctx.attach_input();
    return show_true_color(ctx, targa_row);
}

}  // namespace kavo
