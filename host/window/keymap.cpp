/*
 * Turns SDL key events into the ASCII and scan code pairs of the PC keyboard. A key press goes to
 * map_key_down first; when that returns nothing, the character is expected as text input, and
 * map_text pairs it with the scan code of the key that produced it. No state is kept here, so the
 * caller has to remember that key between the two events.
 */
#include "host/window/keymap.h"

#include <array>
#include <cctype>

#include "host/common/snapshot.h"

namespace host {
namespace {

// Ties an SDL key position to its set 1 code. Two positions may share a code, since no prefix is
// stored: Home and keypad 7 both give 47h.
struct ScanEntry {
    SDL_Scancode sdl;
    uint8_t pc;
};

// Key positions of the PC/AT keyboard, scan code set 1.
constexpr ScanEntry kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_PAGEUP, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_END, 0x4F}, {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_ENTER, 0x1C}, {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
};

// Extended keys (ASCII 0) with their codes plain, with Shift, Ctrl and Alt.
struct Extended {
    SDL_Keycode sym;
    uint8_t plain, shift, ctrl, alt;
};
// F11 has no entry because the window host takes it for full screen before asking for a mapping.
constexpr Extended kExtended[] = {
    {SDLK_F1, 0x3B, 0x54, 0x5E, 0x68},     {SDLK_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDLK_F3, 0x3D, 0x56, 0x60, 0x6A},     {SDLK_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDLK_F5, 0x3F, 0x58, 0x62, 0x6C},     {SDLK_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDLK_F7, 0x41, 0x5A, 0x64, 0x6E},     {SDLK_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDLK_F9, 0x43, 0x5C, 0x66, 0x70},     {SDLK_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDLK_F12, 0x86, 0x88, 0x8A, 0x8C},    {SDLK_UP, 0x48, 0x48, 0x8D, 0x98},
    {SDLK_DOWN, 0x50, 0x50, 0x91, 0xA0},   {SDLK_LEFT, 0x4B, 0x4B, 0x73, 0x9B},
    {SDLK_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},  {SDLK_HOME, 0x47, 0x47, 0x77, 0x97},
    {SDLK_END, 0x4F, 0x4F, 0x75, 0x9F},    {SDLK_PAGEUP, 0x49, 0x49, 0x84, 0x99},
    {SDLK_PAGEDOWN, 0x51, 0x51, 0x76, 0xA1}, {SDLK_INSERT, 0x52, 0x52, 0x92, 0xA2},
    {SDLK_DELETE, 0x53, 0x53, 0x93, 0xA3},
};

// Keypad keys without Num Lock act as the navigation keys.
SDL_Keycode keypad_navigation(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_KP_7: return SDLK_HOME;
        case SDLK_KP_8: return SDLK_UP;
        case SDLK_KP_9: return SDLK_PAGEUP;
        case SDLK_KP_4: return SDLK_LEFT;
        case SDLK_KP_6: return SDLK_RIGHT;
        case SDLK_KP_1: return SDLK_END;
        case SDLK_KP_2: return SDLK_DOWN;
        case SDLK_KP_3: return SDLK_PAGEDOWN;
        case SDLK_KP_0: return SDLK_INSERT;
        case SDLK_KP_PERIOD: return SDLK_DELETE;
        // Includes keypad 5, which has no navigation key to stand for.
        default: return sym;
    }
}

}  // namespace

uint8_t pc_scan_code(SDL_Scancode code) {
    // 0 can mean "not found" because no entry in the table uses it as a code.
    for (const ScanEntry& e : kScanCodes)
        if (e.sdl == code) return e.pc;
    return 0;
}

std::optional<PcKey> map_key_down(SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
    const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const uint8_t scan = pc_scan_code(code);
    // Has to come before the table search, which knows only the navigation symbols. With Num Lock
    // off keypad 7 becomes Home and gives 47h; with it on, and no Ctrl or Alt, the digit is left
    // to text input.
    if (!(mod & KMOD_NUM)) sym = keypad_navigation(sym);
    for (const Extended& e : kExtended) {
        if (e.sym != sym) continue;
        // Alt outranks Ctrl, and Ctrl outranks Shift: Ctrl+Shift+F1 gives 5Eh, Ctrl+Alt+F1 gives
        // 68h.
        return PcKey{0, alt ? e.alt : ctrl ? e.ctrl : shift ? e.shift : e.plain};
    }
    switch (sym) {
        // Both Enter keys give the same pairs. Ctrl changes the character from carriage return
        // (13) to line feed (10), while Alt leaves only the scan code, with ASCII 0.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (alt) return PcKey{0, 0x1C};
            return PcKey{static_cast<uint8_t>(ctrl ? 10 : 13), 0x1C};
        case SDLK_ESCAPE: return PcKey{27, 0x01};
        case SDLK_BACKSPACE: return alt ? PcKey{0, 0x0E} : PcKey{static_cast<uint8_t>(ctrl ? 127 : 8), 0x0E};
        // Here Ctrl outranks Alt, unlike in the table search: Ctrl+Alt+Tab gives 94h. Shift alone
        // gives ASCII 0 with the plain scan code 0Fh.
        case SDLK_TAB: return (shift || alt || ctrl) ? PcKey{0, static_cast<uint8_t>(ctrl ? 0x94 : alt ? 0xA5 : 0x0F)}
                                                     : PcKey{9, 0x0F};
        default: break;
    }
    if (!ctrl && !alt) return std::nullopt;  // printable: text input brings it
    // The symbol follows the user's layout but the scan code follows the key's position, so Ctrl+C
    // gives ASCII 3 wherever the layout puts C.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        if (alt) return PcKey{0, scan};
        return PcKey{static_cast<uint8_t>(sym - SDLK_a + 1), scan};  // Ctrl+A = 1
    }
    // 0 needs its own case because its symbol sorts before 1 while its code follows that of 9:
    // Alt+3 gives 78h + 2 = 7Ah, Alt+0 gives 81h.
    if (alt && sym >= SDLK_0 && sym <= SDLK_9) {
        // Alt+1..Alt+0 have their own codes 78h-81h.
        return PcKey{0, static_cast<uint8_t>(sym == SDLK_0 ? 0x81 : 0x78 + (sym - SDLK_1))};
    }
    return std::nullopt;
}

std::optional<PcKey> map_text(const char* utf8, SDL_Scancode code) {
    // Decode one UTF-8 character.
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    // Only the first character is read, and a four-byte sequence is refused. The tests of s[1] and
    // s[2] keep the reads from passing the terminating zero of a cut sequence. For example C3 A9
    // gives (3 << 6) | 29h = E9h, which the search below finds at code 82h.
    char32_t c = 0;
    if (s[0] < 0x80) c = s[0];
    else if ((s[0] & 0xE0) == 0xC0 && s[1]) c = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    else if ((s[0] & 0xF0) == 0xE0 && s[1] && s[2]) c = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    else return std::nullopt;
    if (c == 0) return std::nullopt;
    uint8_t scan = pc_scan_code(code);
    if (c >= 0x20 && c < 0x7F) return PcKey{static_cast<uint8_t>(c), scan};
    // Searches the table backwards from character to code. It starts at 80h, so the pictures of
    // the control codes cannot be typed: a heart (2665h) stands only at code 3 and yields nothing.
    for (int i = 0x80; i < 256; ++i)
        if (cp437_to_unicode(static_cast<uint8_t>(i)) == c) return PcKey{static_cast<uint8_t>(i), scan};
    return std::nullopt;
}

}  // namespace host
