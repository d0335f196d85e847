#include "viewer/readers/row_source.h"

#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

RowSource row_source;

std::span<uint8_t> row_span(const RowSource& source) {
    return {source.row_buffer != nullptr ? source.row_buffer : surface.line_buffer.data(),
            kLineBufferSize};
}

int16_t fetch_row(RowSource& source) {
    if (source.rows_left == 0) return 0;
    int16_t count = FILE_ERROR;
    if (source.kind == ROW_SOURCE_SCREEN) {
        count = fetch_screen_row(source);
    } else if (source.decode != nullptr) {
        count = source.decode(source);
    }
    if (count < 0) return count;
    --source.rows_left;
    if (source.mode != ROW_MODE_15BIT) return count;
    return static_cast<int16_t>(convert_row(row_span(source), KIND_15BIT, source.source_kind,
                                            image_header.width, source.rgb_order, ORDER_RGB));
}

}  // namespace kavo
