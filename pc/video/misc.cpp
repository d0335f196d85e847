// Miscellaneous output (written at 0x3C2, read at 0x3CC; its page bit is a
// bank bit on some chips), feature control,
// and input status 1 (0x3DA / 0x3BA) whose bit 3 is the vertical retrace.
//
// The retrace follows a 70 Hz frame derived from the host clock. A program
// that polls the bit while the clock stands still (a virtual clock only
// moves when the program idles) must not wait forever, so after a run of
// polls without clock movement the bit toggles on its own.
#include <cstdint>

#include "pc/core/host.h"
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"

namespace pc {
namespace {

constexpr uint64_t kFrameRateHz = 70;
constexpr uint64_t kRetracePerMille = 80;  // share of a frame spent in retrace, in 1/1000
constexpr uint32_t kStalledPolls = 64;     // polls with a frozen clock before the bit toggles
constexpr uint8_t kStatusRetrace = 0x08;
constexpr uint8_t kStatusDisplayOff = 0x01;

struct RetraceClock {
    uint64_t last_ms = ~uint64_t{0};
    uint32_t stalled = 0;
    bool forced = false;
};
RetraceClock g_retrace;

}  // namespace

bool vertical_retrace() {
    uint64_t now = host().now_ms();
    if (now != g_retrace.last_ms) {
        g_retrace.last_ms = now;
        g_retrace.stalled = 0;
        uint64_t phase = (now * kFrameRateHz) % 1000;  // position within the frame, 1/1000
        g_retrace.forced = phase < kRetracePerMille;
        return g_retrace.forced;
    }
    if (++g_retrace.stalled >= kStalledPolls) {
        g_retrace.stalled = 0;
        g_retrace.forced = !g_retrace.forced;
    }
    return g_retrace.forced;
}

void misc_output_write(uint8_t v) {
    adapter.misc_output = v;
    misc_output_written();
}

uint8_t input_status_1() {
    adapter.attr_data_next = false;
    bool retrace = vertical_retrace();
    return retrace ? static_cast<uint8_t>(kStatusRetrace | kStatusDisplayOff) : 0x00;
}

}  // namespace pc
