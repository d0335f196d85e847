/*
 * Turns the text of an input script into the list of steps that HeadlessHost later takes in order.
 * parse_key_script walks the text once: a plain character becomes a key step directly, while the
 * text between braces goes to parse_command, which tries key names first and then the commands.
 * Nothing is typed, waited for or written here, so a syntax error anywhere in the script is
 * reported before the program starts. The helpers share no changing state; they hand results back
 * through reference arguments and report success as a bool.
 */
#include "host/common/key_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <sstream>

namespace host {
namespace {

// Scan codes of the US keyboard for the printable ASCII characters 32-126.
constexpr std::array<uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ' '../
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                      // 0..9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                        // :..@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // N..Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                              // [..`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                    // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                    // n..z
    0x1A, 0x2B, 0x1B, 0x29,                                                                          // {..~
};

// Packs a key the way HeadlessHost::run takes it apart: ASCII in the low byte, scan code in the
// high byte. Enter, ASCII 0x0D with scan code 0x1C, becomes 0x1C0D.
constexpr uint16_t key(uint8_t ascii, uint8_t scan) { return static_cast<uint16_t>(ascii | (scan << 8)); }

// Relies on a new ScriptStep starting as Kind::Key, so only the code has to be set.
ScriptStep key_step(uint16_t k) {
    ScriptStep step;
    step.key = k;
    return step;
}

struct NamedKey {
    std::string_view name;
    uint16_t key;
};

// Entries with ASCII 0 are told apart by their scan code alone. Alt+Enter has to stand here,
// because the Alt branch of key_of takes only function keys and single letters.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", key('\r', 0x1C)}, {"Esc", key(27, 0x01)},     {"Space", key(' ', 0x39)},  {"Tab", key('\t', 0x0F)},
    {"Backspace", key(8, 0x0E)}, {"Up", key(0, 0x48)},      {"Down", key(0, 0x50)},     {"Left", key(0, 0x4B)},
    {"Right", key(0, 0x4D)},     {"PgUp", key(0, 0x49)},    {"PgDn", key(0, 0x51)},     {"Home", key(0, 0x47)},
    {"End", key(0, 0x4F)},       {"Ins", key(0, 0x52)},     {"Del", key(0, 0x53)},      {"Alt+Enter", key(0, 0x1C)},
};

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter where char is signed: tolower is undefined for negative values other
        // than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool starts_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

// Succeeds only when the number fills the whole text, so "12x", " 12" and "+12" fail, as does a
// value too large for int. A minus sign is accepted; callers that need a range check it
// themselves.
bool parse_int(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

// F1..F10 -> 1..10.
int function_number(std::string_view name) {
    int n = 0;
    // Returns 0 for anything that is not a function key, which lets callers test the result as a
    // condition. "F12" parses as 12 and is turned down by the range check below.
    if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f') || !parse_int(name.substr(1), n)) return 0;
    return n >= 1 && n <= 10 ? n : 0;
}

// Looks a name up in the table, then as a function key, then as an Alt combination, ignoring case
// throughout. `out` is written only on success.
bool key_of(std::string_view name, uint16_t& out) {
    for (const NamedKey& k : kNamedKeys) {
        if (equal_nocase(name, k.name)) {
            out = k.key;
            return true;
        }
    }
    if (int f = function_number(name)) {
        // F1 gives 0x3B and F10 gives 0x44; the scan codes run without a gap.
        out = key(0, static_cast<uint8_t>(0x3A + f));
        return true;
    }
    if (starts_nocase(name, "Alt+")) {
        std::string_view rest = name.substr(4);
        if (int f = function_number(rest)) {
            // Alt+F1 gives 0x68 and Alt+F10 gives 0x71.
            out = key(0, static_cast<uint8_t>(0x67 + f));
            return true;
        }
        if (rest.size() == 1 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
            char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
            // An Alt letter keeps the scan code of its key but has ASCII 0. For Alt+C the index is
            // 67 - 32 = 35, which holds 0x2E.
            out = key(0, kPrintableScan[static_cast<size_t>(upper - ' ')]);
            return true;
        }
    }
    return false;
}

// Splits at blanks only, and runs of blanks give no empty words. The views point into `text`, so
// they must not outlive it.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Fills `step` from the text between the braces. On false the step may be half filled, for
// instance with its kind set but a coordinate unread, so the caller must drop it.
bool parse_command(std::string_view body, ScriptStep& step) {
    std::vector<std::string_view> w = words(body);
    if (w.empty()) return false;
    if (w.size() == 1 && key_of(w[0], step.key)) {
        step.kind = ScriptStep::Kind::Key;
        return true;
    }
    if (w.size() == 1 && equal_nocase(w[0], "Ctrl+Break")) {
        step.kind = ScriptStep::Kind::Break;
        return true;
    }
    if (w.size() == 1 && equal_nocase(w[0], "ahead")) {
        step.kind = ScriptStep::Kind::Ahead;
        return true;
    }
    if (equal_nocase(w[0], "snap")) {
        // Finds the command word, the blank after it, then the start of the file name. The name is
        // cut from the body, not taken from the words, so that blanks inside it survive: "snap my
        // screen.png" gives "my screen.png". With no name the searches end in npos, and the
        // command is refused.
        size_t at = body.find_first_not_of(' ', body.find_first_of(' ', body.find_first_not_of(' ')));
        if (at == std::string_view::npos) return false;
        step.kind = ScriptStep::Kind::Snap;
        step.file = std::string(body.substr(at));
        step.file.erase(step.file.find_last_not_of(' ') + 1);
        return true;
    }
    if (equal_nocase(w[0], "wait") && w.size() == 2) {
        int ms = 0;
        // Negative times are refused before the cast, which would turn them into huge waits.
        if (!parse_int(w[1], ms) || ms < 0) return false;
        step.kind = ScriptStep::Kind::Wait;
        step.ms = static_cast<uint32_t>(ms);
        return true;
    }
    if (equal_nocase(w[0], "move") && w.size() == 3) {
        step.kind = ScriptStep::Kind::Move;
        return parse_int(w[1], step.x) && parse_int(w[2], step.y);
    }
    if (equal_nocase(w[0], "click") && w.size() == 4) {
        step.kind = ScriptStep::Kind::Click;
        if (equal_nocase(w[3], "left")) step.buttons = 1;
        else if (equal_nocase(w[3], "right")) step.buttons = 2;
        else if (equal_nocase(w[3], "both")) step.buttons = 3;
        else return false;
        return parse_int(w[1], step.x) && parse_int(w[2], step.y);
    }
    return false;
}

}  // namespace

// The names listed here must be kept in step with key_of and parse_command by hand. The extern
// declaration in the header is what makes this constant visible to other sources.
const char* const kKeyScriptHelp =
    "Input script (--keys SCRIPT, --keys-file FILE; headless runs):\n"
    "  printable characters are typed as themselves; line breaks and tabs are skipped\n"
    "  {Enter} {Esc} {Space} {Tab} {Backspace} {Up} {Down} {Left} {Right}\n"
    "  {PgUp} {PgDn} {Home} {End} {Ins} {Del} {F1}..{F10} {Alt+A}..{Alt+Z}\n"
    "  {Alt+F1}..{Alt+F10} {Alt+Enter} {Ctrl+Break}   named keys\n"
    "  {{                  types a '{'\n"
    "  {snap FILE}         writes the screen as it is now (.png picture or .txt text)\n"
    "  {wait MS}           lets MS milliseconds of virtual time pass\n"
    "  {move X Y}          moves the mouse (driver coordinates)\n"
    "  {click X Y left|right|both}  moves there, presses, releases at the next wait\n"
    "  {ahead}             types the next key at once, so a poll during drawing sees it\n"
    "  Each step is taken when the program waits (for a key, or for time to pass),\n"
    "  so keys and snapshots act on finished screens. When the script has run out\n"
    "  and the program waits for a key, the run ends with \"input script ended\"\n"
    "  on standard error and exit code 125.\n";

// On false, `steps` still holds whatever was parsed before the bad part, so it is usable only
// after true.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r' || c == '\t') continue;
        // Must be tested before the single brace, or "{{" would be read as the start of a command.
        // A '}' outside a command needs no doubling and is typed as itself.
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            steps.push_back(key_step(key('{', 0x1A)));
            ++i;
            continue;
        }
        if (c == '{') {
            size_t end = text.find('}', i);
            if (end == std::string_view::npos) {
                error = "input script: '{' without '}' at position " + std::to_string(i + 1);
                return false;
            }
            ScriptStep step;
            std::string_view body = text.substr(i + 1, end - i - 1);
            if (!parse_command(body, step)) {
                error = "input script: unknown {" + std::string(body) + "}";
                return false;
            }
            steps.push_back(step);
            // Leaves i on the closing brace; the loop's own increment steps past it.
            i = end;
            continue;
        }
        auto u = static_cast<unsigned char>(c);
        // The limits keep the table index below within 0 to 94. For 'a' it is 97 - 32 = 65, scan
        // code 0x1E, so the step's key is 0x1E61.
        if (u < 32 || u > 126) {
            error = "input script: character " + std::to_string(u) + " is not a key; write named keys in braces";
            return false;
        }
        steps.push_back(key_step(key(u, kPrintableScan[u - 32])));
    }
    // HeadlessHost takes {ahead} together with the step after it, so one must follow. An empty
    // script passes: run_program parses the script text even when no script was given.
    if (!steps.empty() && steps.back().kind == ScriptStep::Kind::Ahead) {
        error = "input script: {ahead} at the end has no key to type";
        return false;
    }
    return true;
}

// run_program asks this before it boots the machine, so that a script with mouse steps finds a
// mouse present.
bool script_uses_mouse(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& s : steps) {
        if (s.kind == ScriptStep::Kind::Move || s.kind == ScriptStep::Kind::Click) return true;
    }
    return false;
}

}  // namespace host
