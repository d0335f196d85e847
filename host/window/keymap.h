// PC keyboard mapping of SDL key events: the (ASCII, scan code) pair the
// keyboard BIOS would deliver. Printable keys without Ctrl or Alt come
// through text input (so that the user's layout decides the character);
// everything else is mapped from the key itself.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>

namespace host {

struct PcKey {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    bool operator==(const PcKey&) const = default;
};

// The key for a key-down event, or nothing when the key is printable and
// its character arrives as text input (or the key has no PC meaning).
std::optional<PcKey> map_key_down(SDL_Keycode sym, SDL_Scancode code, uint16_t mod);

// A character from text input (UTF-8, one character) with the scan code of
// the key that produced it; nothing when the character has no code page 437
// form.
std::optional<PcKey> map_text(const char* utf8, SDL_Scancode code);

// PC scan code (set 1) of a key position; 0 when none.
uint8_t pc_scan_code(SDL_Scancode code);

}  // namespace host
