// The hand-off record is not part of this build yet: the switches that need
// it say so on the console and end the program.
#include "viewer/startup/handoff.h"

#include "pc/core/host.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

namespace {

[[noreturn]] void not_available() {
    console_line("The hand-off record (picdata) is not available in this build");
    pc::terminate(255);
}

}  // namespace

int16_t load_handoff() { not_available(); }

void write_handoff(int16_t) { not_available(); }

}  // namespace kavo
