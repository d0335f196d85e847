/*
 * Reads the host's own options from the front of the command line and turns the remainder into the
 * program's arguments. parse_options takes each "--" argument, sets flags through is_flag, finds
 * the value of the others and passes name and value to apply, which checks and stores them in
 * HostOptions. The first bad option stops the parse with a message, leaving the options before it
 * already stored. What is left goes through dos_arguments, which may divide it differently than
 * the host's shell did.
 */
#include "host/common/options.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>

namespace host {
namespace {

constexpr size_t kCommandTailMax = 126;

// Parsing as unsigned makes from_chars refuse a minus sign, and the check that all text was used
// refuses forms such as "64K" or "0x40".
bool parse_uint(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

bool drive_letter(std::string_view text, char& letter) {
    if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return true;
}

// Binary mode keeps the bytes as they are in the file; parse_key_script skips carriage returns and
// line feeds itself.
bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Applies one option with its value (empty for flags). False with a message.
bool apply(std::string_view name, const std::string& value, HostOptions& o, std::string& error) {
    // Always returns false, so a branch can set the message and fail in one statement.
    auto bad = [&](const char* what) {
        error = "--" + std::string(name) + ": " + what;
        return false;
    };
    if (name == "keys") {
        o.script = value;
        o.has_script = true;
    } else if (name == "keys-file") {
        if (!read_file(value, o.script)) return bad("cannot read the file");
        o.has_script = true;
    } else if (name == "snapshot") {
        o.snapshot = value;
    } else if (name == "board") {
        o.machine.board = value;
    } else if (name == "drive") {
        char letter = 0;
        size_t eq = value.find('=');
        // The letter must be exactly what precedes the first '=', and the directory must not be
        // empty: "C=" and "=games" both fail. Later '=' characters belong to the directory.
        if (eq == std::string::npos || !drive_letter(std::string_view(value).substr(0, eq), letter) || eq + 1 == value.size())
            return bad("expected X=DIR");
        // Each --drive adds an entry, while a repeated --board or --memory replaces the earlier
        // value.
        o.machine.drives.push_back({letter, value.substr(eq + 1)});
    } else if (name == "not-ready") {
        char letter = 0;
        if (!drive_letter(value, letter)) return bad("expected a drive letter");
        o.not_ready.push_back(letter);
    } else if (name == "memory") {
        uint32_t kb = 0;
        if (!parse_uint(value, kb) || kb < 64 || kb > 640) return bad("expected a size in KB from 64 to 640");
        o.machine.memory_kb = kb;
    } else if (name == "scale") {
        uint32_t scale = 0;
        // 0 is refused here; in WindowOptions it stands for the largest scale that fits, which is
        // what leaving the option out gives.
        if (!parse_uint(value, scale) || scale < 1 || scale > 8) return bad("expected 1 to 8");
        o.window.scale = static_cast<int>(scale);
    } else {
        // Reached only by the "--name=value" form, as parse_options turns down unknown names
        // without '=' itself. A flag given a value, such as "--mouse=1", ends up here too.
        return bad("unknown option");
    }
    return true;
}

// Matches the name against pointers into `o` and sets the field found. Flags can only be switched
// on, so repeating one changes nothing.
bool is_flag(std::string_view name, HostOptions& o) {
    struct Flag {
        std::string_view name;
        bool* field;
    } flags[] = {
        {"help", &o.help},           {"version", &o.version},         {"headless", &o.headless},
        {"mouse", &o.machine.mouse}, {"aspect", &o.window.aspect},    {"fullscreen", &o.window.fullscreen},
    };
    for (const Flag& f : flags) {
        if (f.name == name) {
            *f.field = true;
            return true;
        }
    }
    return false;
}

// Must list the same names as apply. One missing here would work as "--name=value" but be refused
// as "--name value".
bool takes_value(std::string_view name) {
    constexpr std::string_view kValued[] = {"keys", "keys-file", "snapshot", "board", "drive", "not-ready", "memory", "scale"};
    for (std::string_view v : kValued) {
        if (v == name) return true;
    }
    return false;
}

}  // namespace

const char* const kHostOptionsHelp =
    "Host options (before the program's own arguments):\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "  --headless           no window: virtual time, input from --keys\n"
    "  --keys SCRIPT        input script (implies --headless; syntax below)\n"
    "  --keys-file FILE     input script from a file (implies --headless)\n"
    "  --snapshot FILE      write the screen at exit (.png picture or .txt text)\n"
    "  --board NAME         the display board (see below)\n"
    "  --drive X=DIR        drive X: shows the host directory DIR (C: is the\n"
    "                       current directory, Z: the program's data directory)\n"
    "  --not-ready X        drive X: answers \"not ready\" (a floppy with its door open)\n"
    "  --memory KB          conventional memory, 64 to 640 (default 640)\n"
    "  --mouse              a mouse is present in a headless run (always in a\n"
    "                       window; also when the script moves or clicks)\n"
    "  --scale N            window: N times the screen's size (1-8)\n"
    "  --aspect             window: 4:3 picture as a monitor shows it\n"
    "  --fullscreen         window: start in full screen (F11 switches)\n"
    "  --                   ends the host options\n";

bool parse_options(int argc, const char* const* argv, HostOptions& o, std::string& error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // The first argument that is not a host option stays unconsumed and becomes the program's
        // first; the lone "--" above is skipped instead.
        if (arg.size() < 3 || arg.substr(0, 2) != "--") break;
        std::string_view name = arg.substr(2);
        size_t eq = name.find('=');
        if (eq == std::string_view::npos && is_flag(name, o)) continue;
        std::string value;
        if (eq != std::string_view::npos) {
            // The value is copied before `name` is shortened, since both come from the same view.
            // Only the first '=' divides them: "--drive=D=games" gives the name "drive" and the
            // value "D=games".
            value = std::string(name.substr(eq + 1));
            name = name.substr(0, eq);
        } else if (!takes_value(name)) {
            error = "--" + std::string(name) + ": unknown option";
            return false;
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, even if it begins with "--".
            value = argv[++i];
        } else {
            error = "--" + std::string(name) + ": needs a value";
            return false;
        }
        if (!apply(name, value, o, error)) return false;
    }
    std::vector<std::string> rest;
    for (; i < argc; ++i) rest.emplace_back(argv[i]);
    o.program_args = dos_arguments(rest);
    // Done after the loop, so the order of --keys and --headless does not matter. It tests
    // has_script, not the text, so an empty script also makes the run headless.
    if (o.has_script) o.headless = true;
    return true;
}

std::vector<std::string> dos_arguments(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) tail += (tail.empty() ? "" : " ") + a;
    // The cut comes before the split, so an argument that crosses the limit is shortened and those
    // after it are lost.
    if (tail.size() > kCommandTailMax) tail.resize(kCommandTailMax);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        size_t start = i;
        while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t') ++i;
        // Skips the empty piece that trailing blanks would leave. Quoting from the host's shell
        // does not survive: "a b" and "c" join to "a b c" and come out as three arguments, and an
        // empty argument disappears.
        if (i > start) out.push_back(tail.substr(start, i - start));
    }
    return out;
}

}  // namespace host
