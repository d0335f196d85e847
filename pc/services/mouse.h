// Mouse driver of the virtual PC, with the calls of interrupt 33h: reset,
// position and buttons, set position, ranges and a movement handler.
// Positions are the driver's coordinates (pixels of the mode, clamped to the
// ranges). Without a mouse every call does nothing and reset says so.
#pragma once
#include <cstdint>

namespace pc {

struct MouseState {
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
};

struct MouseRange {
    int16_t min_x = 0, max_x = 639, min_y = 0, max_y = 199;
};

using MouseHandler = void (*)(int16_t x, int16_t y);

// Resets the driver: ranges back to 0..639 x 0..199, position to the middle,
// the movement handler removed. Returns whether a mouse is present.
bool mouse_reset();
MouseState mouse_state();
// Moves the pointer (clamped to the ranges); does not call the handler.
void mouse_set_position(int16_t x, int16_t y);
void mouse_set_x_range(int16_t min, int16_t max);
void mouse_set_y_range(int16_t min, int16_t max);
MouseRange mouse_range();
// The handler is called with the new position on every movement the host
// reports (nullptr: none).
void mouse_set_handler(MouseHandler handler);

// ---- Host side ----
void mouse_set_present(bool present);
bool mouse_present();
// The pointer moved to (x, y) in the driver's coordinates; clamped to the
// ranges; calls the handler when the position changed.
void mouse_host_move(int x, int y);
void mouse_host_buttons(int buttons);

}  // namespace pc
