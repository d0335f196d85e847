// Break (Ctrl-Break / Ctrl-C) and critical-error handlers of the virtual PC,
// kept like interrupt vectors 23h and 24h: the program sets its own and puts
// the previous ones back.
#pragma once

namespace pc {

using BreakHandler = void (*)();
// Called with the DOS error code (21 = drive not ready); answers as an
// interrupt 24h handler does.
using CriticalHandler = int (*)(int error);

constexpr int kCriticalIgnore = 0;
constexpr int kCriticalRetry = 1;
constexpr int kCriticalAbort = 2;  // ends the program (exit code kCriticalAbortExit)
constexpr int kCriticalFail = 3;

constexpr int kBreakExit = 130;          // exit code of a break without a handler
constexpr int kCriticalAbortExit = 2;    // exit code after "abort"

// Set returns the handler that was installed before.
BreakHandler set_break_handler(BreakHandler handler);
BreakHandler break_handler();
CriticalHandler set_critical_handler(CriticalHandler handler);
CriticalHandler critical_handler();

// Ctrl-Break, Ctrl-C or the window closing: calls the break handler; without
// one the program ends with kBreakExit. Hosts call it from inside idle() or
// busy(), that is on the program's own stack.
void raise_break();

// A device error: asks the critical-error handler (without one the answer is
// "fail"). Returns kCriticalIgnore, kCriticalRetry or kCriticalFail; "abort"
// ends the program here.
int raise_critical_error(int error);

// ---- Host side ----
void reset_handlers();

}  // namespace pc
