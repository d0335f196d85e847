#include "viewer/runtime/pointer.h"

#include <algorithm>

#include "pc/core/address_space.h"
#include "pc/services/mouse.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

PointerState pointer;

const std::array<const char*, kPointerRows> pointer_shape = {
    "#.......", "##......", "#o#.....", "#oo#....", "#ooo#...", "#oooo#..",
    "#ooooo#.", "#ooo####", "#o#o#...", "##.#o#..", "#..#o#..", "....#o#.",
    "....#o#.", ".....#o#", ".....#o#", "......#.",
};

namespace {

constexpr uint16_t kTextSegment = 0xB800;
constexpr uint8_t kPointerXor = 0x7F;

// ---- Text screen: the cell under the mouse, attribute XOR 0x7F ----

void toggle_text_cell(int16_t x, int16_t y) {
    const int16_t col = static_cast<int16_t>(x / 8);
    const int16_t row = static_cast<int16_t>(y / 16);
    if (col < 0 || col >= kTextColumns || row < 0 || row >= kTextRows) return;
    const auto offset = static_cast<uint16_t>((row * kTextColumns + col) * 2 + 1);
    pc::write8(kTextSegment, offset, static_cast<uint8_t>(pc::read8(kTextSegment, offset) ^ kPointerXor));
}

void text_event(int16_t x, int16_t y) {
    if (pointer.reposition_next) {
        // Nothing is drawn yet: the pointer comes back where it was last
        // shown on the text screen, and the driver is moved there too.
        pc::mouse_set_position(pointer.text_x, pointer.text_y);
        x = pointer.text_x;
        y = pointer.text_y;
    } else {
        toggle_text_cell(pointer.text_x, pointer.text_y);
    }
    if (!pointer.skip_next_draw) {
        toggle_text_cell(x, y);
        pointer.text_x = x;
        pointer.text_y = y;
    }
}

// ---- Graphics: the arrow over a save-under buffer ----
//
// Each pointer row covers a run of display bytes: in the planar layout the
// bytes holding its pixels in each of the four planes, in the packed layout
// the bytes holding its pixel pairs, otherwise bytes_per_pixel bytes a pixel.
// The run is read into a small row image, saved, painted and written back;
// erasing writes the saved bytes back.

enum class Layout : uint8_t { Planar, Packed, Linear };

constexpr int kPlanes = 4;
constexpr std::size_t kMaxRowBytes = kSaveUnderBytes / kPointerRows;

// The display bytes one pointer row covers at column x (clipped at the right
// edge); no pixels when x lies off the screen.
struct Geometry {
    Layout layout = Layout::Linear;
    int16_t pixels = 0;        // pixels a row
    uint32_t first_byte = 0;   // byte of the row's first pixel, from the line start
    uint16_t row_bytes = 0;    // bytes a row in one plane
    int planes = 1;            // planes the row bytes are taken from
    int16_t bytes_per_pixel = 1;
    int16_t x = 0;
};

Layout current_layout() {
    if (screen_mode.kind == 0) return surface.packed16 ? Layout::Packed : Layout::Planar;
    return Layout::Linear;
}

Geometry columns_at(int16_t x) {
    Geometry g;
    g.layout = current_layout();
    g.x = x;
    const int32_t width = screen_mode.screen_width;
    if (x < 0 || x >= width) return g;
    g.pixels = static_cast<int16_t>(std::min<int32_t>(width - x, kPointerColumns));
    const int32_t last = x + g.pixels - 1;
    switch (g.layout) {
    case Layout::Planar:
        g.first_byte = static_cast<uint32_t>(x / 8);
        g.row_bytes = static_cast<uint16_t>(last / 8 - x / 8 + 1);
        g.planes = kPlanes;
        break;
    case Layout::Packed:
        g.first_byte = static_cast<uint32_t>(x / 2);
        g.row_bytes = static_cast<uint16_t>(last / 2 - x / 2 + 1);
        break;
    case Layout::Linear:
        g.bytes_per_pixel = std::max<int16_t>(1, screen_mode.bytes_per_pixel);
        g.first_byte = static_cast<uint32_t>(x) * static_cast<uint32_t>(g.bytes_per_pixel);
        g.row_bytes = static_cast<uint16_t>(g.pixels * g.bytes_per_pixel);
        break;
    }
    if (static_cast<std::size_t>(g.row_bytes) * static_cast<std::size_t>(g.planes) > kMaxRowBytes) {
        g.pixels = 0;  // a layout the buffer cannot hold: draw nothing
    }
    return g;
}

// Rows of the arrow at screen row y: clipped at the bottom edge (nothing on
// the last row) and at the scan lines that exist below a panned view.
int16_t rows_at(const Geometry& g, int16_t y, int32_t memory_y) {
    const int32_t height = screen_mode.screen_height;
    if (g.pixels == 0 || y < 0 || y >= height || memory_y < 0) return 0;
    const int32_t below_view = height - 1 - y;
    const int32_t below_memory = static_cast<int32_t>(screen_mode.line_limit) - memory_y;
    return static_cast<int16_t>(std::clamp<int32_t>(std::min(below_view, below_memory), 0, kPointerRows));
}

// Display memory through the bank-switched window, one byte at a time.
uint32_t window_address(uint32_t offset) {
    surface.bank_wanted = static_cast<uint8_t>(offset >> 16);
    select_bank();
    return pc::linear(window_segment(), static_cast<uint16_t>(offset & 0xFFFF));
}

void set_gc(uint8_t index, uint8_t value) { vga::write_register(vga::kGraphicsIndex, index, value); }
void set_seq(uint8_t index, uint8_t value) { vga::write_register(vga::kSequencerIndex, index, value); }

// Reads (or writes) one pointer row: `bytes` holds row_bytes for each plane,
// plane 0 first.
void read_row(const Geometry& g, int32_t memory_y, std::span<uint8_t> bytes) {
    const uint32_t line = static_cast<uint32_t>(memory_y) * screen_mode.bytes_per_line + g.first_byte;
    for (int p = 0; p < g.planes; ++p) {
        if (g.layout == Layout::Planar) set_gc(vga::kReadMapSelect, static_cast<uint8_t>(p));
        for (uint16_t i = 0; i < g.row_bytes; ++i) {
            bytes[static_cast<std::size_t>(p * g.row_bytes + i)] = pc::read8(window_address(line + i));
        }
    }
}

void write_row(const Geometry& g, int32_t memory_y, std::span<const uint8_t> bytes) {
    const uint32_t line = static_cast<uint32_t>(memory_y) * screen_mode.bytes_per_line + g.first_byte;
    for (int p = 0; p < g.planes; ++p) {
        if (g.layout == Layout::Planar) set_seq(vga::kMapMask, static_cast<uint8_t>(1 << p));
        for (uint16_t i = 0; i < g.row_bytes; ++i) {
            pc::write8(window_address(line + i), bytes[static_cast<std::size_t>(p * g.row_bytes + i)]);
        }
    }
}

// Puts colour `color` for pixel `px` (0..7 from the pointer's left edge) into
// a row image.
void paint_pixel(const Geometry& g, std::span<uint8_t> bytes, int16_t px, uint8_t color) {
    const int32_t screen_x = g.x + px;
    switch (g.layout) {
    case Layout::Planar: {
        const auto index = static_cast<std::size_t>(screen_x / 8 - g.x / 8);
        const auto bit = static_cast<uint8_t>(0x80 >> (screen_x % 8));
        for (int p = 0; p < kPlanes; ++p) {
            uint8_t& b = bytes[static_cast<std::size_t>(p * g.row_bytes) + index];
            b = static_cast<uint8_t>(((color >> p) & 1) ? (b | bit) : (b & ~bit));
        }
        break;
    }
    case Layout::Packed: {
        uint8_t& b = bytes[static_cast<std::size_t>(screen_x / 2 - g.x / 2)];
        const bool high = ((screen_x % 2) == 0) != current_chipset().packed_nibbles_swapped;
        const auto nibble = static_cast<uint8_t>(color & 0x0F);
        b = high ? static_cast<uint8_t>((b & 0x0F) | nibble << 4) : static_cast<uint8_t>((b & 0xF0) | nibble);
        break;
    }
    case Layout::Linear: {
        const auto start = static_cast<std::size_t>(px * g.bytes_per_pixel);
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), g.bytes_per_pixel, color);
        break;
    }
    }
}

// The arrow always goes to the screen, also while a picture is being decoded
// into the picture buffer in memory. What the interrupted drawing had set
// (destination, plane state, bank) is kept and put back afterwards.
struct KeptState {
    uint8_t plane_state;
    uint8_t bank_wanted;
    int16_t buffered;
};

KeptState begin_drawing(Layout layout) {
    const KeptState kept{surface.plane_state, surface.bank_wanted, surface.buffered};
    surface.buffered = 0;
    if (layout == Layout::Planar) {
        // Plain write mode 0 with all bits: write_row stores whole bytes.
        set_plane_mode(0);
        set_gc(vga::kSetResetEnable, 0);
        set_gc(vga::kDataRotate, 0);
    }
    return kept;
}

void end_drawing(Layout layout, KeptState kept) {
    if (layout == Layout::Planar) {
        set_plane_mode(0);
        // set_plane_mode does nothing for the state it believes is set, so
        // mark it unknown to have the interrupted state programmed again.
        surface.plane_state = 0xFF;
        set_plane_mode(kept.plane_state);
    }
    surface.buffered = kept.buffered;
    if (surface.bank_wanted != kept.bank_wanted) {
        surface.bank_wanted = kept.bank_wanted;
        select_bank();  // does nothing while decoding into memory
    }
}

void restore_under() {
    const Geometry g = columns_at(pointer.last_x);
    const std::size_t stride = static_cast<std::size_t>(g.row_bytes) * static_cast<std::size_t>(g.planes);
    const int16_t rows = g.pixels == 0 ? 0 : pointer.saved_rows;
    const KeptState kept = begin_drawing(g.layout);
    for (int16_t r = 0; r < rows; ++r) {
        write_row(g, pointer.last_y + r,
                  std::span<const uint8_t>(pointer.save_under).subspan(static_cast<std::size_t>(r) * stride, stride));
    }
    end_drawing(g.layout, kept);
    pointer.saved_rows = 0;
}

// Draws the arrow for the mouse at screen position (x, y). In a panned view
// the screen shows display memory from row pan_rows on, so the arrow goes
// that many rows further down in memory.
void save_and_draw(int16_t x, int16_t y) {
    const Geometry g = columns_at(x);
    const int32_t memory_y = static_cast<int32_t>(y) + screen_context.pan_rows;
    const int16_t rows = rows_at(g, y, memory_y);
    const std::size_t stride = static_cast<std::size_t>(g.row_bytes) * static_cast<std::size_t>(g.planes);
    std::array<uint8_t, kMaxRowBytes> row{};
    const KeptState kept = begin_drawing(g.layout);
    for (int16_t r = 0; r < rows; ++r) {
        const int32_t row_y = memory_y + r;
        const std::span<uint8_t> image(row.data(), stride);
        read_row(g, row_y, image);
        std::copy(image.begin(), image.end(), pointer.save_under.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * stride));
        const char* cells = pointer_shape[static_cast<std::size_t>(r)];
        for (int16_t px = 0; px < g.pixels; ++px) {
            const char cell = cells[px];
            if (cell == '#') paint_pixel(g, image, px, pointer.outline_color);
            if (cell == 'o') paint_pixel(g, image, px, pointer.fill_color);
        }
        write_row(g, row_y, image);
    }
    end_drawing(g.layout, kept);
    pointer.saved_rows = rows;
    pointer.last_x = x;
    pointer.last_y = static_cast<int16_t>(memory_y);
}

void graphics_event(int16_t x, int16_t y) {
    if (surface.adapter_interface) return;  // the 8514/A screen is not in the window
    if (!pointer.reposition_next) restore_under();
    if (!pointer.skip_next_draw) save_and_draw(x, y);
}

}  // namespace

void mouse_reset() {
    const bool present = pc::mouse_reset();
    input_state.mouse_present = present ? 1 : 0;
    pointer.enabled = 0;
    pointer.skip_next_draw = 0;
    pointer.reposition_next = 0;
    pointer.saved_rows = 0;
}

void pointer_install() {
    if (input_state.mouse_present) pc::mouse_set_handler(pointer_event);
}

void pointer_ignore(int16_t, int16_t) {}

int16_t mouse_cell_height() {
    return (mode_selection.graphics_on && screen_mode.reg_ax == 0x13) ? 8 : 16;
}

uint16_t mouse_read() {
    if (!input_state.mouse_present) return 0;
    const pc::MouseState s = pc::mouse_state();
    input_state.mouse_x = s.x;
    input_state.mouse_y = s.y;
    input_state.mouse_buttons = s.buttons;
    const int col = std::max(0, s.x / 8) & 0x7F;
    const int row = std::max(0, s.y / mouse_cell_height()) & 0x7F;
    const int right = (s.buttons & MOUSE_RIGHT) ? 0x80 : 0;
    const int left = (s.buttons & MOUSE_LEFT) ? 0x80 : 0;
    return static_cast<uint16_t>((col | right) | (row | left) << 8);
}

void mouse_park() {
    if (input_state.mouse_present) pc::mouse_set_position(kParkX, kParkY);
}

void pointer_on() {
    if (!input_state.mouse_present || pointer.enabled) return;
    pointer.enabled = 1;
    pointer.reposition_next = 1;
    pointer.skip_next_draw = 0;
}

void pointer_off() {
    if (!input_state.mouse_present || !pointer.enabled) return;
    pointer.skip_next_draw = 1;
    const pc::MouseState s = pc::mouse_state();
    pointer_event(s.x, s.y);
    pointer.enabled = 0;
}

void pointer_event(int16_t x, int16_t y) {
    if (!input_state.mouse_present || !pointer.enabled) return;
    if (mode_selection.graphics_on) {
        graphics_event(x, y);
    } else {
        text_event(x, y);
    }
    pointer.skip_next_draw = 0;
    pointer.reposition_next = 0;
}

void mouse_shutdown() {
    if (input_state.mouse_present) pc::mouse_reset();
    pointer.enabled = 0;
    pointer.skip_next_draw = 0;
    pointer.reposition_next = 0;
    pointer.saved_rows = 0;
}

PointerHidden::PointerHidden() : was_enabled_(pointer.enabled != 0) {
    if (was_enabled_) pointer_off();
}

PointerHidden::~PointerHidden() {
    if (was_enabled_) pointer_on();
}

}  // namespace kavo
