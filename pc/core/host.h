// The link between the virtual PC and whatever presents it (a window, or
// the headless runner). The PC calls the host; the host never calls the
// viewer.
#pragma once
#include <cstdint>

namespace pc {

// Why the program has nothing to do right now.
enum class Idle {
    Key,   // it waits for a key or a click and nothing else can happen
    Time,  // it waits for the clock (a delay), or for a key or the clock
};

class Host {
public:
    virtual ~Host() = default;
    // The program is idle. A window host sleeps a little and handles its
    // events; the headless host takes the next step of its input script,
    // or lets virtual time pass. May end the program (ProgramExit).
    virtual void idle(Idle why) = 0;
    // Called often while the program is busy (every keyboard poll): a window
    // host handles events and presents a frame when one is due. Must be cheap.
    virtual void busy() {}
    // Milliseconds since the machine started, by the host's clock (real in a
    // window, virtual when headless).
    virtual uint64_t now_ms() = 0;
    // A bell character was written to the console.
    virtual void bell() {}
};

// Installs the host (nullptr: a built-in quiet host with a virtual clock that
// advances on every idle call, suitable for unit tests).
void set_host(Host* host);
Host& host();

// Ends the program: unwinds to whoever started it (the host's main or a
// test) with the exit code, as a DOS program's termination would.
struct ProgramExit {
    int code;
};
[[noreturn]] void terminate(int code);

}  // namespace pc
