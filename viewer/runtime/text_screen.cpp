/*
 * Puts text on the screen and reads typed lines back, in text and graphics modes alike. With
 * graphics off, draw_text stores characters and attributes straight into text memory; with
 * graphics on it hands the line to render_text_line. Clearing, repeated characters and the cursor
 * go through BIOS interrupt 0x10. The BIOS cursor links prompting and typing: prompt_line places
 * it after the question, and line_input takes it as the start of the field. The routines that
 * write to the screen themselves hold a PointerHidden meanwhile.
 */
#include "viewer/runtime/text_screen.h"

#include <algorithm>
#include <array>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/console.h"
#include "pc/video/bios.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/display/text.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"

namespace kavo {

namespace {

constexpr uint16_t kTextSegment = 0xB800;
constexpr int16_t kTextCells = kTextColumns * kTextRows;
constexpr std::size_t kPrintLineBuffer = 80;  // bytes, with the terminating zero

// Keeps the three background bits and clears the low four, so the slot and message colours can be
// added without a carry: 0x1F gives 0x10, and adding 12 gives 0x1C.
uint8_t background() { return static_cast<uint8_t>(text_attribute() & 0x70); }

uint8_t low_byte(int v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

uint8_t text_attribute() { return mode_structures().text_attribute; }
uint8_t message_attribute() { return static_cast<uint8_t>(background() + 12); }
uint8_t tagged_attribute() { return static_cast<uint8_t>(background() + 13); }
uint8_t current_slot_attribute() { return static_cast<uint8_t>(background() + 14); }
uint8_t slot_attribute() { return static_cast<uint8_t>(background() + 9); }

// Only the end of the screen cuts the text: a string too long for its row runs on into the next
// one.
void put_text(int16_t row, int16_t col, uint8_t attribute, std::string_view text) {
    const int cell = row * kTextColumns + col;
    if (row < 0 || col < 0 || cell >= kTextCells) return;
    // The pointer is an XORed attribute, so writing over it while shown would make its later erase
    // invert the new cell.
    const PointerHidden hidden;
    const std::size_t room = static_cast<std::size_t>(kTextCells - cell);
    const std::size_t count = std::min(text.size(), room);
    for (std::size_t i = 0; i < count; ++i) {
        const auto offset = static_cast<uint16_t>((static_cast<std::size_t>(cell) + i) * 2);
        pc::write8(kTextSegment, offset, static_cast<uint8_t>(text[i]));
        pc::write8(kTextSegment, static_cast<uint16_t>(offset + 1), attribute);
    }
}

void clear_text_screen(uint8_t attribute) {
    // Function 9 writes from the cursor on without moving it, so the cursor has to be home first
    // and stays there.
    set_cursor(0, 0);
    const PointerHidden hidden;
    pc::Regs r;
    r.ax = 0x0900 | ' ';
    r.bx = attribute;  // page 0
    r.cx = static_cast<uint16_t>(kTextCells);
    pc::int10(r);
}

void set_cursor(int16_t row, int16_t col) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.set_dh(low_byte(row));
    r.set_dl(low_byte(col));
    pc::int10(r);
}

CursorPos get_cursor() {
    pc::Regs r;
    r.ax = 0x0300;
    r.bx = 0;
    pc::int10(r);
    return {r.dh(), r.dl()};
}

// Reads the current shape and changes just bit 5 of the start line, so showing the cursor again
// brings back the same start and end lines.
void hide_cursor(int16_t flag) {
    constexpr uint8_t kCursorOff = 0x20;  // bit 5 of the cursor start line
    pc::Regs r;
    r.ax = 0x0300;
    r.bx = 0;
    pc::int10(r);
    const uint8_t start = flag ? static_cast<uint8_t>(r.ch() | kCursorOff)
                               : static_cast<uint8_t>(r.ch() & ~kCursorOff);
    const uint8_t end = r.cl();
    pc::Regs shape;
    shape.ax = 0x0100;
    shape.set_ch(start);
    shape.set_cl(end);
    pc::int10(shape);
}

void repeat_char(char ch, uint8_t colour, int16_t count) {
    // A negative count would turn into a huge unsigned one: -1 becomes 65535 cells.
    if (count <= 0) return;
    const PointerHidden hidden;
    pc::Regs r;
    r.ax = static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(ch));
    r.bx = colour;  // page 0
    r.cx = static_cast<uint16_t>(count);
    pc::int10(r);
}

void print_line(std::initializer_list<std::string_view> parts) {
    std::array<char, kPrintLineBuffer> line{};
    console_line(build_string(line, parts));
}

void console_line(std::string_view text) {
    pc::console_write(text);
    pc::console_write("\r\n");
}

void draw_text(int16_t row, int16_t col, uint8_t colour, std::string_view text) {
    if (!mode_selection.graphics_on) {
        put_text(row, col, colour, text);
        return;
    }
    if (row < 0 || col < 0) return;
    // Cut the line at the right edge of the screen and at what one row of
    // line_buffer holds in this mode.
    const int bytes_per_pixel = std::max<int>(1, screen_mode.bytes_per_pixel);
    // Columns are 8 pixels wide: at width 320 and column 38, (320 - 304) / 8 leaves room for 2
    // characters. A column past the edge gives zero or less and draws nothing.
    const int fits_screen = (screen_mode.screen_width - 8 * col) / 8;
    const int fits_buffer = static_cast<int>(kLineBufferSize) / (8 * bytes_per_pixel);
    const int length = std::min({static_cast<int>(text.size()), fits_screen, fits_buffer});
    if (length <= 0) return;
    // Large enough for any length allowed above, since fits_buffer is greatest at one byte a
    // pixel; the extra byte is for the zero.
    std::array<char, kLineBufferSize / 8 + 1> line{};
    build_string(std::span<char>(line.data(), static_cast<std::size_t>(length) + 1),
                 {text.substr(0, static_cast<std::size_t>(length))});
    const PointerHidden hidden;
    // Messages are no picture rows: they reach every row of the mode, also
    // below the rows a picture narrowed line_limit to.
    const uint16_t picture_limit = screen_mode.line_limit;
    screen_mode.line_limit = std::max(picture_limit, surface.mode_line_limit);
    render_text_line(line.data(), 1, 1, static_cast<int16_t>(8 * col),
                     static_cast<int16_t>(row * current_font.char_height),
                     static_cast<int16_t>(8 * length), 8, colour, 0, 0);
    // Picture drawing and the pointer's clipping depend on this limit, so no return may come
    // between raising it and this line.
    screen_mode.line_limit = picture_limit;
}

void menu_message(std::string_view text) {
    if (screen_context.menu_active) {
        put_text(kMessageRow, 0, message_attribute(), text);
    } else {
        print_line({text});
    }
}

int16_t prompt_line(std::string_view text, int16_t row_offset, std::span<char> buffer,
                    int16_t max_length) {
    const uint8_t colour = mode_selection.graphics_on ? pointer.fill_color : message_attribute();
    const auto row = static_cast<int16_t>(screen_context.prompt_base_row + row_offset);
    draw_text(row, 0, colour, text);
    // Must come before line_input, which asks the BIOS where the cursor is and echoes from there.
    set_cursor(row, static_cast<int16_t>(text.size()));
    return line_input(buffer, colour, max_length) == KEY_ESCAPE ? -1 : 0;
}

// Returns 0 on Enter and KEY_ESCAPE on Escape. Only Enter writes the terminating zero, so after
// Escape the buffer may hold typed characters with no end mark. A 10-byte buffer with max_length
// 48 takes 9 characters, leaving index 9 for the zero.
int16_t line_input(std::span<char> buffer, uint8_t colour, int16_t max_length) {
    // Room for the terminating zero is kept whatever the caller asked for.
    const int16_t limit = buffer.empty()
        ? 0
        : static_cast<int16_t>(std::clamp<std::ptrdiff_t>(
              max_length, 0, static_cast<std::ptrdiff_t>(buffer.size()) - 1));
    const CursorPos start = get_cursor();
    int16_t held = 0;
    for (;;) {
        const int16_t key = read_key_byte();
        if (key == 0) {
            // Left unread, the scan code would come back on the next pass as a typed character.
            read_key_byte();  // the scan code of an extended key
            continue;
        }
        if (key == KEY_ESCAPE) return KEY_ESCAPE;
        if (key == KEY_ENTER) {
            if (!buffer.empty()) buffer[static_cast<std::size_t>(held)] = '\0';
            return 0;
        }
        if (key == KEY_BACKSPACE) {
            if (held == 0) continue;
            // The character stays in the buffer until the next one typed, or the zero from Enter,
            // lands on it; only the screen cell is blanked.
            --held;
            const auto col = static_cast<int16_t>(start.col + held);
            draw_text(start.row, col, colour, " ");
            set_cursor(start.row, col);
            continue;
        }
        // Tested after the control keys, so a full line still accepts Enter, Escape and Backspace.
        if (held >= limit) continue;
        const char ch = static_cast<char>(key);
        buffer[static_cast<std::size_t>(held)] = ch;
        const auto col = static_cast<int16_t>(start.col + held);
        draw_text(start.row, col, colour, std::string_view(&ch, 1));
        ++held;
        set_cursor(start.row, static_cast<int16_t>(col + 1));
    }
}

}  // namespace kavo
