// The headless runner's input script: keys, snapshots, waits and mouse
// actions written as text, e.g. "cats{Enter}{wait 2000}{snap a.png}{Esc}".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptStep {
    enum class Kind { Key, Break, Snap, Wait, Move, Click, Ahead };
    Kind kind = Kind::Key;
    uint16_t key = 0;      // Key: ASCII | scan << 8
    std::string file;      // Snap
    uint32_t ms = 0;       // Wait
    int x = 0, y = 0;      // Move, Click
    int buttons = 0;       // Click: bit 0 left, bit 1 right
};

// Parses a script. False with a message naming the bad part.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);
bool script_uses_mouse(const std::vector<ScriptStep>& steps);

// The syntax, for --help and the README.
extern const char* const kKeyScriptHelp;

}  // namespace host
