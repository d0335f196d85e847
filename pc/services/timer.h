// System timer of the virtual PC: the BIOS tick count at 0040:006C (about
// 18.2065 ticks a second, counting from midnight and wrapping after a day as
// the BIOS does) and the time of day, both from the host's clock
// (host().now_ms(): real in a window, virtual when headless).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// The current tick count; also stores it at 0040:006C.
uint32_t ticks();
uint32_t seconds_of_day();
// Idles (Idle::Time) until `count` ticks have passed.
void wait_ticks(uint32_t count);
// Idles until `count` ticks have passed or a key is available; true when a
// key ended the wait.
bool wait_ticks_or_key(uint32_t count);

// ---- Host side ----
// Makes the tick count `ticks_now` from now on (the time of day when a
// window starts; 0 for headless runs, so that they repeat exactly).
void set_clock_origin(uint32_t ticks_now);
uint32_t ticks_of_local_time();  // the host's local time of day in ticks

}  // namespace pc
