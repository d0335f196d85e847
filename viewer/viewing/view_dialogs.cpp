// The viewing loop's screens over the picture: the command screen, the file
// name, the delete question and the overlay prompts. Each saves the screen
// area it draws on and puts it back, so the picture keeps no marks.
#include <algorithm>
#include <string>

#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/command_line.h"
#include "viewer/viewing/view_loop.h"
#include "viewer/writers/writer.h"

namespace kavo {

const std::array<std::string_view, kCommandLines> command_lines = {
    "COMMANDS:",
    "1/2 = Normal/twice size (VGA=x only)",
    "? or / = this help screen",
    "a = Animate (rotate palette)",
    "b = Make B&W palette if 256 colors",
    "c = Make a Dr. Halo CUT file",
    "d = Make a Deluxe Paint II LBM file",
    "e = Expand RLE Targa file",
    "f = Overlay new file at x,y location",
    "g = Make a GIF file",
    "i = Make an interlaced GIF file",
    "m = Make a mirror image GIF file",
    "p = Make a Pictor/PC Paint file",
    "r = Make a ColoRIX/EGA Paint file",
    "s = Make a TIFF bitmap file (Humor me)",
    "t = Make a Targa 16 or 24 file",
    "u = Make an upside down GIF file",
    "v = Invert video if EGA",
    "w = Make a Windows 3.0 BMP file",
    "z = Make a ZSoft file",
    "< = Make a CCW rotated GIF file",
    "> = Make a CW rotated GIF file",
    "F1-F10 = Dec/Inc Red,Grn,Blu,Cont,Brt",
    "Alt f = Show filename",
    "Alt x = Delete the current file",
    "Alt F10 = Restore original palette",
};

namespace {

constexpr std::size_t kTargaLine = 7;
// The commands that work in modes of more than one byte a pixel.
constexpr std::array<std::size_t, 8> kHiColorLines = {0, 2, 7, 14, 15, 19, 23, 24};

constexpr int16_t kNameColumns = 40;     // Alt+F
constexpr int16_t kDeleteColumns = 35;   // Alt+X
constexpr int16_t kOverlayColumns = 32;  // 'F'
constexpr int16_t kOverlayNameLength = 12;
constexpr int16_t kOffsetLength = 4;

uint8_t fill_color() { return pointer.fill_color; }

int16_t longest_command_line() {
    std::size_t longest = 0;
    for (std::string_view line : command_lines) longest = std::max(longest, line.size());
    return static_cast<int16_t>(longest);
}

// Saves `rows` text rows of `columns` columns from the prompt base row down.
int16_t save_rows(int16_t rows, int16_t columns) {
    const int16_t base = screen_context.prompt_base_row;
    return save_screen_area(base, 0, static_cast<int16_t>(base + rows), columns);
}

bool has_dot(std::string_view text) { return text.find('.') != std::string_view::npos; }

void to_upper(std::span<char> text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// Asks for one offset (at most 4 characters). False when Escape was pressed.
bool ask_offset(std::string_view prompt, int16_t row_offset, int16_t& value) {
    std::array<char, kOffsetLength + 1> typed{};
    if (prompt_line(prompt, row_offset, typed, kOffsetLength) < 0) return false;
    value = parse_number(text_of(std::span<const char>(typed)));
    return true;
}

struct OverlayRequest {
    std::array<char, 100> name{};  // work_dir (at most 79) + 12 typed + ".GIF"
    int16_t x = 0;
    int16_t y = 0;
};

// The three prompts of the overlay. False when one of them was escaped.
bool ask_overlay(OverlayRequest& request) {
    const std::string_view dir = text_of(std::span<const char>(settings.work_dir));
    std::copy(dir.begin(), dir.end(), request.name.begin());
    const std::span<char> typed = std::span<char>(request.name).subspan(dir.size(), kOverlayNameLength + 1);
    if (prompt_line("Filename: ", 0, typed, kOverlayNameLength) < 0) return false;
    if (!ask_offset("X Offset: ", 1, request.x) || !ask_offset("Y Offset: ", 2, request.y)) return false;
    const std::string_view typed_name = text_of(std::span<const char>(typed));
    if (!has_dot(typed_name)) {
        std::string with_extension(typed_name);
        with_extension += ".gif";
        set_text(std::span<char>(request.name).subspan(dir.size()), with_extension);
    }
    to_upper(request.name);
    return true;
}

// What the overlay changes for the second picture, and puts back afterwards.
struct OverlaySettings {
    int16_t left_margin_given, top_margin_given, locked_resolution, screen_restored;
    ModeEntry* current_entry;
    uint16_t line_limit;
};

OverlaySettings keep_overlay_settings() {
    return {settings.left_margin_given, settings.top_margin_given, settings.locked_resolution,
            settings.screen_restored, mode_selection.current_entry, screen_mode.line_limit};
}

void put_back(const OverlaySettings& kept) {
    settings.left_margin_given = kept.left_margin_given;
    settings.top_margin_given = kept.top_margin_given;
    settings.locked_resolution = kept.locked_resolution;
    settings.screen_restored = kept.screen_restored;
    mode_selection.current_entry = kept.current_entry;
    screen_mode.line_limit = kept.line_limit;
}

// After an overlay the composed screen is the picture: the writers take
// everything from the picture's origin to the screen's edges. Margins that
// were given stay; computed ones belonged to the first picture alone.
void screen_becomes_picture(int16_t kept_left, int16_t kept_top) {
    settings.left_margin = settings.left_margin_given ? kept_left : 0;
    settings.top_margin = settings.top_margin_given ? kept_top : 0;
    const int width = std::max(0, screen_mode.screen_width - std::max<int>(settings.left_margin, 0));
    const int height = std::max(0, screen_mode.screen_height - std::max<int>(settings.top_margin, 0));
    screen_mode.visible_width = static_cast<uint16_t>(width);
    screen_mode.visible_height = static_cast<uint16_t>(height);
    image_header.width = screen_mode.visible_width;
    image_header.height = screen_mode.visible_height;
    screen_mode.left = settings.left_margin;
    screen_mode.top = settings.top_margin;
}

}  // namespace

bool command_line_shown(std::size_t i) {
    if (i >= kCommandLines) return false;
    if (i == kTargaLine && !image_header.traits.expand_command) return false;
    if (screen_mode.bytes_per_pixel <= 1) return true;
    return std::find(kHiColorLines.begin(), kHiColorLines.end(), i) != kHiColorLines.end();
}

CommandOutcome command_screen() {
    pointer_off();
    const int16_t area = save_rows(static_cast<int16_t>(kCommandLines), longest_command_line());
    if (area == 0) return {};
    const int16_t base = screen_context.prompt_base_row;
    for (std::size_t i = 0; i < kCommandLines; ++i) {
        if (command_line_shown(i)) {
            draw_text(static_cast<int16_t>(base + static_cast<int16_t>(i)), 0, fill_color(), command_lines[i]);
        }
    }
    pointer_on();
    input_state.help_shown = 1;
    const int16_t key = read_command_key();
    pointer_off();
    restore_screen_area(area);
    input_state.help_shown = 0;
    pointer_on();
    if (key == KEY_ENTER || key == KEY_ESCAPE) return {};
    return {false, key};
}

void show_name_command() {
    const std::string_view name = text_of(std::span<const char>(current_file_name));
    // A name longer than the usual area gets an area as wide as itself.
    const auto columns = static_cast<int16_t>(std::max<std::size_t>(kNameColumns, name.size()));
    pointer_off();
    const int16_t area = save_rows(1, columns);
    if (area != 0) {
        draw_text(screen_context.prompt_base_row, 0, fill_color(), name);
        pc::wait_ticks(kOneSecondTicks);
        restore_screen_area(area);
    }
    pointer_on();
}

void delete_file_command(ViewLoop& loop) {
    pointer_off();
    const int16_t area = save_rows(2, kDeleteColumns);
    if (area == 0) {
        pointer_on();
        return;
    }
    const int16_t base = screen_context.prompt_base_row;
    const YesNo answer = ask_yes_no(base, 0, "Delete this file?  ");
    if (answer.key == 'Y') {
        // A file that is already gone counts as deleted; one that cannot
        // be removed (read-only, a directory) does not.
        const int16_t error = pc::dos::remove(loop.file_name.c_str());
        if (error == pc::dos::kOk || error == pc::dos::kFileNotFound) {
            draw_text(static_cast<int16_t>(base + 1), 0, fill_color(), "Deleted");
            pc::wait_ticks(kOneSecondTicks);
            file_list_changed = 1;
            ++deleted_file_count;
            --menu_file_count;
            loop.result = 0;
        }
    }
    if (answer.area != 0) restore_screen_area(answer.area);
    restore_screen_area(area);
    pointer_on();
}

CommandOutcome overlay_command(ViewLoop& loop) {
    pointer_off();
    const int16_t kept_left = settings.left_margin;
    const int16_t kept_top = settings.top_margin;
    const int16_t area = save_rows(3, kOverlayColumns);
    if (area == 0) return {};
    OverlayRequest request;
    const bool asked = ask_overlay(request);
    restore_screen_area(area);
    if (!asked) {
        settings.left_margin = kept_left;
        settings.top_margin = kept_top;
        return {};
    }

    release_resources(RELEASE_ALL_BUT_FAR_BLOCK);
    const OverlaySettings kept = keep_overlay_settings();
    ++settings.screen_restored;
    ++settings.left_margin_given;
    ++settings.top_margin_given;
    ++settings.locked_resolution;
    settings.left_margin = request.x;
    settings.top_margin = request.y;
    const int16_t status = show_file(request.name.data(), SHOW_ON_SCREEN, 0);
    put_back(kept);
    loop.result = status;
    if (!goes_on(status)) {
        settings.left_margin = kept_left;
        settings.top_margin = kept_top;
        return {true, 0};
    }
    screen_becomes_picture(kept_left, kept_top);
    return {};
}

}  // namespace kavo
