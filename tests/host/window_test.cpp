// The window host under a display (Xvfb in the test run), and the PC
// keyboard mapping of SDL key events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/window/keymap.h"
#include "host/window/window_host.h"
#include "pc/core/address_space.h"
#include "pc/machine.h"
#include "pc/services/break.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/video/bios.h"

namespace host {
namespace {

// One key press and the PC key it must become. The name is also the test's suffix, so it has to be
// unique and made of letters and digits.
struct KeyCase {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode code;
    uint16_t mod;
    PcKey expected;
};

class KeyDown : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, GivesThePcKey) {
    const KeyCase& c = GetParam();
    auto key = map_key_down(c.sym, c.code, c.mod);
    // Stops here when there is no key, because the lines below dereference the optional.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ascii, c.expected.ascii);
    EXPECT_EQ(key->scan, c.expected.scan);
}

// An ASCII code of 0 marks keys that only their scan code tells apart. Modifiers can change either
// half: Alt turns F1 from 0x3B into 0x68, Shift turns F2 into 0x55, and Ctrl+C gives character 3
// with the scan code of C unchanged. Keypad 1 counts as End here because Num Lock is off.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDown,
    ::testing::Values(KeyCase{"AltX", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, {0, 0x2D}},
                      KeyCase{"AltS", SDLK_s, SDL_SCANCODE_S, KMOD_RALT, {0, 0x1F}},
                      KeyCase{"CtrlC", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, {3, 0x2E}},
                      KeyCase{"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, {0, 0x3B}},
                      KeyCase{"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, {0, 0x44}},
                      KeyCase{"AltF1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LALT, {0, 0x68}},
                      KeyCase{"AltF10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, {0, 0x71}},
                      KeyCase{"ShiftF2", SDLK_F2, SDL_SCANCODE_F2, KMOD_LSHIFT, {0, 0x55}},
                      KeyCase{"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, {0, 0x48}},
                      KeyCase{"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {0, 0x51}},
                      KeyCase{"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, {0, 0x47}},
                      KeyCase{"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, {0, 0x53}},
                      KeyCase{"KeypadEndWithoutNumLock", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, {0, 0x4F}},
                      KeyCase{"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, {13, 0x1C}},
                      KeyCase{"AltEnter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, {0, 0x1C}},
                      KeyCase{"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, {27, 0x01}},
                      KeyCase{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, {8, 0x0E}},
                      KeyCase{"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, {9, 0x0F}},
                      KeyCase{"ShiftTab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, {0, 0x0F}}),
    [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// A plain printable key gives nothing on key down, because SDL sends its character in a separate
// text event; answering both would enter it twice. With Num Lock on, keypad 1 is such a key too.
TEST(KeyMap, PrintableKeysComeAsTextWithTheirScanCode) {
    EXPECT_FALSE(map_key_down(SDLK_a, SDL_SCANCODE_A, KMOD_NONE).has_value());
    EXPECT_FALSE(map_key_down(SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM).has_value());
    EXPECT_EQ(map_text("A", SDL_SCANCODE_A), (PcKey{'A', 0x1E}));
    EXPECT_EQ(map_text(" ", SDL_SCANCODE_SPACE), (PcKey{' ', 0x39}));
    EXPECT_EQ(map_text("\xC3\xA9", SDL_SCANCODE_2), (PcKey{0x82, 0x03}));  // é in code page 437
    EXPECT_FALSE(map_text("\xE2\x82\xAC", SDL_SCANCODE_E).has_value());     // € has no 437 form
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip also keeps the test body from running, so no window is opened without a
        // display.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
        pc::reset_memory();
        pc::MachineConfig config;
        std::string error;
        ASSERT_TRUE(pc::boot_video(config, error)) << error;
    }
};

TEST_F(Window, OpensPresentsTheScreenAndCloses) {
    WindowOptions options;
    options.scale = 1;
    // The window is made after the fixture has booted the video, as it shows that machine's
    // screen.
    WindowHost window(options);
    pc::Regs r;
    r.ax = 0x0013;
    pc::int10(r);
    pc::fill(0xA0000, 4, 320 * 200);  // all red (default colour 4)
    window.present();
    EXPECT_GE(window.frames_presented(), 1);
    SDL_Rect rect = window.frame_rect();
    EXPECT_GT(rect.w, 0);
    // Multiplied crosswise to compare the proportions without rounding: a 640 by 400 frame gives
    // 128000 on both sides.
    EXPECT_EQ(rect.w * 200, rect.h * 320);  // integer scaling keeps the proportions
    // The middle of the frame is used, since the window may have a border around the picture.
    EXPECT_EQ(window.window_pixel(rect.x + rect.w / 2, rect.y + rect.h / 2), 0xAA0000u);
    // These two calls have no result to check; they only have to return with the window open.
    window.busy();
    window.idle(pc::Idle::Time);
}

TEST_F(Window, ClosingTheWindowIsCtrlBreak) {
    WindowOptions options;
    options.scale = 1;
    std::string error;
    auto host = open_window_host(options, error);
    ASSERT_TRUE(host) << error;
    // With no handler set, a break ends the program, which shows as the ProgramExit caught below.
    pc::set_break_handler(nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The event waits in SDL's queue until the host's idle call collects it.
    SDL_PushEvent(&quit);
    try {
        host->idle(pc::Idle::Key);
        // Reached only when idle returns normally, that is, when the close request was not turned
        // into a break.
        FAIL() << "closing the window did not end the program";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, pc::kBreakExit);
    }
}

// Builds a key press as SDL would deliver it; the zeroed fields are those the tests do not set.
SDL_Event key_event(SDL_Keycode sym, SDL_Scancode code, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most what the event's fixed buffer holds and always ends it with a zero.
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

TEST_F(Window, KeysAndMouseReachThePc) {
    WindowOptions options;
    options.scale = 1;
    WindowHost window(options);
    window.present();
    pc::reset_keyboard();
    pc::mouse_set_present(true);
    pc::mouse_reset();
    // The order is the one SDL uses, key down and then its text. Five events must give three keys:
    // the text after Alt+X is dropped, 'a' comes from its text event alone, and F1 has no text.
    for (SDL_Event e : {key_event(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), text_event("x"),
                        key_event(SDLK_a, SDL_SCANCODE_A, KMOD_NONE), text_event("a"),
                        key_event(SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE)})
        SDL_PushEvent(&e);
    for (int i = 0; i < 20; ++i) window.idle(pc::Idle::Time);  // the window settles (size, pointer)
    // Read only after the idle calls above, because the frame can still move or change size while
    // the window settles, and the pointer position is worked out from it.
    SDL_Rect r = window.frame_rect();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // The frame's right and bottom edges lie just outside it, so one is taken off to stay on the
    // last pixel.
    motion.motion.x = r.x + r.w - 1;  // bottom right corner of the picture
    motion.motion.y = r.y + r.h - 1;
    SDL_PushEvent(&motion);
    for (int i = 0; i < 20; ++i) window.idle(pc::Idle::Time);
    // The keys were collected during the idle calls and have waited in the PC's keyboard buffer
    // since then.
    ASSERT_TRUE(pc::key_available());
    EXPECT_EQ(pc::read_key(), 0x2D00);  // Alt+X once, not followed by "x"
    EXPECT_EQ(pc::read_key(), 0x1E61);  // 'a'
    EXPECT_EQ(pc::read_key(), 0x3B00);  // F1
    EXPECT_FALSE(pc::key_available());
    pc::MouseState m = pc::mouse_state();
    pc::MouseRange range = pc::mouse_range();
    // Being within 8 units of the limit is enough, so the check does not depend on the exact scale
    // of the window.
    EXPECT_GE(m.x, range.max_x - 8);    // text mode: the driver's 640 x 200 range
    EXPECT_GE(m.y, range.max_y - 8);
    pc::mouse_set_present(false);
}

}  // namespace
}  // namespace host
