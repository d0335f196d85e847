// The file menu's screen loop and its commands.
#include "viewer/menu/file_menu.h"

#include <algorithm>
#include <string>

#include "pc/services/console.h"
#include "pc/services/dos.h"
#include "pc/services/mouse.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/menu/directory_tree.h"
#include "viewer/menu/file_ops.h"
#include "viewer/menu/menu_screen.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/slides/slide_player.h"
#include "viewer/startup/command_line.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

// Commands: character keys as get_input gives them, extended keys as
// kExtended + scan code, clicks on entries as KEY_ENTRY_CLICK + n.
constexpr int16_t kExtended = 0x100;
// Extended keys lie above the characters: scan code 0x3B becomes 0x13B. It is constexpr so that it
// can name the cases in run_command.
constexpr int16_t ext(int16_t scan) { return static_cast<int16_t>(kExtended | scan); }

constexpr int16_t kMessageShort = 60;  // blanked after the prompts that keep "Memory="
constexpr std::size_t kMaxSpec = kMenuSpecSize - 2;

// What a command tells file_menu: whether to end the menu, and the status to return if so.
struct Outcome {
    bool leave = false;
    int16_t status = 0;
};

constexpr Outcome kStay{};
constexpr Outcome leave(int16_t status) { return {true, status}; }

// A key to run as the next command (after the help, mode or comment
// screens), and an error to show on the menu's message line.
int16_t pending_key = -1;
// Held until flush_error writes it, because drawing the menu in text mode would wipe out an error
// written earlier.
int16_t pending_error = 0;
std::string pending_error_name;
// Set by F10; file_menu then restores the memory display when the next key arrives.
bool clear_after_key = false;

int16_t read_command() {
    const int16_t key = get_input(INPUT_WAIT);
    // A zero is the first half of an extended key; its scan code has to be read at once, or it
    // would be taken for a character.
    if (key == 0) return ext(read_key_byte());
    return key;
}

int16_t next_command() {
    // A negative value means that no key is waiting. A waiting key is used once, then cleared.
    if (pending_key < 0) return read_command();
    const int16_t key = pending_key;
    pending_key = -1;
    return key;
}

void flush_error() {
    if (!is_error(pending_error)) return;
    report_error(pending_error, pending_error_name.c_str());
    pending_error = 0;
}

// A negative show result: on the picture when one is up, else on the
// menu's message line once the menu is drawn.
void report_show(int16_t status, const std::string& path) {
    if (!is_error(status)) return;
    // With a picture up the error can be written straight away; otherwise it waits for the menu's
    // message line.
    if (mode_selection.graphics_on) {
        report_error(status, path.c_str());
        return;
    }
    pending_error = status;
    pending_error_name = path;
}

// Only sets the flag; the drawing is done by file_menu after the command has returned.
void redraw() { menu_state.redraw = 1; }

// ---- Settings ----

// Makes the locked mode of the current colour class the current mode.
void make_locked_current() {
    const ModeEntry& entry = current_class_list()[static_cast<std::size_t>(current_locked_index())];
    // An entry of width 0 is an empty place in the mode list and leaves the current mode as it is.
    if (entry.width != 0) load_mode(entry);
}

// Moves the locked index one place down or up in the list of the current colour class. At either
// end the index stays, but the mode is loaded and the menu drawn all the same.
void step_locked(int16_t direction) {
    int16_t& index = current_locked_index();
    const ModeList& list = current_class_list();
    if (direction < 0) {
        if (index > 0) --index;
    } else {
        const uint16_t tallest = settings.color256 ? mode_selection.max_height_256 : mode_selection.max_height_16;
        const int next = index + 1;
        // A step up needs three things: the current height is below the tallest of this colour
        // class, the list has a next place, and that place holds a mode.
        if (screen_mode.screen_height < tallest && next < static_cast<int>(list.size()) &&
            list[static_cast<std::size_t>(next)].width != 0) {
            ++index;
        }
    }
    make_locked_current();
    redraw();
}

// Goes round three states: locked, then automatic, then neither, then locked again. The two flags
// are not both set by this.
void cycle_resolution() {
    if (settings.locked_resolution) {
        settings.locked_resolution = 0;
        settings.auto_resolution = 1;
    } else if (settings.auto_resolution) {
        settings.auto_resolution = 0;
    } else {
        settings.locked_resolution = 1;
    }
    redraw();
}

// ---- Prompts on the message line ----

// Runs a prompt that keeps "Memory=" (60 columns blanked afterwards) and
// puts the text cursor back where it was.
template <std::size_t N>
bool ask(std::string_view text, std::array<char, N>& answer, int16_t max_length) {
    // The prompt moves the text cursor, so its place is taken first and restored whether or not an
    // answer was given.
    const CursorPos kept = get_cursor();
    blank_message(kMessageShort);
    const bool given = prompt_line(text, kMessageRow, answer, max_length) == 0;
    blank_message(kMessageShort);
    set_cursor(kept.row, kept.col);
    return given;
}

// A prompt that was not answered leaves the old delay. The array has one byte more than the 3
// characters allowed, for the final NUL.
void ask_slide_delay() {
    std::array<char, 4> answer{};
    if (ask("New slide delay? ", answer, 3)) settings.slide_delay = parse_number(answer.data());
}

void ask_margin(std::string_view text, int16_t& margin, int16_t& given) {
    std::array<char, 4> answer{};
    if (!ask(text, answer, 3)) return;
    const char first = answer[0];
    // Any letter counts as "auto", not just "a". The margin keeps its old number then; only the
    // given flag is cleared.
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
        given = 0;
    } else {
        // A margin left of or above the screen's edge is taken as 0.
        margin = std::max<int16_t>(0, parse_number(answer.data()));
        given = 1;
    }
}

void ask_hicolor_mode() {
    constexpr std::string_view kPrompt = "Hi-Color Mode (0=Auto, 1=256, 2=32K, 3=64K, 4=24 bit)? ";
    const CursorPos kept = get_cursor();
    blank_message(kMessageShort);
    put_text(kMessageRow, 0, message_attribute(), kPrompt);
    set_cursor(kMessageRow, static_cast<int16_t>(kPrompt.size()));
    int16_t key = 0;
    // Only a digit from 0 to 4 ends the loop; there is no key that keeps the old mode.
    for (;;) {
        key = read_key_byte();
        if (key == 0) {
            read_key_byte();  // an extended key's scan code is no answer
            continue;
        }
        if (key >= '0' && key <= '4') break;
    }
    // The digit becomes its number: '3' - '0' is 3, the choice for 64K.
    settings.hicolor_mode = static_cast<int16_t>(key - '0');
    blank_message(kMessageShort);
    set_cursor(kept.row, kept.col);
}

void toggle_name_display() {
    settings.no_file_name = settings.no_file_name ? 0 : 1;
    // Blanks only the short part of the row, so the memory display beside it stays.
    blank_message(kMessageShort);
    put_text(kMessageRow, 0, message_attribute(),
             std::string("Name display now ") + (settings.no_file_name ? "off" : "on"));
}

// ---- New path ----

void new_path() {
    // Up to 45 characters and the NUL. Nothing is stored in settings or menu_state before the
    // length check has passed.
    std::array<char, 46> answer{};
    blank_message(kTextColumns);
    const bool given = prompt_line("New path? ", kMessageRow, answer, 45) == 0;
    blank_message(kTextColumns);
    if (!given) return;

    // Directory and pattern, split as the command line splits its argument.
    const std::string typed = upper_text(answer.data());
    // The last "\" divides directory from pattern: "PICS\*.GIF" gives "PICS\" and "*.GIF". Without
    // one, the last ":" divides them.
    std::size_t split = typed.rfind('\\');
    bool colon_only = false;
    if (split == std::string::npos) {
        split = typed.rfind(':');
        colon_only = split != std::string::npos;
    }
    std::string dir = split == std::string::npos ? std::string() : typed.substr(0, split + 1);
    std::string pattern = split == std::string::npos ? typed : typed.substr(split + 1);
    // A drive without a "\" means its root: "D:*.GIF" becomes "D:\" and "*.GIF".
    if (colon_only) dir += '\\';
    if (pattern.empty()) pattern = "*.*";
    std::string work = dir;
    if (dir.find(':') == std::string::npos) {
        // Without a drive the current one is put in front, drive 0 being A. No "\" is added, so
        // the path stays relative to that drive's current directory: "PICS\" on C: becomes
        // "C:PICS\".
        work = std::string(1, static_cast<char>('A' + pc::dos::current_drive())) + ":" + dir;
    }
    if (pattern == "*") {
        pattern = "*.*";
    } else if (pattern.find_first_of(".*") == std::string::npos) {
        // A last part with neither "." nor "*" is taken as a directory: "C:\PICS" gives work
        // "C:\PICS\" and pattern "*.*".
        work += pattern + "\\";
        pattern = "*.*";
    }
    const std::string spec = work + pattern;
    // work must be shorter than work_dir, which leaves room for the NUL. A refused path leaves the
    // old directory, list and tags in force.
    if (spec.size() > kMaxSpec || work.size() >= settings.work_dir.size()) {
        show_message("Filespec too long");
        return;
    }
    set_text(settings.work_dir, work);
    set_text(menu_state.menu_spec, spec);
    // build_list carries tags over by name, so tags left here would pass to files of the same name
    // in the new directory.
    clear_tags();
    menu_state.reset_cursor = 1;
    menu_state.list_changed = 1;
    redraw();
}

// ---- Directory tree ----

// Alt+F9: the tree sets work_dir (or keeps it on Escape); the menu then
// lists "*.*" there. Without memory for the tree the menu ends.
Outcome open_directory_tree() {
    // Enter and Escape both return 0, so both start a new "*.*" list without tags, even when the
    // directory is the same.
    MenuState& m = menu_state;
    const int16_t status = directory_tree();
    if (is_error(status)) return leave(status);
    set_text(m.menu_spec, std::string(text_of(std::span<const char>(settings.work_dir))) + "*.*");
    clear_tags();
    m.reset_cursor = 1;
    m.list_changed = 1;
    redraw();
    return kStay;
}

// ---- Slide file ----

std::string slide_text() {
    std::string text = "d " + std::to_string(settings.slide_delay) + "\n";
    text += "p " + std::string(text_of(std::span<const char>(settings.work_dir))) + "\n";
    for (int16_t i = 0; i < menu_state.tag_count; ++i) {
        text += std::string(entry_name(entry_at(menu_state.tags[static_cast<std::size_t>(i)]))) + "\n";
    }
    return text;
}

// Writes the slide file: CANT_OPEN when it cannot be created or put in
// place, FILE_ERROR when the disk does not take it. An existing file is
// replaced only by a complete new one, and a failed write leaves nothing of
// its own behind.
int16_t write_slide_file(const std::string& name) {
    uint16_t handle = 0;
    if (pc::dos::replace_begin(name.c_str(), handle) != pc::dos::kOk) return CANT_OPEN;
    const std::string text = slide_text();
    std::size_t done = 0;
    while (done < text.size()) {
        // Pieces of at most 0x8000 bytes fit the 16-bit count that the write gives back.
        const std::size_t chunk = std::min<std::size_t>(text.size() - done, 0x8000);
        uint16_t count = 0;
        const int16_t error =
            pc::dos::write(handle, {reinterpret_cast<const uint8_t*>(text.data() + done), chunk}, count);
        // A write that takes nothing without reporting an error also ends the loop, which would
        // otherwise never finish. A short write goes on from where it stopped.
        if (error != pc::dos::kOk || count == 0) break;
        done += count;
    }
    if (done < text.size()) {
        // The new file is incomplete, so it is given up and never takes the place of the old one.
        pc::dos::replace_abandon(handle);
        return FILE_ERROR;
    }
    const int16_t error = pc::dos::replace_commit(handle);
    // Committing can still fail for lack of space; that counts as a disk error, like a failed
    // write, and other failures as CANT_OPEN.
    if (error == pc::dos::kDiskFull || error == pc::dos::kWriteFault) return FILE_ERROR;
    return error == pc::dos::kOk ? 0 : CANT_OPEN;
}

// An empty name or an unanswered prompt does nothing. A disk error ends the menu with FILE_ERROR,
// while a file that cannot be opened only gives a message.
Outcome save_slide_file() {
    std::array<char, 14> answer{};
    if (!ask("Slidefile name? ", answer, 13) || answer[0] == '\0') return kStay;
    std::string name = answer.data();
    // A name without a dot gets the extension: "SHOW" becomes "SHOW.SLD"; "SHOW.TXT" stays.
    if (name.find('.') == std::string::npos) name += ".SLD";
    uint8_t attributes = 0;
    if (pc::dos::get_attributes(name.c_str(), attributes) == pc::dos::kOk) {
        // Something has the name already: only 'Y' replaces it.
        menu_message(name + " exists. Overwrite? ");
        const int16_t key = read_command();
        blank_message(kTextColumns);
        if (key != 'Y' && key != 'y') return kStay;
    }
    const int16_t status = write_slide_file(name);
    if (status == FILE_ERROR) return leave(FILE_ERROR);
    put_text(kMessageRow, 0, message_attribute(),
             status == CANT_OPEN ? std::string("Can't open slide file.") : "File saved as " + name);
    return kStay;
}

// ---- Information ----

void picture_information() {
    if (menu_state.count == 0) return;
    const std::string path = entry_path(menu_state.cursor);
    // Cleared before the read, so that a description or colour count left by an earlier picture is
    // not shown for one whose reader sets none.
    image_header.description.fill('\0');
    image_header.color_count = 0;
    // Blanked first: a reader may leave its own message there.
    blank_message(kTextColumns);
    const int16_t status = show_file(path.c_str(), SHOW_HEADER_ONLY, 0);
    pointer_on();
    if (is_error(status)) {
        report_error(status, path.c_str());
        return;
    }
    std::string line = "Pic = " + std::to_string(image_header.width) + "x" + std::to_string(image_header.height);
    // A count of 0 leaves the colours out: "Pic = 320x200x256 colors " against "Pic = 320x200 ".
    line += image_header.color_count != 0 ? "x" + std::to_string(image_header.color_count) + " colors " : " ";
    line += text_of(std::span<const char>(image_header.description));
    if (image_header.mac_header) line += " and a MAC header";
    show_message(line);
}

// ---- Help and mode screens ----

// The help and mode screens take one key: Enter or Escape go back to the
// menu, any other key also runs as a menu command.
void take_screen_key() {
    input_state.help_shown = 1;
    const int16_t key = read_command();
    input_state.help_shown = 0;
    // Enter and Escape are dropped here because as menu commands they would show files or end the
    // menu. Another key waits in pending_key until the menu has been drawn again.
    if (key != KEY_ENTER && key != KEY_ESCAPE) pending_key = key;
    redraw();
}

// ---- Showing files ----

void bell() {
    if (settings.beep_after_decode) pc::console_out('\a');
}

Outcome show_cursor_file() {
    MenuState& m = menu_state;
    const std::string path = entry_path(m.cursor);
    settings.double_size = 0;
    menu_file_count = m.count;
    // Compared after viewing to learn whether a file was deleted meanwhile; if so and no files are
    // left, the menu ends.
    const int16_t deleted_before = deleted_file_count;
    int16_t status = show_file(path.c_str(), SHOW_ON_SCREEN, 0);
    bell();
    report_show(status, path);
    // Taken before view_commands runs, so the choice at the end between a full redraw and a memory
    // refresh rests on whether the picture came up.
    const bool shown = mode_selection.graphics_on != 0;
    if (!is_escape(status) && shown) {
        status = view_commands(path.c_str(), image_header.width);
        report_show(status, path);
    }
    if (deleted_file_count != deleted_before && menu_file_count <= 0) return leave(0);
    if (shown) {
        redraw();
    } else {
        m.refresh_memory = 1;
    }
    return kStay;
}

// The tagged files in tag order until Escape; Alt+Enter in the viewing
// loop goes back one file.
void show_tagged_files() {
    MenuState& m = menu_state;
    // Starts before the first tag, so that the first step forward lands on 0.
    int16_t position = -1;
    int16_t result = 0;
    int16_t failed_in_a_row = 0;
    for (;;) {
        // Tested again in every round, so the loop ends if no tags are left after a viewing.
        if (m.tag_count == 0) break;
        if (result == VIEW_PREVIOUS) {
            // Both directions wrap: with 3 tags, going back from 0 leads to 2, and going on from 2
            // leads to 0.
            position = position <= 0 ? static_cast<int16_t>(m.tag_count - 1) : static_cast<int16_t>(position - 1);
        } else {
            position = position + 1 >= m.tag_count ? 0 : static_cast<int16_t>(position + 1);
        }
        const std::string path = entry_path(m.tags[static_cast<std::size_t>(position)]);
        settings.double_size = 0;
        const int16_t status = show_file(path.c_str(), SHOW_ON_SCREEN, 0);
        if (is_escape(status)) break;
        // Frees the comment this file left before the next one is read.
        release_resources(RELEASE_COMMENT);
        bell();
        report_show(status, path);
        if (mode_selection.graphics_on) {
            failed_in_a_row = 0;
            result = view_commands(path.c_str(), image_header.width);
            if (is_escape(result)) break;
        } else {
            // Nothing on the screen waits for a key: when no tagged file
            // can be shown at all, the round ends instead of running on.
            result = status;
            // Counts failures since the last picture: with 3 tags the third failure in a row ends
            // the round, while one picture sets the count back to 0.
            if (++failed_in_a_row >= m.tag_count) break;
        }
    }
    if (mode_selection.graphics_on) {
        redraw();
    } else {
        m.refresh_memory = 1;
    }
}

Outcome show_files() {
    MenuState& m = menu_state;
    // Enter on an empty list ends the menu.
    if (m.count == 0) return leave(0);
    pointer_off();
    // The pointer starts viewing in the middle of the screen: 320, 240 on a 640x480 screen.
    pointer.last_x = static_cast<int16_t>(screen_mode.screen_width / 2);
    pointer.last_y = static_cast<int16_t>(screen_mode.screen_height / 2);
    pc::mouse_set_position(pointer.last_x, pointer.last_y);

    // Colour class and locked modes changed while viewing last only for that viewing; they are put
    // back on the way to the menu.
    const int16_t kept_color = settings.color256;
    const int16_t kept_256 = settings.locked_index_256;
    const int16_t kept_16 = settings.locked_index_16;
    Outcome outcome = kStay;
    if (m.tag_count == 0) {
        outcome = show_cursor_file();
    } else {
        show_tagged_files();
    }
    settings.color256 = kept_color;
    settings.locked_index_256 = kept_256;
    settings.locked_index_16 = kept_16;
    return outcome;
}

// F2: the tagged files in tag order as a slide show, each for the slide
// delay in the mode the settings choose.
void slide_show_of_tags() {
    MenuState& m = menu_state;
    if (m.tag_count == 0) {
        show_message("No files marked for slides");
        return;
    }
    show_message("Setting up for slides; please wait");
    // The list is held in the near heap like every work area: without room
    // for it nothing happens.
    const std::size_t bytes = sizeof(SlideEntry) * static_cast<std::size_t>(m.tag_count);
    if (!pc::dos::near_reserve(bytes)) return;
    std::vector<SlideEntry> list(static_cast<std::size_t>(m.tag_count));
    for (std::size_t i = 0; i < list.size(); ++i) {
        set_text_cut(list[i].name, entry_name(entry_at(m.tags[i])));
        list[i].delay = settings.slide_delay;
    }
    settings.slide_show = 1;
    settings.double_size = 0;
    // play_slides runs with the current setting, and whatever it leaves there is undone
    // afterwards.
    const int16_t kept_auto = settings.auto_resolution;
    play_slides(list);
    pc::dos::near_release(bytes);
    settings.slide_show = 0;
    settings.auto_resolution = kept_auto;
    if (mode_selection.graphics_on) {
        redraw();
    } else {
        m.refresh_memory = 1;
    }
}

// ---- Cursor and tags ----

void first_letter(int16_t key) {
    const MenuState& m = menu_state;
    if (m.count == 0) return;
    auto begins = [key](int16_t i) { return entry_at(i).text[0] == static_cast<char>(key); };
    // When the cursor and the entry after it both begin with the letter, the search starts at that
    // next entry; otherwise at the top. With A1, B1, B2 and C1 and the cursor on B1, "B" goes to
    // B2, and "B" again goes back to B1.
    const int16_t from =
        (begins(m.cursor) && m.cursor < m.last && begins(static_cast<int16_t>(m.cursor + 1)))
            ? static_cast<int16_t>(m.cursor + 1)
            : 0;
    for (int16_t i = from; i <= m.last; ++i) {
        if (begins(i)) {
            move_cursor(static_cast<int16_t>(i - m.cursor), 0);
            return;
        }
    }
}

void tag_all() {
    MenuState& m = menu_state;
    // Earlier tags are dropped first, so that the tag order becomes the list order.
    clear_tags();
    for (int16_t i = 0; i < m.count; ++i) tag_entry(i);
    m.cursor = m.drawn_cursor = m.page_top = 0;
    m.page_bottom = static_cast<int16_t>(std::min<int>(kPageEntries - 1, m.last));
    redraw();
}

// A left click moves the bar and shows files as Enter does; if files are tagged, those are shown
// and not the one clicked. Another button only turns the tag on or off, and only on a place that
// holds a file.
Outcome entry_click(int16_t n) {
    MenuState& m = menu_state;
    if (input_state.mouse_buttons & MOUSE_LEFT) {
        move_cursor(static_cast<int16_t>(n - m.cursor), 0);
        return show_files();
    }
    if (m.count > 0 && n <= m.last) toggle_tag(n);
    return kStay;
}

// Runs one command and says whether the menu goes on. Commands that change the list or the screen
// set flags in menu_state or file_list_changed, which file_menu acts on after the return.
Outcome run_command(int16_t key) {
    MenuState& m = menu_state;
    // Entry clicks are a range, not single codes, so they are taken out before the switch; the
    // difference is the entry's index.
    if (key >= KEY_ENTRY_CLICK) return entry_click(static_cast<int16_t>(key - KEY_ENTRY_CLICK));
    switch (key) {
    case KEY_ENTER: return show_files();
    case KEY_ESCAPE: return leave(0);
    case KEY_SPACE:
        if (m.count > 0) {
            toggle_tag(m.cursor);
            // Only a keyboard Space moves on; a click on the label does not.
            if (!input_state.last_was_click) move_cursor(1, 0);
        }
        return kStay;
    case ext(SCAN_UP): move_cursor(-1, 0); return kStay;
    case ext(SCAN_DOWN): move_cursor(1, 0); return kStay;
    case ext(SCAN_LEFT): move_cursor(-kPageRows, 0); return kStay;
    case ext(SCAN_RIGHT): move_cursor(kPageRows, 0); return kStay;
    case ext(SCAN_PGUP): move_cursor(-kPageEntries, 0); return kStay;
    case ext(SCAN_PGDN): move_cursor(kPageEntries, 0); return kStay;
    case KEY_MODE_PICKED:
        make_locked_current();
        redraw();
        return kStay;
    case ext(SCAN_F1):
        show_help_screen();
        take_screen_key();
        return kStay;
    case ext(SCAN_F2): slide_show_of_tags(); return kStay;
    case ext(SCAN_F3): picture_information(); return kStay;
    case ext(SCAN_F4):
        // 256 colours can be switched on only when a VGA is present; switching off works without
        // that test.
        settings.color256 = settings.color256 ? 0 : (settings.vga_present ? 1 : 0);
        make_locked_current();
        redraw();
        return kStay;
    case ext(SCAN_F5): step_locked(-1); return kStay;
    case ext(SCAN_F6): step_locked(1); return kStay;
    case ext(SCAN_F7): cycle_resolution(); return kStay;
    case ext(SCAN_F8):
        settings.wait_between_images = settings.wait_between_images ? 0 : 1;
        redraw();
        return kStay;
    case ext(SCAN_F9): new_path(); return kStay;
    case ext(SCAN_F10):
        show_message(text_of(std::span<const char>(m.menu_spec)));
        clear_after_key = true;
        return kStay;
    case ext(SCAN_ALT_F6):
        show_mode_screen();
        take_screen_key();
        return kStay;
    case ext(SCAN_ALT_F7): ask_hicolor_mode(); return kStay;
    case ext(SCAN_ALT_T): tag_all(); return kStay;
    case ext(SCAN_ALT_U):
        clear_tags();
        redraw();
        return kStay;
    case ext(SCAN_ALT_D): ask_slide_delay(); return kStay;
    case ext(SCAN_ALT_L):
        // Each margin has its own prompt, so leaving one unanswered does not stop the other.
        ask_margin("New left margin (a=auto)? ", settings.left_margin, settings.left_margin_given);
        ask_margin("New top margin (a=auto)? ", settings.top_margin, settings.top_margin_given);
        return kStay;
    case ext(SCAN_ALT_S): return save_slide_file();
    case ext(SCAN_ALT_Z): toggle_name_display(); return kStay;
    case ext(SCAN_ALT_C): copy_or_move_command(0); return kStay;
    case ext(SCAN_ALT_M): copy_or_move_command(1); return kStay;
    case ext(SCAN_ALT_X): delete_files(); return kStay;
    case ext(SCAN_ALT_R): rename_file(); return kStay;
    case ext(SCAN_ALT_F9): return open_directory_tree();
    case KEY_OUTSIDE:
    case KEY_REFUSED:
        return kStay;
    default:
        // Only plain characters search for a name; extended keys without a case of their own do
        // nothing.
        if (key > 0 && key < kExtended) first_letter(key);
        return kStay;
    }
}

// ---- The screen ----

void draw_screen() {
    MenuState& m = menu_state;
    set_video_mode(3, 0, 0, 0);
    // The whole screen is drawn below, so requests for a redraw or a memory refresh made before
    // this are met and must not cause another.
    m.redraw = 0;
    m.refresh_memory = 0;
    settings.double_size = 0;
    input_state.help_shown = 0;
    // The mouse is parked once in a run of the menu, so later redraws leave it where the user has
    // put it.
    if (!m.parked) {
        mouse_park();
        m.parked = 1;
    }
    draw_menu(m.page_top, m.page_bottom);
    show_bar();
}

// The comment text the last picture left, up to its terminating zero.
std::string take_comment() {
    std::string text;
    const auto& buffer = work_areas.comment_buffer;
    // The text is copied before the buffer is released. Without a zero in it the whole buffer is
    // taken; an empty buffer gives "".
    text.assign(buffer.begin(), std::find(buffer.begin(), buffer.end(), 0));
    release_resources(RELEASE_COMMENT);
    return text;
}

// Offers the comment pages; true when they were shown (the menu is drawn
// again).
bool offer_comments() {
    const std::string text = take_comment();
    if (text.empty()) return false;
    menu_message("Want to see comments?");
    const int16_t key = read_command();
    // The question has overwritten the message line, so the memory display has to be written
    // again.
    menu_state.refresh_memory = 1;
    if (key == 'Y') {
        show_comment_pages(text);
        redraw();
        return true;
    }
    // A key that is neither answer is not lost: it runs as the next menu command.
    if (key != 'N') pending_key = key;
    return false;
}

}  // namespace

void toggle_tag(int16_t index) {
    MenuState& m = menu_state;
    if (index < 0 || index >= m.count) return;
    if (m.tagged[static_cast<std::size_t>(index)]) {
        const auto end = m.tags.begin() + m.tag_count;
        // The entry's place in tag order differs from its index in the list, so it is searched
        // for; untag_entry needs both.
        const auto it = std::find(m.tags.begin(), end, index);
        untag_entry(index, static_cast<int16_t>(it - m.tags.begin()));
    } else {
        tag_entry(index);
    }
    draw_entry(index);
}

// The old indexes stay in `tags`, but with a count of 0 they are not read; the flags must be
// cleared too, or tag_entry would refuse those files.
void clear_tags() {
    menu_state.tag_count = 0;
    menu_state.tagged.fill(0);
}

// The outer loop rebuilds the list if needed and draws the screen; the inner loop runs commands
// until one asks for a redraw or a new list, or ends the menu. The status is that of the command
// that ended it.
int16_t file_menu() {
    MenuState& m = menu_state;
    set_text(m.menu_spec, text_of(std::span<const char>(settings.file_spec)));
    m.list_changed = 1;
    m.parked = 0;
    pointer.text_x = kParkX;
    pointer.text_y = 0;
    pending_key = -1;
    pending_error = 0;
    clear_after_key = false;
    forget_kept_message();

    int16_t status = 0;
    for (bool running = true; running;) {
        if (file_list_changed) {
            // The global flag is turned into the menu's own one and cleared, so one change causes
            // one rebuild.
            m.list_changed = 1;
            file_list_changed = 0;
        }
        // The block may have been released while the count still stands; the list is then read
        // again before anything is drawn from it.
        if (m.list_changed || (m.count > 0 && work_areas.far_block_segment == 0)) build_list();
        draw_screen();
        if (m.count == 0) {
            put_text(kMessageRow, 0, message_attribute(), "No files found.");
        } else if (offer_comments()) {
            // The comment pages have replaced the menu, so it is drawn again. take_comment has
            // already released the text, so the question does not come up twice.
            continue;
        }
        flush_error();
        show_kept_message();

        for (;;) {
            if (m.refresh_memory) {
                // Done before flush_error, so that a waiting error is written last and stays on
                // the message line.
                show_memory();
                m.refresh_memory = 0;
            }
            flush_error();
            const int16_t key = next_command();
            if (clear_after_key) {
                clear_after_key = false;
                show_memory();
            }
            const Outcome outcome = run_command(key);
            if (outcome.leave) {
                status = outcome.status;
                running = false;
                break;
            }
            if (file_list_changed) {
                m.list_changed = 1;
                file_list_changed = 0;
            }
            // Left before forget_kept_message, so that a kept message can be shown again once the
            // screen has been redrawn.
            if (m.redraw || m.list_changed) break;
            forget_kept_message();
        }
    }

    // Reached by each way out of the loop, so the list, its near reservation and the picture
    // buffers are given back after an error too.
    release_list();
    release_resources(RELEASE_DECODE_BUFFER | RELEASE_LZW_WORK | RELEASE_COMMENT | RELEASE_FILE |
                      RELEASE_PICTURE_BUFFER);
    screen_context.menu_active = 0;
    return status;
}

}  // namespace kavo
