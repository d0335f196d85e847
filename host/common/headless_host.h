// The headless host: no window, virtual time, input from a script.
//
// Script steps are taken when the program idles. The clock moves only when
// a {wait} step runs or the program waits for time with nothing left in the
// script, so delays cost no real time and runs repeat exactly. (A program
// that polls a million times in a row without idling also moves it by a
// tick, so that a delay loop which never idles still ends.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "pc/core/host.h"

namespace host {

// Exit code of a run whose script ran out while the program waited for a key.
constexpr int kScriptEndedExit = 125;

class HeadlessHost final : public pc::Host {
public:
    // Writes the screen to a file (.png or .txt); false with a message.
    using SnapshotWriter = bool (*)(const std::string& path, std::string& error);

    HeadlessHost(std::vector<ScriptStep> script, SnapshotWriter writer);

    // Types the keys that the script sends {ahead} before the program starts.
    void start();

    // The run ended because the script ran out (not by the program).
    bool script_ran_out() const { return ran_out_; }

    void idle(pc::Idle why) override;
    void busy() override;
    uint64_t now_ms() override { return now_ms_; }

private:
    void take_step();
    void run(const ScriptStep& step);
    void run_ahead();
    [[noreturn]] void script_ended();

    std::vector<ScriptStep> script_;
    size_t next_ = 0;
    SnapshotWriter snapshot_;
    uint64_t now_ms_ = 0;
    bool release_pending_ = false;
    uint64_t ended_at_ms_ = 0;  // virtual time when the script ran out
    uint32_t polls_ = 0;        // busy() calls since the last idle
    bool ran_out_ = false;
};

}  // namespace host
