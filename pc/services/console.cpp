#include "pc/services/console.h"

#include <cstdio>

#include "pc/core/host.h"

namespace pc {
namespace {

int g_bells = 0;
bool g_pending_cr = false;  // a carriage return not yet written

}  // namespace

// DOS lines end in CR LF; on the host a CR directly before LF is dropped so
// that the output reads as ordinary text lines.
void console_out(char c) {
    if (c == '\a') {
        ++g_bells;
        host().bell();
        return;
    }
    if (g_pending_cr && c != '\n') std::fputc('\r', stdout);
    g_pending_cr = c == '\r';
    if (!g_pending_cr) std::fputc(c, stdout);
}

void console_write(std::string_view text) {
    for (char c : text) console_out(c);
}

int bell_count() { return g_bells; }

void console_flush() {
    if (g_pending_cr) std::fputc('\r', stdout);
    g_pending_cr = false;
    std::fflush(stdout);
}

void reset_console() {
    g_bells = 0;
    g_pending_cr = false;
}

}  // namespace pc
