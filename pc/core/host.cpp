#include "pc/core/host.h"

namespace pc {
namespace {

// Default host for tests: nothing to show, and idling moves a virtual clock
// forward by one BIOS tick so that delays end without real waiting.
class QuietHost final : public Host {
public:
    void idle(Idle) override { now_ += 55; }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
};

QuietHost g_quiet;
Host* g_host = &g_quiet;

}  // namespace

void set_host(Host* h) { g_host = h ? h : &g_quiet; }
Host& host() { return *g_host; }

void terminate(int code) { throw ProgramExit{code}; }

}  // namespace pc
