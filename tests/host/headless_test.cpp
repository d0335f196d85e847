/*
 * Runs small DOS-style programs against the headless host and checks what they saw, how they ended
 * and what they printed. The first tests install a host by hand with pc::set_host, and each clears
 * that pointer before its local host goes out of scope. The later ones go through run_program, so
 * the command line, the exit code and the snapshots are covered as well. The programs and
 * callbacks are plain functions without a context argument, so they report through globals, which
 * a test sets before the run and reads after it. A script that runs out ends its program with a
 * pc::ProgramExit exception.
 */
#include "host/common/headless_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "host/common/run.h"
#include "host/common/signals.h"
#include "pc/services/break.h"
#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/services/console.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/services/timer.h"
#include "tests/pc/services/temp_dir.h"

namespace host {
namespace {

// What the small test program saw.
struct Seen {
    std::vector<std::string> args;
    bool key_while_drawing = false;
    std::vector<uint16_t> keys;
    pc::MouseState click;
    uint32_t ticks_waited = 0;
    uint64_t ms_waited = 0;
    std::vector<std::string> snaps;
    // -1 means that no snapshot was taken; 0 would mean one taken before the first key.
    int snap_keys = -1;  // keys read when the snapshot was taken
};
Seen g_seen;

// Writes no file: it only notes the path and how many keys the program had read by then, which
// fixes the snapshot's place in the script.
bool fake_snapshot(const std::string& path, std::string&) {
    g_seen.snaps.push_back(path);
    g_seen.snap_keys = static_cast<int>(g_seen.keys.size());
    return true;
}

// Draws (polls once), reads a key, waits for a click and its release,
// waits 18 ticks, then reads keys until the script runs out.
int test_program(int argc, char** argv) {
    g_seen.args.assign(argv, argv + argc);
    // The {ahead} before x in the script must make that key visible to this very first poll,
    // before the program waits for anything.
    g_seen.key_while_drawing = pc::key_available();
    g_seen.keys.push_back(pc::read_key());
    pc::mouse_reset();
    while (pc::mouse_state().buttons == 0) pc::host().idle(pc::Idle::Key);
    // Taken while the button is still down; after the next loop the buttons are 0 and the click
    // would be lost.
    g_seen.click = pc::mouse_state();
    while (pc::mouse_state().buttons != 0) pc::host().idle(pc::Idle::Key);
    // Both clocks are sampled before the wait, so that the tick count and the milliseconds cover
    // the same stretch. A tick is about 54.9 ms, so 18 ticks take about 989 ms and fit into the
    // script's 1000 ms wait.
    uint32_t t0 = pc::ticks();
    uint64_t ms0 = pc::host().now_ms();
    pc::wait_ticks(18);
    g_seen.ticks_waited = pc::ticks() - t0;
    g_seen.ms_waited = pc::host().now_ms() - ms0;
    // The loop has no exit of its own: read_key throws ProgramExit once the script has no more
    // keys.
    for (;;) g_seen.keys.push_back(pc::read_key());
}

TEST(HeadlessHost, ScriptDrivesAProgramUntilItRunsOut) {
    g_seen = Seen{};
    std::vector<ScriptStep> script;
    std::string error;
    ASSERT_TRUE(parse_key_script("{ahead}x{click 16 32 left}ab{wait 1000}{snap s.png}{Enter}", script, error));
    // Mouse, keyboard and clock are global state that outlives a test, so they are set here before
    // the host starts, and the mouse is taken away again at the end.
    pc::mouse_set_present(true);
    pc::reset_keyboard();
    pc::set_clock_origin(0);
    HeadlessHost headless(script, fake_snapshot);
    pc::set_host(&headless);
    headless.start();
    char arg0[] = "Z:\\KAVO.EXE";
    char* argv[] = {arg0, nullptr};
    ::testing::internal::CaptureStderr();
    int code = 0;
    try {
        // This call leaves only by an exception, so code gets its value in the handler below.
        test_program(1, argv);
    } catch (const pc::ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "input script ended\n");
    pc::set_host(nullptr);
    EXPECT_EQ(code, kScriptEndedExit);
    EXPECT_TRUE(g_seen.key_while_drawing);
    EXPECT_EQ(g_seen.click.x, 16);
    EXPECT_EQ(g_seen.click.y, 32);
    EXPECT_EQ(g_seen.click.buttons, 1);
    // 'a' and 'b' arrived during the wait; the {wait 1000} ended it at once.
    EXPECT_EQ(g_seen.ticks_waited, 18u);
    EXPECT_EQ(g_seen.ms_waited, 1000u);
    // Each word holds the scan code in the high byte and the ASCII code in the low one: 0x2D78 is
    // scan code 0x2D with 'x' (0x78), and 0x1C0D is Enter.
    EXPECT_EQ(g_seen.keys, (std::vector<uint16_t>{0x2D78, 0x1E61, 0x3062, 0x1C0D}));
    EXPECT_EQ(g_seen.snaps, std::vector<std::string>{"s.png"});
    EXPECT_EQ(g_seen.snap_keys, 3);  // after x, a, b were read; before Enter
    pc::mouse_set_present(false);
}

TEST(HeadlessHost, WithoutAScriptTimePassesAndAKeyWaitEnds) {
    HeadlessHost headless({}, nullptr);
    pc::set_host(&headless);
    pc::set_clock_origin(0);
    pc::wait_ticks(182);  // ten seconds of virtual time
    EXPECT_GE(headless.now_ms(), 10000u);
    ::testing::internal::CaptureStderr();
    // With an empty script no key can ever come, so the wait must throw instead of blocking for
    // good.
    EXPECT_THROW(pc::read_key(), pc::ProgramExit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "input script ended\n");
    pc::set_host(nullptr);
}

TEST(HeadlessHost, ADelayLoopThatNeverIdlesStillEnds) {
    HeadlessHost headless({}, nullptr);
    pc::set_host(&headless);
    pc::set_clock_origin(0);
    // The loop polls the keyboard but never calls idle, so the polls themselves must move the
    // clock on. The unsigned difference stays right even if the tick count wraps, and the check
    // for exactly 2 shows that no poll jumped past a tick.
    uint32_t start = pc::ticks();
    while (pc::ticks() - start < 2) pc::key_available();
    EXPECT_EQ(pc::ticks() - start, 2u);
    pc::set_host(nullptr);
}

int g_breaks = 0;
void count_break() { ++g_breaks; }

TEST(HeadlessHost, CtrlCInTheTerminalIsABreak) {
    HeadlessHost headless({}, nullptr);
    pc::set_host(&headless);
    pc::BreakHandler old = pc::set_break_handler(count_break);
    install_break_signal();
    // raise returns after the signal handler has run, but the break is counted by the time of the
    // polls below. The second poll shows that one signal is not reported twice.
    std::raise(SIGINT);
    pc::key_available();
    pc::key_available();
    EXPECT_EQ(g_breaks, 1);
    remove_break_signal();
    pc::set_break_handler(old);
    pc::set_host(nullptr);
}

// ---- run_program ----

std::vector<std::string> g_args;
// Zero lets record_args return normally; another value makes it leave through pc::terminate with
// that code. It keeps its value between runs, so a test sets it first.
int g_exit_with = 0;
int record_args(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
    pc::console_write("hello\r\n");
    if (g_exit_with) pc::terminate(g_exit_with);
    // 300 is 0x12C, so the caller gets 0x2C, which is 44.
    return 300;  // DOS keeps the low byte
}

// Puts the program name in front and a null pointer behind the arguments, as main would get them;
// the null is not part of the count.
int run(std::vector<const char*> args) {
    args.insert(args.begin(), "kavo");
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    return run_program(static_cast<int>(args.size()), argv.data(), record_args, ProgramInfo{});
}

class RunProgram : public ::testing::Test {
protected:
    // Points the data directory into the temporary folder, so that a run creates its kavo folder
    // there and not in the user's own data.
    void SetUp() override { ::setenv("XDG_DATA_HOME", tmp.path().c_str(), 1); }
    pc::testing::TempDir tmp;
};

TEST_F(RunProgram, HandsTheProgramItsDosCommandLine) {
    g_exit_with = 0;
    ::testing::internal::CaptureStdout();
    // --headless and --memory 256 are used up by the host; /r is the first argument that reaches
    // the program.
    EXPECT_EQ(run({"--headless", "--memory", "256", "/r", "cats.gif"}), 300 & 0xFF);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hello\n");
    EXPECT_EQ(g_args, (std::vector<std::string>{"Z:\\KAVO.EXE", "/r", "cats.gif"}));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "kavo"));  // the data directory, drive Z:

    g_exit_with = 255;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--headless"}), 255);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(RunProgram, HelpVersionAndBadOptions) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--help"}), 0);
    std::string help = ::testing::internal::GetCapturedStdout();
    for (const char* part : {"--keys SCRIPT", "--drive X=DIR", "{Alt+F1}", "default", "vga", "input script ended"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kavo 6.1\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--bogus"}), kHostErrorExit);
    EXPECT_EQ(run({"--board", "nosuchboard", "--headless"}), kHostErrorExit);
    EXPECT_EQ(run({"--keys", "{Nope}"}), kHostErrorExit);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("{Nope}"), std::string::npos);
}

// Writes a word on the text screen, then another after the first key.
int text_program(int, char**) {
    // A text cell is two bytes, character then attribute, so only the even offsets are written.
    // Both words start at the top left and have five letters, so the second covers the first
    // completely.
    auto put = [](const char* text) {
        for (uint32_t i = 0; text[i]; ++i) pc::write8(0xB8000 + 2 * i, static_cast<uint8_t>(text[i]));
    };
    put("FIRST");
    pc::read_key();
    put("AFTER");
    pc::read_key();
    return 0;
}

TEST_F(RunProgram, SnapshotsDuringTheRunAndAtTheEnd) {
    std::string during = (tmp / "during.txt").string(), end = (tmp / "end.txt").string();
    // The snapshot comes before x, while the program waits for its first key, so it shows FIRST.
    // The x lets the program write AFTER; its second read then finds the script at its end, and
    // the closing snapshot shows that word.
    std::string keys = "{snap " + during + "}x";
    const char* argv[] = {"kavo", "--keys", keys.c_str(), "--snapshot", end.c_str(), nullptr};
    ::testing::internal::CaptureStderr();
    int code = run_program(5, const_cast<char**>(argv), text_program, ProgramInfo{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "input script ended\n");
    EXPECT_EQ(code, kScriptEndedExit);
    EXPECT_EQ(tmp.read("during.txt").substr(0, 5), "FIRST");
    EXPECT_EQ(tmp.read("end.txt").substr(0, 5), "AFTER");
}

}  // namespace
}  // namespace host
