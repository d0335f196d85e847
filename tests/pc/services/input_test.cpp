/*
 * Drives the keyboard, mouse, timer, break and critical error handlers, and console through small
 * fake hosts or host event calls, and checks what a DOS program would see. Services that wait call
 * the host's idle, and it is there that a fake host supplies a key or moves its clock. The host
 * and the handlers are process-wide, so a test that installs a local host removes it before that
 * object goes out of scope.
 */
#include <gtest/gtest.h>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/services/break.h"
#include "pc/services/console.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/services/timer.h"

namespace pc {
namespace {

// A host that types one key when the program first waits for one.
class TypingHost final : public Host {
public:
    // Time passes only here, about one timer tick (55 ms) for each call. The key is typed only if
    // the very first idle is a wait for a key.
    void idle(Idle why) override {
        ++idles;
        if (why == Idle::Key && idles == 1) type_key('x', 0x2D);
        now_ += 55;
    }
    uint64_t now_ms() override { return now_; }
    int idles = 0;

private:
    uint64_t now_ = 0;
};

TEST(Keyboard, QueueReadWaitsAndPushBackIsOneDeep) {
    reset_keyboard();
    TypingHost typing;
    set_host(&typing);
    EXPECT_FALSE(key_available());
    // A key word holds the scan code in the high byte and the character in the low one: 0x2D and
    // 'x' (0x78) give 0x2D78.
    EXPECT_EQ(read_key(), 0x2D78);  // waited: the host typed it on the first idle
    EXPECT_EQ(typing.idles, 1);

    ASSERT_TRUE(type_key(0, 0x3B));     // F1
    ASSERT_TRUE(type_key('\r', 0x1C));  // Enter
    // The pushed-back key has a slot of its own and is read before the two already queued.
    EXPECT_TRUE(push_key(0x4800));
    EXPECT_FALSE(push_key(0x5000));     // one is pending: dropped
    EXPECT_TRUE(key_available());
    EXPECT_EQ(read_key(), 0x4800);
    EXPECT_EQ(read_key(), 0x3B00);
    EXPECT_EQ(read_key(), 0x1C0D);
    EXPECT_FALSE(key_available());

    for (int i = 0; i < 15; ++i) EXPECT_TRUE(type_key('a', 0x1E));
    EXPECT_FALSE(type_key('b', 0x30));  // the BIOS buffer holds 15
    // The refused 'b' must not have overwritten a queued key.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(read_key(), 0x1E61);
    set_host(nullptr);
}

std::vector<std::pair<int, int>> g_moves;
void record_move(int16_t x, int16_t y) { g_moves.emplace_back(x, y); }

TEST(Mouse, HandlerSeesEveryMovementInsideTheRanges) {
    mouse_set_present(false);
    EXPECT_FALSE(mouse_reset());
    // Without a mouse, host movement is ignored and the position stays 0.
    mouse_host_move(10, 10);
    EXPECT_EQ(mouse_state().x, 0);

    mouse_set_present(true);
    ASSERT_TRUE(mouse_reset());
    EXPECT_EQ(mouse_state().x, 320);
    EXPECT_EQ(mouse_state().y, 100);
    mouse_set_x_range(639, 0);  // swapped, as the driver takes it
    mouse_set_y_range(0, 399);
    g_moves.clear();
    mouse_set_handler(record_move);
    mouse_host_move(633, 2);
    mouse_host_move(633, 2);      // no movement: no call
    // With the ranges 0 to 639 and 0 to 399, (2000, -5) becomes (639, 0), the second and last call
    // recorded.
    mouse_host_move(2000, -5);    // clamped
    mouse_set_position(8, 16);    // the program moves it: no call
    mouse_host_buttons(3);
    std::vector<std::pair<int, int>> want = {{633, 2}, {639, 0}};
    EXPECT_EQ(g_moves, want);
    MouseState s = mouse_state();
    EXPECT_EQ(s.x, 8);
    EXPECT_EQ(s.y, 16);
    EXPECT_EQ(s.buttons, 3);
    ASSERT_TRUE(mouse_reset());  // removes the handler
    mouse_host_move(1, 1);
    EXPECT_EQ(g_moves.size(), 2u);
    mouse_set_present(false);
}

TEST(Timer, TicksFollowTheHostClockAndLandInTheBiosDataArea) {
    set_host(nullptr);  // the quiet host: 55 ms a tick of idling
    set_clock_origin(0);
    uint32_t start = ticks();
    wait_ticks(18);
    uint32_t now = ticks();
    // The wait may begin partway through a tick, so one tick more than asked is allowed.
    EXPECT_GE(now - start, 18u);
    EXPECT_LE(now - start, 19u);
    // 0x46C is the BIOS tick counter in low memory, which programs may read directly.
    EXPECT_EQ(read32(0x46C), now);
    // The timer ticks 1193182 / 65536 times a second, about 18.2, so 18 ticks still give second 0
    // and 19 give second 1. The product fits 32 bits because the count is small.
    EXPECT_EQ(seconds_of_day(), now * 65536u / 1193182u);
    set_clock_origin(kTicksPerDay - 1);
    wait_ticks(2);
    EXPECT_LT(ticks(), 3u);  // wrapped at midnight
    // The BIOS midnight flag is set when the count wraps.
    EXPECT_EQ(read8(0x470), 1);
}

int g_breaks = 0;
void count_break() { ++g_breaks; }
int answer_abort(int) { return kCriticalAbort; }

TEST(Handlers, SavedAndRestoredLikeVectors) {
    reset_handlers();
    EXPECT_EQ(set_break_handler(count_break), nullptr);
    raise_break();
    EXPECT_EQ(g_breaks, 1);
    // Setting a handler returns the one it replaces, which lets a program save and restore it.
    // With none left, a break ends the program by throwing ProgramExit.
    EXPECT_EQ(set_break_handler(nullptr), count_break);
    try {
        raise_break();
        FAIL() << "no handler: the program should end";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, kBreakExit);
    }
    // With no handler installed the answer is "fail", so the program goes on.
    EXPECT_EQ(raise_critical_error(21), kCriticalFail);
    set_critical_handler(answer_abort);
    try {
        raise_critical_error(21);
        FAIL() << "abort should end the program";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, kCriticalAbortExit);
    }
    reset_handlers();
}

int g_host_bells = 0;
class BellHost final : public Host {
public:
    void idle(Idle) override {}
    uint64_t now_ms() override { return 0; }
    void bell() override { ++g_host_bells; }
};

TEST(Console, WritesLinesAndCountsBells) {
    BellHost bells;
    set_host(&bells);
    reset_console();
    ::testing::internal::CaptureStdout();
    // "\r\n" comes out as a plain newline and a lone "\r" is kept. The two "\a" ring the host's
    // bell and do not reach the output.
    console_write("Filespec too long\r\n\a\aA\rB");
    console_flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Filespec too long\nA\rB");
    EXPECT_EQ(bell_count(), 2);
    EXPECT_EQ(g_host_bells, 2);
    set_host(nullptr);
}

}  // namespace
}  // namespace pc
