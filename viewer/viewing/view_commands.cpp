// The viewing loop: key dispatch, the save commands, redisplay and panning.
#include "viewer/viewing/view_commands.h"

#include <algorithm>
#include <string>

#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/readers/targa.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/viewing/palette_commands.h"
#include "viewer/viewing/view_loop.h"
#include "viewer/writers/bmp_writer.h"
#include "viewer/writers/cut_writer.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/colorix_writer.h"
#include "viewer/writers/iff_writer.h"
#include "viewer/writers/pcx_writer.h"
#include "viewer/writers/pictor_writer.h"
#include "viewer/writers/targa_writer.h"
#include "viewer/writers/tiff_writer.h"
#include "viewer/writers/writer.h"

namespace kavo {

std::array<char, kCurrentFileNameSize> current_file_name{};
int16_t deleted_file_count = 0;
int16_t menu_file_count = 0;

static_assert(kStemSize == kOutputNameSize, "the stem is handed to the writers as their name buffer");

namespace {

// release_resources after every command: everything but the far work block
// and the comment text, which the menu offers when the picture is left (by
// Enter or by Escape alike).
constexpr uint16_t kReleaseAfterCommand = RELEASE_ALL_BUT_FAR_BLOCK & ~RELEASE_COMMENT;

// The GIF family of save commands.
struct GifCommand {
    int16_t key;
    int16_t interlaced;
    int16_t orientation;
};
constexpr std::array<GifCommand, 6> kGifCommands = {{
    {'G', 0, GIF_NORMAL},
    {'I', 1, GIF_NORMAL},
    {'M', 0, GIF_MIRROR},
    {'U', 0, GIF_UPSIDE_DOWN},
    {'<', 0, GIF_COUNTER_CLOCKWISE},
    {'>', 0, GIF_CLOCKWISE},
}};

// The save commands of the other formats.
struct SaveCommand {
    int16_t key;
    int16_t (*write)(std::span<char> name);
};
constexpr std::array<SaveCommand, 8> kSaveCommands = {{
    {'W', write_bmp},
    {'Z', write_pcx},
    {'T', write_targa},
    {'C', write_cut},
    {'S', write_tiff},
    {'D', write_iff},
    {'P', write_pictor},
    {'R', write_colorix},
}};

// Runs a save on a copy of the output stem (the writer puts the output
// path in it).
template <class Write>
void save_as(ViewLoop& loop, Write write) {
    pointer_off();
    std::array<char, kOutputNameSize> name = loop.stem;
    loop.result = write(std::span<char>(name));
    file_list_changed = 1;
}

// The pointer is taken off before the view moves and drawn afresh in the
// moved view, so no arrow is left behind in display memory.
void set_pan(ViewLoop& loop, uint16_t pan) {
    pointer_off();
    loop.pan = pan;
    screen_context.pan_rows = static_cast<int16_t>(pan);
    screen_context.prompt_base_row = prompt_base_row(loop.pan);
    set_display_start(display_start_for(pan));
    pointer_on();
}

// Back to the unpanned view's numbers (the display start is the caller's).
void reset_pan(ViewLoop& loop) {
    loop.pan = 0;
    screen_context.pan_rows = 0;
    screen_context.prompt_base_row = 0;
}

void pan_by(ViewLoop& loop, int delta) {
    const int wanted = std::clamp(loop.pan + delta, 0, static_cast<int>(loop.max_pan));
    if (wanted == loop.pan) return;
    set_pan(loop, static_cast<uint16_t>(wanted));
}

const ModeList& list_of(ModeListId id) {
    const ModeStructures& block = mode_structures();
    switch (id) {
        case ModeListId::List16: return block.list_16;
        case ModeListId::ListHi: return block.list_hi;
        default: return block.list_256;
    }
}

// There is a used entry after (+1) or before (-1) the current one in its list.
bool has_neighbour_mode(int direction) {
    ModeListId id{};
    int16_t index = 0;
    if (!locate_entry(mode_selection.current_entry, id, index)) return false;
    const int next = index + direction;
    if (next < 0 || next >= static_cast<int>(kModeListLength)) return false;
    return list_of(id)[static_cast<std::size_t>(next)].width != 0;
}

// Shows the picture again (how 0, or 4 / 5 for the next larger / smaller
// mode). A failure or Escape during the decode ends the loop.
CommandOutcome redisplay(ViewLoop& loop, int16_t how) {
    reset_pan(loop);
    const int16_t outer = redisplay_running;
    redisplay_running = 1;
    const int16_t status = show_file(loop.file_name.c_str(), how, 0);
    redisplay_running = outer;
    loop.result = status;
    if (!goes_on(status)) return {true, 0};
    // The mode may have changed: new pan range, view from the top.
    loop.max_pan = maximum_pan();
    set_display_start(0);
    loop.picture_width = settings.double_size ? static_cast<uint16_t>(image_header.width / 2)
                                              : image_header.width;
    return {};
}

CommandOutcome normal_size(ViewLoop& loop) {
    if (!settings.double_size) return {};
    settings.double_size = 0;
    return redisplay(loop, 0);
}

CommandOutcome twice_size(ViewLoop& loop) {
    if (screen_mode.screen_width / 2 < loop.picture_width) return normal_size(loop);
    settings.double_size = 1;
    return redisplay(loop, 0);
}

CommandOutcome step_resolution(ViewLoop& loop, int direction) {
    if (!has_neighbour_mode(direction)) return {};
    return redisplay(loop, direction > 0 ? 4 : 5);
}

// 'A': an animation ended with Escape ends the loop; without memory for it
// the loop just goes on.
CommandOutcome animate_command(ViewLoop& loop) {
    const int16_t status = animate_palette(0, 8);
    if (status == ANIMATION_ESCAPE) {
        loop.result = VIEW_ANIMATION_ENDED;
        return {true, 0};
    }
    if (status == 0) loop.result = 0;
    return {};
}

// 'E': the picture's file is read again and written out expanded, for a
// reader that offers it (a run-length Targa file); the screen stays.
void expand_command(ViewLoop& loop) {
    if (!image_header.traits.expand_command) return;
    pointer_off();
    const int16_t status = expand_targa(loop.file_name.c_str(), loop.stem);
    if (is_error(status)) report_error(status, loop.file_name.c_str());
    loop.result = 0;
}

// Runs one command. Keys without a command do nothing.
CommandOutcome run_command(ViewLoop& loop, int16_t key) {
    screen_context.prompt_base_row = prompt_base_row(loop.pan);
    for (const GifCommand& command : kGifCommands) {
        if (command.key == key) {
            save_as(loop, [&](std::span<char> name) {
                return write_gif(name, command.interlaced, command.orientation);
            });
            return {};
        }
    }
    for (const SaveCommand& command : kSaveCommands) {
        if (command.key == key) {
            save_as(loop, command.write);
            return {};
        }
    }
    if (key >= extended_key(SCAN_F1) && key <= extended_key(SCAN_F10)) {
        pointer_off();
        adjust_palette(static_cast<int16_t>(key - kExtendedKey));
        pointer_on();
        return {};
    }
    switch (key) {
        case KEY_ESCAPE: loop.result = VIEW_ESCAPE; return {true, 0};
        case extended_key(SCAN_ALT_ENTER): loop.result = VIEW_PREVIOUS; return {true, 0};
        case '1': return normal_size(loop);
        case '2': return twice_size(loop);
        case '+': return step_resolution(loop, 1);
        case '-': return step_resolution(loop, -1);
        case '/':
        case '?': return command_screen();
        case 'F': return overlay_command(loop);
        case 'A': return animate_command(loop);
        case 'E': expand_command(loop); break;
        case 'B':
            pointer_off();
            grey_palette();
            loop.result = 0;
            break;
        case 'V': invert_palette(); break;
        case extended_key(SCAN_ALT_F10): restore_palette(); break;
        case extended_key(SCAN_UP): pan_by(loop, 1); break;
        case extended_key(SCAN_DOWN): pan_by(loop, -1); break;
        case extended_key(SCAN_PGUP): pan_by(loop, 10); break;
        case extended_key(SCAN_PGDN): pan_by(loop, -10); break;
        case extended_key(SCAN_ALT_F): show_name_command(); break;
        case extended_key(SCAN_ALT_X): delete_file_command(loop); break;
        default: break;
    }
    return {};
}

// A command and the commands it hands on (a key read on the command screen).
CommandOutcome run_commands(ViewLoop& loop, int16_t key) {
    CommandOutcome outcome = run_command(loop, key);
    while (!outcome.leave && outcome.next_key != 0) outcome = run_command(loop, outcome.next_key);
    return outcome;
}

}  // namespace

void build_output_stem(std::string_view file_name, bool current_dir, std::span<char, kStemSize> stem) {
    const std::size_t name_start = [&] {
        const std::size_t cut = file_name.find_last_of("\\:");
        return cut == std::string_view::npos ? 0 : cut + 1;
    }();
    // Only a "." of the name part starts an extension; a dotted directory
    // name stays whole.
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && dot >= name_start && file_name.size() - dot - 1 <= 3) {
        file_name = file_name.substr(0, dot);
    }
    if (current_dir) file_name = file_name.substr(name_start);
    set_text_cut(stem, file_name);
}

uint32_t display_start_for(uint16_t pan) {
    uint32_t address = uint32_t{pan} * screen_mode.bytes_per_line;
    if (surface.packed16) return address / 8;
    if (screen_mode.kind == 0) return address;  // planar: bytes of one plane
    // Byte-per-pixel layouts count the start in the chip's units.
    return address / current_chipset().start_unit;
}

int16_t prompt_base_row(uint16_t pan) {
    const uint16_t height = std::max<uint16_t>(current_font.char_height, 1);
    return static_cast<int16_t>((pan + height - 1) / height);
}

uint16_t maximum_pan() {
    const uint16_t rows = std::min(image_header.height, screen_mode.line_limit);
    return rows > screen_mode.screen_height ? static_cast<uint16_t>(rows - screen_mode.screen_height) : 0;
}

int16_t read_command_key() {
    const int16_t key = get_input(INPUT_WAIT);
    if (key != 0) return key;
    return extended_key(read_key_byte());
}

int16_t view_commands(const char* file_name, uint16_t picture_width) {
    pointer.enabled = pointer.skip_next_draw = pointer.reposition_next = 0;
    ViewLoop loop;
    loop.file_name = file_name ? file_name : "";
    loop.picture_width = settings.double_size ? static_cast<uint16_t>(picture_width / 2) : picture_width;
    loop.max_pan = maximum_pan();
    build_output_stem(loop.file_name, settings.save_to_current_dir != 0, loop.stem);
    set_text_cut(current_file_name, loop.file_name);
    if (settings.slide_show) return VIEW_SLIDE_SHOW;

    reset_pan(loop);
    screen_context.expand_offered = image_header.traits.expand_command ? 1 : 0;
    pointer_on();

    int16_t key = read_command_key();
    while (key != KEY_ENTER) {
        pointer_on();
        if (writer.areas_in_use) restore_all_areas();
        const CommandOutcome outcome = run_commands(loop, key);
        release_resources(kReleaseAfterCommand);
        if (outcome.leave) break;
        if (is_escape(loop.result)) loop.result = 0;  // Escape in a dialog never ends viewing
        if (loop.result == 0) pointer_on();
        key = read_command_key();
    }

    restore_all_areas();
    set_plane_mode(0);
    reset_pan(loop);
    return loop.result;
}

}  // namespace kavo
