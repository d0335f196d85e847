/*
 * Keeps the current break and critical-error handlers in two globals and supplies a default while
 * one is null: a break ends the program, a device error is answered with fail.
 */
#include "pc/services/break.h"

#include "pc/core/host.h"

namespace pc {
namespace {

BreakHandler g_break = nullptr;
CriticalHandler g_critical = nullptr;

}  // namespace

BreakHandler set_break_handler(BreakHandler handler) {
    BreakHandler old = g_break;
    g_break = handler;
    return old;
}

BreakHandler break_handler() { return g_break; }

CriticalHandler set_critical_handler(CriticalHandler handler) {
    CriticalHandler old = g_critical;
    g_critical = handler;
    return old;
}

CriticalHandler critical_handler() { return g_critical; }

void raise_break() {
    // terminate throws, so the call below never sees a null handler.
    if (!g_break) terminate(kBreakExit);
    g_break();
}

int raise_critical_error(int error) {
    int answer = g_critical ? g_critical(error) : kCriticalFail;
    switch (answer) {
    case kCriticalIgnore:
    case kCriticalRetry:
        return answer;
    case kCriticalAbort:
        terminate(kCriticalAbortExit);
    // An answer outside the four known codes also counts as fail.
    default:
        return kCriticalFail;
    }
}

void reset_handlers() {
    g_break = nullptr;
    g_critical = nullptr;
}

}  // namespace pc
