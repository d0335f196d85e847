/*
 * Connects a reader to its file and its row destination through the function pointers of
 * ByteSource and RowOutput; a null pointer gives zero, false or no action. Header reads go
 * straight to the source, and attach_input then hands that source to the shared read buffer. The
 * default output draws from the global surface state.
 */
#include "viewer/readers/decode_context.h"

#include <algorithm>

#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"

namespace kavo {

namespace {

void put_screen_row(uint16_t x, uint16_t y, uint16_t count, int16_t translate) {
    put_line(surface.dest_segment, x, y, surface.buffered, count, translate);
}

int16_t poll_keyboard() { return get_input(INPUT_POLL); }

void reset_bank() {
    surface.bank_wanted = 0;
    select_bank();
}

}  // namespace

RowOutput screen_row_output() {
    return RowOutput{&put_screen_row, &poll_keyboard, &reset_bank, &prepare_display};
}

DecodeContext::DecodeContext(ByteSource bytes, int16_t dos_handle)
    : source(bytes), lzw_work(image_header.traits.lzw_work), dos_handle_(dos_handle) {}

uint16_t DecodeContext::read(std::span<uint8_t> dst) {
    return source.read != nullptr ? source.read(source.context, dst) : 0;
}

int16_t DecodeContext::read_exact(std::span<uint8_t> dst) { return read(dst) < dst.size() ? FILE_ERROR : 0; }

bool DecodeContext::seek(uint32_t offset) {
    return source.seek != nullptr && source.seek(source.context, offset);
}

uint32_t DecodeContext::size() { return source.size != nullptr ? source.size(source.context) : 0; }

// Reading goes on at the source's current offset, where the header phase left it.
uint16_t DecodeContext::attach_input() {
    attach_read_buffer(work_areas.decode_buffer, source);
    return refill_read_buffer();
}

bool DecodeContext::input_intact() const {
    // Without the empty test, two null pointers would compare as a match.
    if (work_areas.decode_buffer.empty() || read_buffer.data != work_areas.decode_buffer.data()) return false;
    return dos_handle_ < 0 || image_header.file_handle == dos_handle_;
}

void DecodeContext::prepare() {
    if (output.prepare != nullptr) output.prepare(buffered);
}

void DecodeContext::put_row(uint16_t x, uint16_t y, uint16_t count, int16_t translate) {
    if (output.put != nullptr) output.put(x, y, count, translate);
}

int16_t DecodeContext::put_picture_row(uint32_t row) {
    const uint32_t y = std::min<uint32_t>(image_header.origin_y + row, 0xFFFF);
    put_row(image_header.origin_x, static_cast<uint16_t>(y), screen_mode.visible_width, 1);
    return poll();
}

int16_t DecodeContext::poll() { return output.poll != nullptr ? output.poll() : 0; }

}  // namespace kavo
