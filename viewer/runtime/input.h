// Keyboard and mouse merged into one stream of key codes.
//
// get_input reads keys as a byte stream: a character key is one byte, an
// extended key is the byte 0 followed by its scan code. Mouse clicks are
// translated by the screen that is showing into the codes of the keys whose
// labels they hit; a click on an extended-key label pushes that key's scan
// code back into the keyboard and returns 0, so it reads exactly like the key.
#pragma once
#include <cstdint>

#include "viewer/runtime/status.h"

namespace kavo {

// Input modes (argument of get_input).
constexpr int16_t INPUT_WAIT = 0;       // wait; extended key: 0, scan code left pending
constexpr int16_t INPUT_POLL = 1;       // one look, 0 if nothing; scan code; right click = Escape
constexpr int16_t INPUT_WAIT_SCAN = 2;  // wait; extended key as its scan code
constexpr int16_t INPUT_TREE = 4;       // as INPUT_WAIT with the directory-tree click zones

// Codes that only clicks produce.
constexpr int16_t KEY_OUTSIDE = 1;         // a click on the menu's message row (row 22)
constexpr int16_t KEY_REFUSED = 126;       // a click on an empty mode slot
constexpr int16_t KEY_MODE_PICKED = 127;   // a click picked a mode slot or resolution setting
constexpr int16_t KEY_ENTRY_CLICK = 2048;  // + n: a click on list entry n

// Character keys.
constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESCAPE = ESCAPED;
constexpr int16_t KEY_SPACE = 32;

// PC keyboard scan codes of the extended keys the viewer uses.
constexpr int16_t SCAN_ALT_R = 0x13;
constexpr int16_t SCAN_ALT_T = 0x14;
constexpr int16_t SCAN_ALT_U = 0x16;
constexpr int16_t SCAN_ALT_ENTER = 0x1C;
constexpr int16_t SCAN_ALT_S = 0x1F;
constexpr int16_t SCAN_ALT_D = 0x20;
constexpr int16_t SCAN_ALT_F = 0x21;
constexpr int16_t SCAN_ALT_L = 0x26;
constexpr int16_t SCAN_ALT_Z = 0x2C;
constexpr int16_t SCAN_ALT_X = 0x2D;
constexpr int16_t SCAN_ALT_C = 0x2E;
constexpr int16_t SCAN_ALT_M = 0x32;
constexpr int16_t SCAN_F1 = 0x3B;
constexpr int16_t SCAN_F2 = 0x3C;
constexpr int16_t SCAN_F3 = 0x3D;
constexpr int16_t SCAN_F4 = 0x3E;
constexpr int16_t SCAN_F5 = 0x3F;
constexpr int16_t SCAN_F6 = 0x40;
constexpr int16_t SCAN_F7 = 0x41;
constexpr int16_t SCAN_F8 = 0x42;
constexpr int16_t SCAN_F9 = 0x43;
constexpr int16_t SCAN_F10 = 0x44;
constexpr int16_t SCAN_UP = 0x48;
constexpr int16_t SCAN_PGUP = 0x49;
constexpr int16_t SCAN_LEFT = 0x4B;
constexpr int16_t SCAN_RIGHT = 0x4D;
constexpr int16_t SCAN_DOWN = 0x50;
constexpr int16_t SCAN_PGDN = 0x51;
constexpr int16_t SCAN_ALT_F6 = 0x6D;
constexpr int16_t SCAN_ALT_F7 = 0x6E;
constexpr int16_t SCAN_ALT_F9 = 0x70;
constexpr int16_t SCAN_ALT_F10 = 0x71;

// Mouse button bits (mouse_buttons).
constexpr uint16_t MOUSE_LEFT = 1;
constexpr uint16_t MOUSE_RIGHT = 2;

struct InputState {
    int16_t mouse_present = 0;    // the driver answered the reset (mouse_reset)
    int16_t last_was_click = 0;   // cleared by every key, set by every reported click
    int16_t click_latch = 0;      // a press is reported once; cleared when both buttons are up
    int16_t help_shown = 0;       // set by the menu help / mode screens and the command screen
    int16_t pause_count = 0;      // slide show: Space keys read in INPUT_POLL / INPUT_WAIT_SCAN
    int16_t other_key_count = 0;  // slide show: the other keys read there
    // The last mouse_read: driver coordinates and buttons (MOUSE_LEFT/RIGHT).
    // The menu tells a left click from a right one by mouse_buttons.
    int16_t mouse_x = 0;
    int16_t mouse_y = 0;
    uint16_t mouse_buttons = 0;
    int16_t pending_scan = -1;    // scan code of an extended key whose 0 was read; -1 none
};

extern InputState input_state;

// What the click zones and prompts need to know about the screens; each field
// is set by the screen that owns it.
struct ScreenContext {
    int16_t menu_active = 0;      // the menu (or directory tree) owns the text screen
    int16_t page_top = 0;         // first list entry shown on the menu / tree page
    int16_t prompt_base_row = 0;  // viewing loop: first text row of the panned view, else 0
    int16_t expand_offered = 0;   // the picture's reader offers the expand command (Targa)
    int16_t pan_rows = 0;         // viewing loop: pixel rows the view is panned down by
};

extern ScreenContext screen_context;

// Merges keys and clicks into one code (see the INPUT_ modes above). Waits in
// every mode but INPUT_POLL, which looks once and returns 0 if nothing came.
int16_t get_input(int16_t mode);

// The plain keyboard byte read (no mouse, waits): a character, or 0 and then
// the scan code on the next call. After get_input returned 0 in INPUT_WAIT or
// INPUT_TREE, the scan code is read with this.
int16_t read_key_byte();

// A byte is ready for read_key_byte.
bool key_byte_available();

// Pushes a scan code back into the keyboard, one deep: dropped when a pushed
// key is still pending.
void push_scan_code(int16_t scan);

}  // namespace kavo
