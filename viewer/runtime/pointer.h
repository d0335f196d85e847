// The viewer's own mouse pointer. The driver's pointer is never shown: on the
// text screen the pointer is the character cell under the mouse with its
// attribute XORed with 0x7F; with a picture on the screen it is an 8 x 16
// arrow drawn into display memory over a save-under buffer.
//
// The driver calls pointer_event on every movement. Every write to the
// screen is bracketed by pointer_off / pointer_on, so the handler and the
// main code never draw on the same cells at once.
#pragma once
#include <array>
#include <cstdint>

namespace kavo {

constexpr int16_t kPointerRows = 16;
constexpr int16_t kPointerColumns = 8;
constexpr int16_t kParkX = 633;  // mouse_park and the menu's first text position
constexpr int16_t kParkY = 2;

// Cells of the arrow, top row first: '.' transparent, '#' outline, 'o' fill.
extern const std::array<const char*, kPointerRows> pointer_shape;

// 16 rows of 8 pixels at 4 bytes a pixel: enough for every layout (planar
// keeps 2 bytes a row for each of 4 planes, packed at most 5 bytes a row).
constexpr std::size_t kSaveUnderBytes = kPointerRows * kPointerColumns * 4;

struct PointerState {
    int16_t enabled = 0;
    int16_t skip_next_draw = 0;    // the next event only erases
    int16_t reposition_next = 0;   // the next event starts afresh (nothing drawn to erase)
    int16_t last_x = 0;            // graphics: where the arrow and its save-under are
    int16_t last_y = 0;            //   (display memory row: the screen row + pan_rows)
    int16_t text_x = kParkX;       // text screen: the inverted cell (driver pixels)
    int16_t text_y = 0;
    uint8_t outline_color = 0;     // index of the arrow's outline
    uint8_t fill_color = 15;       // the current mode's white index (set by the mode set-up)
    std::array<uint8_t, kSaveUnderBytes> save_under{};
    int16_t saved_rows = 0;        // rows held in save_under (clipped at the bottom)
};

extern PointerState pointer;

// Resets the driver; InputState.mouse_present = the driver answered. Start-up
// installs pointer_event afterwards (pointer_install).
void mouse_reset();

// Installs pointer_event as the driver's movement handler.
void pointer_install();

// A movement handler that draws nothing, for modes the pointer cannot be
// drawn on.
void pointer_ignore(int16_t x, int16_t y);

// Low byte: column (x / 8) | right button << 7; high byte: row (y / 16, or
// y / 8 with a picture in BIOS mode 0x13) | left button << 7. Also stores
// the raw x, y and buttons in input_state. 0 without a mouse.
uint16_t mouse_read();

// Pixel rows of a mouse cell: 16, or 8 with a picture in BIOS mode 0x13.
int16_t mouse_cell_height();

// Moves the mouse to the top right cell (x 633, y 2).
void mouse_park();

void pointer_on();
void pointer_off();

// Hides the pointer for the life of the guard when it is shown, and shows it
// again afterwards; inside an outer pointer_off it does nothing, so nested
// screen writes keep the outer bracket.
class PointerHidden {
public:
    PointerHidden();
    ~PointerHidden();
    PointerHidden(const PointerHidden&) = delete;
    PointerHidden& operator=(const PointerHidden&) = delete;

private:
    bool was_enabled_;
};

// The movement handler: erases the pointer at its old place and draws it at
// (x, y) unless told otherwise by the flags.
void pointer_event(int16_t x, int16_t y);

// At exit: resets the driver again and clears the pointer flags.
void mouse_shutdown();

}  // namespace kavo
