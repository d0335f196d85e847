/*
 * Turns SIGINT into a flag that the host polls, and puts the previous handler back on removal.
 */
#include "host/common/signals.h"

#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t g_break_requested = 0;
struct sigaction g_previous {};
bool g_installed = false;

void on_interrupt(int) { g_break_requested = 1; }

}  // namespace

void install_break_signal() {
    if (g_installed) return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // sa_flags is zero, so without SA_RESTART a blocking call can end early with EINTR and let the
    // host see the flag.
    sigaction(SIGINT, &action, &g_previous);
    g_installed = true;
}

void remove_break_signal() {
    if (!g_installed) return;
    sigaction(SIGINT, &g_previous, nullptr);
    g_installed = false;
    g_break_requested = 0;
}

bool take_break_request() {
    if (!g_break_requested) return false;
    g_break_requested = 0;
    return true;
}

}  // namespace host
