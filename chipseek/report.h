// The report file "chipseek.txt" and the console: what chipseek writes. The
// file is written without line-end translation (a line feed is one byte).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace chipseek {

class Report {
public:
    // Creates the file in the current directory; false when it cannot.
    bool create();
    void close();
    // To the file only, as given.
    void file(std::string_view text);
    // To the console only.
    static void console(std::string_view text);
    // To both.
    void both(std::string_view text);

private:
    uint16_t handle_ = 0;
    bool open_ = false;
};

// printf into a string (the report's numeric formats).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace chipseek
