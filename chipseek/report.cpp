/*
 * Sends text to the report file, the console or both through DOS services, and drops file text
 * silently while no file is open, so a failed create leaves the console output working.
 */
#include "chipseek/report.h"

#include <cstdarg>
#include <cstdio>
#include <span>

#include "pc/services/console.h"
#include "pc/services/dos.h"

namespace chipseek {

bool Report::create() {
    open_ = pc::dos::create("chipseek.txt", 0, handle_) == pc::dos::kOk;
    return open_;
}

void Report::close() {
    if (open_) pc::dos::close(handle_);
    open_ = false;
}

void Report::file(std::string_view text) {
    if (!open_) return;
    uint16_t written = 0;
    pc::dos::write(handle_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), written);
}

void Report::console(std::string_view text) { pc::console_write(text); }

void Report::both(std::string_view text) {
    console(text);
    file(text);
}

std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // vsnprintf returns the full length even when it had to cut, so the length is capped at the
    // 255 characters stored.
    if (n < 0) return {};
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace chipseek
