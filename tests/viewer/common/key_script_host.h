// A host that plays a script: each time the program waits it runs the next
// step (typing keys, moving the mouse, looking at the screen), and it ends the
// program with `used_up_code` when the script is used up, so that a test
// never hangs. The clock moves one tick (55 ms) per wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pc/core/host.h"

namespace kavo::test {

class KeyScriptHost final : public pc::Host {
public:
    std::vector<std::function<void()>> steps;
    std::size_t next = 0;
    int idles = 0;  // waits seen, of either kind
    // Whether waits for the clock run steps too; if not they only move the
    // clock (and run on_first_time_idle once).
    bool steps_on_time_waits = false;
    int used_up_code = 99;                      // exit code when the script is used up
    std::function<void()> on_first_time_idle;  // runs once, at the first wait for time

    void idle(pc::Idle why) override {
        ++idles;
        now_ += 55;
        if (why == pc::Idle::Time && !steps_on_time_waits) {
            if (on_first_time_idle) std::exchange(on_first_time_idle, nullptr)();
            return;
        }
        if (next >= steps.size()) pc::terminate(used_up_code);
        steps[next++]();
    }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
};

}  // namespace kavo::test
