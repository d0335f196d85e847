/*
 * Keeps one mouse's position, buttons, ranges and handler in g_mouse. Program calls and host
 * reports both change it, and positions are clamped to the ranges on the way in. mouse_set_present
 * must come first: until then the setters and host reports are ignored.
 */
#include "pc/services/mouse.h"

#include <algorithm>

namespace pc {
namespace {

struct MouseDriver {
    bool present = false;
    MouseState state;
    MouseRange range;
    MouseHandler handler = nullptr;
};

MouseDriver g_mouse;

int16_t clamp16(int v, int16_t lo, int16_t hi) {
    // Takes an int so that a host position of 70000 is clamped to 639 rather than cut to 16 bits
    // first. The max keeps std::clamp's rule that the lower bound isn't above the upper.
    return static_cast<int16_t>(std::clamp(v, static_cast<int>(lo), static_cast<int>(std::max(lo, hi))));
}

void clamp_position() {
    g_mouse.state.x = clamp16(g_mouse.state.x, g_mouse.range.min_x, g_mouse.range.max_x);
    g_mouse.state.y = clamp16(g_mouse.state.y, g_mouse.range.min_y, g_mouse.range.max_y);
}

}  // namespace

bool mouse_reset() {
    if (!g_mouse.present) return false;
    g_mouse.range = MouseRange{};
    // With the default ranges this is 640 / 2 = 320, and 100 for y. The buttons are left as they
    // are, since the host reports them.
    g_mouse.state.x = static_cast<int16_t>((g_mouse.range.max_x + 1) / 2);
    g_mouse.state.y = static_cast<int16_t>((g_mouse.range.max_y + 1) / 2);
    g_mouse.handler = nullptr;
    return true;
}

MouseState mouse_state() {
    if (!g_mouse.present) return MouseState{};
    return g_mouse.state;
}

void mouse_set_position(int16_t x, int16_t y) {
    if (!g_mouse.present) return;
    g_mouse.state.x = x;
    g_mouse.state.y = y;
    clamp_position();
}

// As the driver does, a range given the wrong way round is swapped.
void mouse_set_x_range(int16_t min, int16_t max) {
    if (!g_mouse.present) return;
    g_mouse.range.min_x = std::min(min, max);
    g_mouse.range.max_x = std::max(min, max);
    // A pointer outside the new range moves in at once, without a call to the handler.
    clamp_position();
}

void mouse_set_y_range(int16_t min, int16_t max) {
    if (!g_mouse.present) return;
    g_mouse.range.min_y = std::min(min, max);
    g_mouse.range.max_y = std::max(min, max);
    clamp_position();
}

MouseRange mouse_range() { return g_mouse.range; }

void mouse_set_handler(MouseHandler handler) {
    if (!g_mouse.present) return;
    g_mouse.handler = handler;
}

void mouse_set_present(bool present) {
    // Drops the old handler and buttons too. `present` must be set before mouse_reset, which does
    // nothing without a mouse.
    g_mouse = MouseDriver{};
    g_mouse.present = present;
    if (present) mouse_reset();
}

bool mouse_present() { return g_mouse.present; }

void mouse_host_move(int x, int y) {
    if (!g_mouse.present) return;
    MouseState before = g_mouse.state;
    g_mouse.state.x = clamp16(x, g_mouse.range.min_x, g_mouse.range.max_x);
    g_mouse.state.y = clamp16(y, g_mouse.range.min_y, g_mouse.range.max_y);
    // Compared after clamping, so pushing against the edge of the range is no movement.
    bool moved = before.x != g_mouse.state.x || before.y != g_mouse.state.y;
    // The state is already updated, so a handler that asks for mouse_state sees the new position.
    if (moved && g_mouse.handler) g_mouse.handler(g_mouse.state.x, g_mouse.state.y);
}

void mouse_host_buttons(int buttons) {
    if (!g_mouse.present) return;
    g_mouse.state.buttons = static_cast<uint16_t>(buttons & 3);
}

}  // namespace pc
