#include "host/common/headless_host.h"

#include <cstdio>

#include "host/common/signals.h"
#include "pc/services/break.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"

namespace host {
namespace {

constexpr uint64_t kTickMs = 55;  // one BIOS tick, rounded up
// With the script used up, a program that only ever waits for time (a slide
// show going round and round) is stopped after this much virtual time.
constexpr uint64_t kTimeAfterScriptMs = 60ull * 60 * 1000;
// A program that polls without ever idling (a delay loop reading only the
// tick count) would wait forever on a clock that moves only while it idles:
// after this many polls in a row the clock moves on by one tick.
constexpr uint32_t kPollsPerTick = 1000000;

}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptStep> script, SnapshotWriter writer)
    : script_(std::move(script)), snapshot_(writer) {}

void HeadlessHost::start() { run_ahead(); }

void HeadlessHost::busy() {
    if (take_break_request()) pc::raise_break();
    if (++polls_ >= kPollsPerTick) {
        polls_ = 0;
        now_ms_ += kTickMs;
    }
}

void HeadlessHost::idle(pc::Idle why) {
    if (take_break_request()) pc::raise_break();
    polls_ = 0;
    if (release_pending_) {
        // The second half of a click: the program sees the button go up.
        release_pending_ = false;
        pc::mouse_host_buttons(0);
        return;
    }
    if (next_ < script_.size()) {
        take_step();
        if (next_ == script_.size()) ended_at_ms_ = now_ms_;
        return;
    }
    if (why == pc::Idle::Key || now_ms_ - ended_at_ms_ > kTimeAfterScriptMs) script_ended();
    now_ms_ += kTickMs;
}

void HeadlessHost::take_step() {
    const ScriptStep step = script_[next_++];
    if (step.kind == ScriptStep::Kind::Ahead) {
        // {ahead} met as a step of its own: its key goes now, like any other.
        if (next_ < script_.size()) run(script_[next_++]);
    } else {
        run(step);
    }
    run_ahead();
}

void HeadlessHost::run_ahead() {
    while (next_ + 1 < script_.size() && script_[next_].kind == ScriptStep::Kind::Ahead) {
        next_ += 2;
        run(script_[next_ - 1]);
    }
}

void HeadlessHost::run(const ScriptStep& step) {
    switch (step.kind) {
    case ScriptStep::Kind::Key:
        pc::type_key(static_cast<uint8_t>(step.key), static_cast<uint8_t>(step.key >> 8));
        break;
    case ScriptStep::Kind::Break:
        pc::raise_break();
        break;
    case ScriptStep::Kind::Snap: {
        std::string error;
        if (!snapshot_ || !snapshot_(step.file, error))
            std::fprintf(stderr, "snapshot %s: %s\n", step.file.c_str(), snapshot_ ? error.c_str() : "no screen");
        break;
    }
    case ScriptStep::Kind::Wait:
        now_ms_ += step.ms;
        break;
    case ScriptStep::Kind::Move:
        pc::mouse_host_move(step.x, step.y);
        break;
    case ScriptStep::Kind::Click:
        pc::mouse_host_move(step.x, step.y);
        pc::mouse_host_buttons(step.buttons);
        release_pending_ = true;
        break;
    case ScriptStep::Kind::Ahead:
        break;
    }
}

void HeadlessHost::script_ended() {
    ran_out_ = true;
    std::fflush(stdout);
    std::fputs("input script ended\n", stderr);
    pc::terminate(kScriptEndedExit);
}

}  // namespace host
