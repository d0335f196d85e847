/*
 * Derives the BIOS tick count from the host's millisecond clock. Nothing counts in the background:
 * the count and midnight flag in memory change only when ticks() or set_clock_origin runs. Waits
 * measure elapsed_ticks(), which has no midnight wrap.
 */
#include "pc/services/timer.h"

#include <chrono>
#include <ctime>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/services/keyboard.h"

namespace pc {
namespace {

constexpr uint32_t kTickCountAddress = 0x46C;  // 0040:006C
constexpr uint32_t kMidnightFlagAddress = 0x470;
// The timer chip runs at 1193182 Hz and the BIOS counts every 65536th pulse.
constexpr uint64_t kPitHz = 1193182;
// Gives about 18.2 ticks a second.
constexpr uint64_t kPitDivisor = 65536;

uint32_t g_origin = 0;
uint64_t g_last_day = 0;

// Ticks since the machine started, never wrapping.
uint64_t elapsed_ticks() { return host().now_ms() * kPitHz / (kPitDivisor * 1000); }

}  // namespace

uint32_t ticks() {
    uint64_t total = g_origin + elapsed_ticks();
    uint64_t day = total / kTicksPerDay;
    auto count = static_cast<uint32_t>(total % kTicksPerDay);
    write32(kTickCountAddress, count);
    // Sets the flag once for a change of day, even when several days went by between calls.
    if (day != g_last_day) {
        write8(kMidnightFlagAddress, 1);
        g_last_day = day;
    }
    return count;
}

// The product is 64 bits wide. 1092 ticks give 59 seconds, 1093 give 60.
uint32_t seconds_of_day() { return static_cast<uint32_t>(ticks() * kPitDivisor / kPitHz); }

void wait_ticks(uint32_t count) {
    uint64_t end = elapsed_ticks() + count;
    while (elapsed_ticks() < end) host().idle(Idle::Time);
    ticks();
}

bool wait_ticks_or_key(uint32_t count) {
    uint64_t end = elapsed_ticks() + count;
    while (elapsed_ticks() < end) {
        if (key_available()) return true;
        host().idle(Idle::Time);
    }
    ticks();
    // Catches a key that came during the last idle; with a count of 0 this is a plain poll.
    return key_available();
}

void set_clock_origin(uint32_t ticks_now) {
    uint64_t elapsed = elapsed_ticks() % kTicksPerDay;
    // Adding a day first keeps the unsigned subtraction from wrapping. For tick 10 with 30
    // elapsed, the origin is 20 before midnight, and 30 later the count is 10.
    g_origin = static_cast<uint32_t>((ticks_now % kTicksPerDay + kTicksPerDay - elapsed) % kTicksPerDay);
    // In that example the total is already in day 1; without this, the ticks() below would report
    // a midnight.
    g_last_day = (g_origin + elapsed_ticks()) / kTicksPerDay;
    write8(kMidnightFlagAddress, 0);
    ticks();
}

uint32_t ticks_of_local_time() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    uint64_t ms = (static_cast<uint64_t>(local.tm_hour) * 3600 + static_cast<uint64_t>(local.tm_min) * 60 +
                   static_cast<uint64_t>(local.tm_sec)) * 1000 +
                  static_cast<uint64_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return static_cast<uint32_t>(ms * kPitHz / (kPitDivisor * 1000) % kTicksPerDay);
}

}  // namespace pc
