// The hand-off record "picdata" through which one run leaves the screen state
// to a later run (switches /R, /C, /L, /S).
#pragma once
#include <cstdint>

namespace kavo {

// 3 on success, a negative status when the record cannot be read.
int16_t load_handoff();
// At the end of a run with return_to_caller.
void write_handoff(int16_t result);

}  // namespace kavo
