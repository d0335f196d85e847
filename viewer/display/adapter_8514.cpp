/*
 * Talks to the adapter by filling a parameter block in DOS memory and far-calling entries of the
 * function table that an interrupt returns. ai_open finds the table, takes the memory and sets
 * surface.adapter_interface last; the other entry points return at once while that flag is clear.
 * Pixels move in two stages: bit_block names the rectangle and the direction, then chain hands
 * over the memory, once or in several pieces. Single rows and the palette share the area behind
 * the parameter block, so each such call overwrites what the one before left there.
 */
#include "viewer/display/adapter_8514.h"

#include <algorithm>

#include "pc/core/address_space.h"
#include "pc/core/far_call.h"
#include "pc/services/mouse.h"
#include "pc/video/ai8514.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/status.h"

namespace kavo {

AdapterState adapter_state;

namespace {

// The work block: parameter blocks at 0, one row of pixels (or the palette)
// after them.
constexpr uint16_t kBlock = 0x0000;
constexpr uint16_t kRow = 0x0040;
// The division rounds down, so the whole row fits only while kLineBufferSize is a multiple of 16.
constexpr uint16_t kWorkParagraphs = (kRow + kLineBufferSize) / 16;
// A chunk's byte count must fit the 16-bit chain length: 48 rows of 1024 pixels are 49152 bytes,
// while 64 rows would be 65536 and wrap to 0.
constexpr uint16_t kChunkRows = 48;

uint32_t block_at(uint16_t field) { return pc::linear(adapter_state.work_segment, static_cast<uint16_t>(kBlock + field)); }

// Calls interface function n with the block in the work area; false when
// the table has no routine there.
bool call(uint8_t n) {
    // Table entries are four-byte far pointers, so function n is at table + 4n. The routine finds
    // its parameters through ES:DI.
    const uint32_t table = pc::linear(adapter_state.table_segment, adapter_state.table_offset);
    pc::Regs r;
    r.es = adapter_state.work_segment;
    r.di = kBlock;
    return pc::far_call(pc::read_far(table + 4u * n), r);
}

// Word 0 of the block counts the bytes that follow it, not itself: bit_block's five words make 10.
void set_length(uint16_t bytes) { pc::write16(block_at(0), bytes); }

// A far pointer to linear address `at`, normalised (offset below 16).
pc::FarPtr far_to(uint32_t at) { return pc::FarPtr{static_cast<uint16_t>(at & 15), static_cast<uint16_t>(at >> 4)}; }

// Only describes the transfer; chain must follow to supply the pixels. Both fill the same block,
// so these parameters are gone once chain runs.
void bit_block(uint8_t function, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    set_length(10);
    pc::write16(block_at(pc::ai::kBlockFormat), pc::ai::kFormat8);
    pc::write16(block_at(pc::ai::kBlockWidth), width);
    pc::write16(block_at(pc::ai::kBlockHeight), height);
    pc::write16(block_at(pc::ai::kBlockX), x);
    pc::write16(block_at(pc::ai::kBlockY), y);
    call(function);
}

// The pointer is normalised, so its offset is at most 15 and a 49152-byte chunk cannot run past
// the end of its segment.
void chain(uint32_t data, uint16_t length) {
    set_length(6);
    pc::write_far(block_at(pc::ai::kChainData), far_to(data));
    pc::write16(block_at(pc::ai::kChainLength), length);
    call(pc::ai::kChain);
}

uint32_t row_area() { return pc::linear(adapter_state.work_segment, kRow); }

// Copes with either block being absent, so a half-finished open can use it too. Zeroing the
// segments keeps a second call from freeing them again.
void release() {
    if (adapter_state.state_segment) free_paragraphs(adapter_state.state_segment);
    if (adapter_state.work_segment) free_paragraphs(adapter_state.work_segment);
    adapter_state.state_segment = adapter_state.work_segment = 0;
}

bool find_table() {
    if (pc::vector(pc::ai::kVector).null()) return false;
    pc::Regs r;
    // Carry is set beforehand, so a handler that returns without touching it counts as no
    // interface. On success CX:DX is the table's segment and offset.
    r.ax = pc::ai::kEntryTable;
    r.carry = true;
    if (!pc::software_interrupt(pc::ai::kVector, r) || r.carry) return false;
    adapter_state.table_segment = r.cx;
    adapter_state.table_offset = r.dx;
    return true;
}

// The rectangle between main memory and the screen, in chunks of 48 rows.
void move_area(bool to_screen, uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
               uint16_t y2) {
    // Both corners are inclusive. Reversed corners must be turned away here, because the unsigned
    // width or height would wrap to a huge value.
    if (x2 < x1 || y2 < y1 || !surface.adapter_interface) return;
    const auto width = static_cast<uint16_t>(x2 - x1 + 1);
    const auto height = static_cast<uint16_t>(y2 - y1 + 1);
    bit_block(to_screen ? pc::ai::kBlockWrite : pc::ai::kBlockRead, x1, y1, width, height);
    // A linear address, so the area may run on past 64 KB without wrapping in its segment.
    uint32_t memory = pc::linear(segment, 0) + offset;
    for (uint16_t row = 0; row < height; row = static_cast<uint16_t>(row + kChunkRows)) {
        // The last chunk takes what is left: a height of 100 goes as 48, 48 and 4 rows.
        const uint16_t rows = std::min<uint16_t>(kChunkRows, static_cast<uint16_t>(height - row));
        const uint32_t bytes = uint32_t{rows} * width;
        // A chunk that would pass the end of memory stops the transfer; chunks already sent stay
        // done.
        if (memory + bytes > pc::kMemorySize) return;
        chain(memory, static_cast<uint16_t>(bytes));
        memory += bytes;
    }
}

}  // namespace

int16_t ai_open(uint16_t mode) {
    if (!find_table()) return NO_8514;
    // The work block comes first, since even the question about the state size needs a parameter
    // block.
    adapter_state.work_segment = alloc_paragraphs(kWorkParagraphs);
    if (!adapter_state.work_segment) return NO_MEMORY;
    set_length(4);
    pc::write16(block_at(pc::ai::kStateBytes), 0);
    call(pc::ai::kStateSize);
    const uint16_t state_bytes = pc::read16(block_at(pc::ai::kStateBytes));
    // Rounds up and never asks for zero paragraphs: 0 bytes give 1, 1000 give 63 and 1024 give 65.
    adapter_state.state_segment = alloc_paragraphs(static_cast<uint16_t>(state_bytes / 16 + 1));
    if (!adapter_state.state_segment) {
        release();
        return NO_MEMORY;
    }
    set_length(3);
    pc::write8(block_at(pc::ai::kOpenFlags), 0);
    pc::write8(block_at(pc::ai::kOpenMode), static_cast<uint8_t>(mode));
    pc::write8(block_at(pc::ai::kOpenStatus), 0xFF);  // stays so when nobody answers
    call(pc::ai::kOpen);
    if (pc::read8(block_at(pc::ai::kOpenStatus)) != 0) {
        release();
        return NO_8514;
    }
    // The state memory is handed over only after the open has reported status 0.
    set_length(2);
    pc::write16(block_at(pc::ai::kInitSegment), adapter_state.state_segment);
    call(pc::ai::kInit);
    surface.adapter_interface = 1;
    // The pointer is not drawn on the adapter's screen.
    if (input_state.mouse_present) pc::mouse_set_handler(pointer_ignore);
    return 0;
}

void ai_close() {
    if (!surface.adapter_interface) return;
    // The close call needs the block in work memory, so it must run before release.
    set_length(0);
    call(pc::ai::kClose);
    release();
    surface.adapter_interface = 0;
    pointer_install();
}

void ai_load_palette(const ColorMap& colors) {
    if (!surface.adapter_interface) return;
    const uint32_t data = row_area();
    for (uint32_t i = 0; i < colors.size(); ++i) {
        const Rgb& c = colors[i];
        // The low byte is stored first: red 1, green 2, blue 3 become 0x00020301, in memory 1, 3,
        // 2, 0.
        pc::write32(data + 4 * i, c.red | (uint32_t{c.blue} << 8) | (uint32_t{c.green} << 16));
    }
    set_length(10);
    pc::write8(block_at(2), 0);  // palette id
    pc::write8(block_at(3), 0);
    pc::write16(block_at(pc::ai::kPaletteFirst), 0);
    pc::write16(block_at(pc::ai::kPaletteCount), 256);
    pc::write_far(block_at(pc::ai::kPaletteData), far_to(data));
    call(pc::ai::kLoadPalette);
}

void ai_write_row(uint16_t x, uint16_t y, uint16_t count, bool overlay) {
    count = std::min<uint16_t>(count, kLineBufferSize);
    if (!surface.adapter_interface || count == 0) return;
    const uint32_t data = row_area();
    const auto row = std::span<const uint8_t>(surface.line_buffer.data(), count);
    if (overlay) {
        // Overlay reads the screen's row into the work area and replaces only the opaque pixels,
        // so one full-width write suffices. With transparent colour 0, the row 5 0 7 over 1 2 3
        // gives 5 2 7.
        bit_block(pc::ai::kBlockRead, x, y, count, 1);
        chain(data, count);
        for (uint16_t i = 0; i < count; ++i)
            if (row[i] != surface.transparent_color) pc::write8(data + i, row[i]);
    } else {
        pc::copy_in(data, row);
    }
    bit_block(pc::ai::kBlockWrite, x, y, count, 1);
    chain(data, count);
}

void ai_read_row(uint16_t x, uint16_t y, bool horizontal, uint16_t count, std::span<uint8_t> destination) {
    count = static_cast<uint16_t>(std::min<std::size_t>({count, destination.size(), kLineBufferSize}));
    if (!surface.adapter_interface || count == 0) return;
    // A column is a rectangle one pixel wide, so its pixels arrive packed one after another and
    // the same copy serves both directions.
    bit_block(pc::ai::kBlockRead, x, y, horizontal ? count : 1, horizontal ? 1 : count);
    chain(row_area(), count);
    pc::copy_out(row_area(), destination.first(count));
}

// The memory must hold width times height bytes: corners (10, 20) and (109, 69) need 100 x 50 =
// 5000.
void ai_save_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    move_area(false, segment, offset, x1, y1, x2, y2);
}

void ai_restore_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
    move_area(true, segment, offset, x1, y1, x2, y2);
}

}  // namespace kavo
