/*
 * Turns the program's arguments into the shared settings and an entry mode that tells the caller
 * what to start. The arguments must be in upper case first, because both passes compare capital
 * letters only. The early pass picks out a few switches; the main pass then walks all arguments in
 * order, so a later filespec or switch can replace the entry chosen by an earlier one. A filespec
 * is split into directory and name, looked up on disk, and stored as the work directory, pattern
 * and search text. The early pass has to run before the main one, which may clear the keep_screen
 * count it made.
 */
#include "viewer/startup/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pc/core/host.h"
#include "pc/services/dos.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/handoff.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/startup/usage.h"

namespace kavo {

// Reads an optional sign and the digits after it, stopping at the first other character: "12AB"
// gives 12, and text without digits gives 0.
int16_t parse_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int32_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Capping at 32768 on each step keeps the product far inside 32 bits however many digits
        // follow. The cap is one above INT16_MAX so that "-32768" still comes out exactly, while
        // "40000" is clamped to 32767 below.
        value = std::min<int32_t>(value * 10 + (text[i] - '0'), 32768);
    }
    if (negative) value = -value;
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

void upper_case_arguments(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i) {
        for (char* c = argv[i]; c && *c; ++c) {
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
    }
}

void early_pass(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Whole arguments are compared here, so "/VX" does not count, whereas the main pass looks
        // only at the character after the slash.
        if (arg == "/V") settings.ignore_vesa++;
        if (arg == "/O") settings.check_adapter = 0;
        if (arg == "/C" || arg == "/L") settings.keep_screen++;
    }
}

namespace {

[[noreturn]] void filespec_too_long() {
    console_line("Filespec too long");
    pc::terminate(255);
}

// Stores text that must fit; a filespec that does not fit is too long.
void store(std::span<char> buffer, std::string_view text) {
    if (!set_text(buffer, text)) filespec_too_long();
}

// Directory part (up to and including the last "\", else the last ":") and
// name part. A lone drive "A:" gets its "\" so that it names the root.
struct SplitSpec {
    std::string dir;
    std::string name;
};

// "C:\PICS\CAT.GIF" gives "C:\PICS\" and "CAT.GIF"; "CAT.GIF" gives an empty directory; "A:" gives
// "A:\" and an empty name.
SplitSpec split_spec(std::string_view spec) {
    std::size_t cut = spec.rfind('\\');
    bool colon_only = false;
    if (cut == std::string_view::npos) {
        cut = spec.rfind(':');
        colon_only = cut != std::string_view::npos;
    }
    SplitSpec parts;
    if (cut == std::string_view::npos) {
        parts.name = spec;
    } else {
        parts.dir = spec.substr(0, cut + 1);
        parts.name = spec.substr(cut + 1);
        if (colon_only) parts.dir += '\\';
    }
    return parts;
}

std::string current_drive_prefix() {
    return std::string(1, static_cast<char>('A' + pc::dos::current_drive())) + ":";
}

bool has_wildcard(std::string_view pattern) {
    // "?" chooses the menu like "*": such a name cannot be opened as one file.
    return pattern.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

// The result always carries a drive and is never empty. With C: current, "PICS\CAT.GIF" gives
// "C:PICS\", still relative to that drive's current directory, and "CAT.GIF" gives just "C:".
std::string work_dir_of(std::string_view spec) {
    const std::string dir = split_spec(spec).dir;
    return dir.find(':') != std::string::npos ? dir : current_drive_prefix() + dir;
}

namespace {

// The filespec argument: split, look up, and the entry mode.
int16_t take_file_spec(std::string_view arg) {
    const SplitSpec parts = split_spec(arg);
    // An empty name, as in "C:\PICS\", becomes "*.*", which also makes the later pattern.front()
    // valid.
    const std::string pattern = parts.name.empty() ? "*.*" : parts.name;
    std::string spec = parts.dir + pattern;
    if (spec.size() > MAX_FILE_SPEC) filespec_too_long();
    store(settings.dir_part, parts.dir);
    store(settings.file_pattern, pattern);
    store(settings.file_spec, spec);

    std::string work = work_dir_of(arg);
    store(settings.work_dir, work);

    std::string search = spec;
    if (pattern.find('.') == std::string::npos) search += ".GIF";
    store(settings.search_spec, search);

    int16_t entry = ENTRY_MENU;
    pc::dos::FindData found;
    const bool exists =
        pc::dos::find_first(search.c_str(), pc::dos::kHidden | pc::dos::kArchive, found) == 0;
    std::string name_part = pattern;
    // A pattern starting with '*' goes to the other branch even when files match, so that the
    // search text is rebuilt with the drive in front and without the added ".GIF".
    if (exists && pattern.front() != '*') {
        entry = has_wildcard(pattern) ? ENTRY_MENU : ENTRY_SINGLE_FILE;
    } else {
        // With C: current and no PICS.GIF found, "PICS" gives the work directory "C:PICS\" and the
        // search "C:PICS\*.*". A name with a dot, such as "CAT.PCX", is kept as the pattern.
        if (pattern == "*") {
            name_part = "*.*";
        } else if (pattern.find_first_of(".*") == std::string::npos) {
            // Not a file: taken as a subdirectory to list.
            work += pattern + "\\";
            name_part = "*.*";
        }
        store(settings.work_dir, work);
        store(settings.file_pattern, name_part);
        search = work + name_part;
        store(settings.search_spec, search);
    }
    // On both paths file_spec ends up as the text last searched for, so "CAT" is stored as
    // "CAT.GIF" when that file exists.
    store(settings.file_spec, search);
    return entry;
}

// /MN: k = N - 1 chooses the list and entry. N outside 1 to 50 names no
// entry of any list and is ignored.
void lock_mode(int16_t n) {
    if (n < 1 || n > 50) return;
    const int16_t k = static_cast<int16_t>(n - 1);
    settings.locked_resolution++;
    settings.color256 = 1;
    settings.hicolor_mode = 0;
    settings.locked_index_256 = k;
    // N = 5 gives hicolor_mode 1 and 256-colour index 4; N = 13 gives 16-colour index 2; N = 27
    // has k = 26, so hicolor_mode 2 and index 6.
    if (k < 10) {
        settings.hicolor_mode = 1;
    } else if (k < 20) {
        settings.color256 = 0;
        settings.locked_index_16 = static_cast<int16_t>(k - 10);
    } else {
        settings.hicolor_mode = static_cast<int16_t>(k / 10);
        settings.locked_index_256 = static_cast<int16_t>(k % 10);
    }
}

// Margins are picture origins on the screen; a negative one is taken as 0.
int16_t margin(std::string_view digits) { return std::max<int16_t>(parse_number(digits), 0); }

void finish_work_dir() {
    // A filespec has already set the directory; only an empty one is filled from the current
    // directory.
    if (!text_of(settings.work_dir).empty()) return;
    char dir[64] = {};
    const uint8_t drive = pc::dos::current_drive();
    // DOS counts drives from 1 in this call but from 0 when reporting the current one, and returns
    // the path without drive or leading backslash. In the root the path is empty and "C:\" needs
    // no second backslash.
    pc::dos::current_directory(static_cast<uint8_t>(drive + 1), dir);
    std::string work = current_drive_prefix() + "\\" + dir;
    if (work.back() != '\\') work += '\\';
    if (!set_text(settings.work_dir, work)) set_text(settings.work_dir, current_drive_prefix() + "\\");
}

}  // namespace

int16_t parse_command_line(int argc, char* argv[]) {
    // A program path too long for the buffer leaves program_dir empty.
    if (!set_text(settings.program_dir, argc > 0 && argv[0] ? split_spec(argv[0]).dir : "")) {
        settings.program_dir[0] = '\0';
    }
    // Empty is the mark finish_work_dir tests after the loop.
    settings.work_dir[0] = '\0';
    set_text(settings.file_spec, "*.*");
    set_text(settings.search_spec, "*.*");
    int16_t entry = ENTRY_MENU;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty()) continue;
        if (arg.front() != '/') {
            entry = take_file_spec(arg);
            continue;
        }
        const char c = arg.size() > 1 ? arg[1] : '\0';
        const std::string_view rest = arg.size() > 2 ? arg.substr(2) : std::string_view();
        switch (c) {
            case '?': show_usage(command_line_usage(), 1); break;
            case '@':
                if (rest.size() > MAX_FILE_SPEC) filespec_too_long();
                store(settings.file_spec, rest);
                entry = ENTRY_SLIDE_SHOW;
                break;
            case 'A': settings.auto_resolution++; break;
            case 'B': settings.beep_after_decode++; break;
            case 'C':
                settings.return_to_caller = 0;
                // Returning here skips the steps after the loop, so keep_screen from the early
                // pass survives.
                return load_handoff();
            case 'D': settings.save_to_current_dir++; break;
            case 'E': settings.force_16_color++; break;
            case 'F': settings.full_screen_handoff++; break;
            case 'H': settings.show_hidden++; break;
            case 'L': {
                const int16_t loaded = load_handoff();
                if (loaded < 0) {
                    settings.return_to_caller = 0;
                    return loaded;
                }
                entry = ENTRY_SINGLE_FILE;
                break;
            }
            case 'M': lock_mode(parse_number(rest)); break;
            case 'P': settings.no_background_swap++; break;
            case 'R': settings.return_to_caller++; break;
            case 'S': {
                settings.save_screen_pcx++;
                // The next argument is consumed as the name, so the loop does not take it for a
                // filespec or a switch.
                const std::string_view name = i + 1 < argc ? std::string_view(argv[++i]) : "";
                // The name buffer holds 19 characters; a longer name is cut.
                set_text(settings.save_screen_name,
                         name.substr(0, settings.save_screen_name.size() - 1));
                entry = load_handoff();
                settings.return_to_caller = 0;
                break;
            }
            case 'W': settings.wait_between_images++; break;
            case 'X':
                settings.left_margin_given++;
                settings.left_margin = margin(rest);
                break;
            case 'Y':
                settings.top_margin_given++;
                settings.top_margin = margin(rest);
                break;
            case 'Z': settings.no_file_name++; break;
            default: break;  // other characters are ignored
        }
    }
    finish_work_dir();
    // This must precede the keep_screen test, which needs the final entry: /R forces a single file
    // even after a menu or slide show was chosen.
    if (settings.return_to_caller) entry = ENTRY_SINGLE_FILE;
    if (entry != ENTRY_SINGLE_FILE) settings.keep_screen = 0;
    return entry;
}

}  // namespace kavo
