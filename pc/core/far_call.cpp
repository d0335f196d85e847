/*
 * Keeps a list of host functions keyed by linear address; an interrupt looks up its vector in
 * memory and then takes the same path as a far call.
 */
#include "pc/core/far_call.h"

#include <algorithm>
#include <vector>

namespace pc {
namespace {

struct Entry {
    uint32_t address;
    FarRoutine routine;
};

std::vector<Entry>& routines() {
    static std::vector<Entry> list;
    return list;
}

}  // namespace

void register_far_routine(FarPtr at, FarRoutine routine) {
    auto& list = routines();
    // Different far pointers to one place match: C000:0010 and C001:0000 both give 0xC0010.
    const uint32_t address = at.addr();
    auto it = std::find_if(list.begin(), list.end(), [address](const Entry& e) { return e.address == address; });
    if (it != list.end()) it->routine = routine;
    else list.push_back({address, routine});
}

void reset_far_routines() { routines().clear(); }

bool far_call(FarPtr at, Regs& r) {
    const uint32_t address = at.addr();
    for (const Entry& e : routines()) {
        if (e.address != address) continue;
        e.routine(r);
        // Leaving at once keeps the loop off a list that the routine may have changed.
        return true;
    }
    return false;
}

bool software_interrupt(uint8_t n, Regs& r) {
    const FarPtr handler = vector(n);
    return !handler.null() && far_call(handler, r);
}

}  // namespace pc
