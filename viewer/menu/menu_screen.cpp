// The menu's screens: the list page with its title, mode slots, message
// line and key lines; the bar cursor; the help and mode screens; the pages
// of a GIF comment.
#include "viewer/menu/menu_screen.h"

#include <algorithm>
#include <string>

#include "pc/core/address_space.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/menu/file_menu.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/usage.h"

namespace kavo {

TreeScreen tree_screen;

namespace {

// Segment of the colour text screen, where a cell is a character byte followed by its attribute
// byte.
constexpr uint16_t kTextSegment = 0xB800;
// The largest figure, 65535 paragraphs or 1048560 bytes, makes a text of 14 characters, so from
// column 65 it ends at column 78.
constexpr int16_t kMemoryColumn = 65;
constexpr int16_t kResolutionColumn = 70;
constexpr int16_t kWaitColumn = 75;
// A size such as "1280x1024" takes nine characters, which leaves one blank before the next slot.
constexpr int16_t kSlotWidth = 10;

constexpr std::string_view kKeyLine1 =
    "SPACE=Tag/UnTag ENTER=Show ESC=Quit F1=Help F2=Slides F3=Info F4=EGA/VGA  <-  ->";
constexpr std::string_view kKeyLine2 =
    "F5/F6=+/-Res F7=Lock/Auto/Norm F8=Wait F9=Path AltF9=DIRS F10=ShowPath PgUp PgDn";

constexpr std::array<std::string_view, 23> kHelpLines = {
    "Handles up to 2000 files using mouse or keyboard.",
    "Cursor moved with arrow keys, PgUp, PgDn, or first letter of filename.",
    "Single files are Tagged/Untagged with Spacebar or right mouse button.",
    "Alt_T tags all files, and Alt_U untags all files in the menu.",
    "Alt_C copy file(s). Alt_M move file(s).",
    "Alt_D prompts for a new slideshow delay (seconds). Alt_Z toggles name display.",
    "Alt_R prompts for new filename to rename the file at the cursor; uses old ext.",
    "Alt_X prompts if you want to delete the file at the cursor; ESC or N aborts.",
    "Enter shows tagged files individually in the order they were tagged, or the",
    "   file at the cursor if no files are tagged. Left mouse button same as Enter",
    "   right mouse button same as ESC. Left mouse button shows file clicked on.",
    "Alt_Enter shows previous file if viewing marked file with Enter",
    "F1 gives this help screen.  F2 does a slideshow of the tagged files.",
    "F3 gives info about the file at the cursor.     F4 is 16/256 color mode toggle.",
    "F5/F6 decrease/increase resolution for normal and locked modes.",
    "F7 selects between Normal, Locked, and Auto resolution modes.",
    "Alt_F6 shows all modes. Alt_F7 sets hi-color mode.",
    "F8 toggles Wait, which waits for a keypress between images in multi-image GIFs.",
    "F9 prompts for a new path/ filespec for files.  Alt_F9 gives directory tree.",
    "F10 momentarily shows the current directory.",
    "Enter KAVO /? from the DOS command line for KAVO modes and command line help.",
    "For commands while viewing, press / or ? while picture is on the screen.",
    "Configuring KAVO: 'config' or 'ckavo configfile[.ext]' where default ext is CFG",
};

// Keeps the background colour bits 4-6 of the attribute and drops the text colour and bit 7.
uint8_t background() { return static_cast<uint8_t>(text_attribute() & 0x70); }

std::string mode_size(const ModeEntry& e) {
    return std::to_string(e.width) + "x" + std::to_string(e.height);
}

// The +1 skips the character byte: with 80 columns, row 2, column 20 gives (160 + 20) * 2 + 1 =
// 361.
uint8_t cell_attribute(int16_t row, int16_t col) {
    const auto offset = static_cast<uint16_t>((row * kTextColumns + col) * 2 + 1);
    return pc::read8(kTextSegment, offset);
}

// The view points into the entry itself and leaves out its closing zero byte, so it must not
// outlive the entry.
std::string_view shown_text(const FileEntry& e) { return {e.text.data(), kEntryShown}; }

void draw_title() {
    const ModeStructures& ms = mode_structures();
    // Memory is counted in banks of 64K, so 16 banks show as "1024K".
    const std::string left = std::to_string(uint32_t{ms.board_banks} * 64) + "K " +
                             std::string(text_of(std::span<const char>(ms.chipset_name))) + " " +
                             (settings.color256 ? "256 Color" : "16 Color");
    put_text(0, 0, message_attribute(), left);

    const std::string title = std::string(spec_pattern(text_of(std::span<const char>(menu_state.menu_spec)))) +
                              " FILES";
    // Centres the title, but keeps it at least two columns clear of the text on the left. "*.GIF
    // FILES" has 11 characters and starts at 40 - 5 = 35 unless the left text reaches past column
    // 33.
    const int col = std::max<int>(kTextColumns / 2 - static_cast<int>(title.size()) / 2,
                                  static_cast<int>(left.size()) + 2);
    put_text(0, static_cast<int16_t>(col), text_attribute(), title);

    // LOCK and AUTO share one column, so AUTO, written second, is the one seen if both are set.
    if (settings.locked_resolution) put_text(0, kResolutionColumn, message_attribute(), "LOCK");
    if (settings.auto_resolution) put_text(0, kResolutionColumn, message_attribute(), "AUTO");
    if (settings.wait_between_images) put_text(0, kWaitColumn, message_attribute(), "WAIT");
}

// The slots of the current colour class. The current one also gives the
// screen size that the mouse ranges follow.
void draw_slots() {
    const ModeList& list = current_class_list();
    const int16_t current = current_locked_index();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ModeEntry& e = list[i];
        // An unused slot is passed over but keeps its place, because the column comes from i. If
        // the current index points at such a slot, screen_width and screen_height stay as they
        // were.
        if (e.width == 0) continue;
        const bool is_current = static_cast<int16_t>(i) == current;
        put_text(1, static_cast<int16_t>(i * kSlotWidth),
                 is_current ? current_slot_attribute() : slot_attribute(), mode_size(e));
        if (is_current) {
            screen_mode.screen_width = e.width;
            screen_mode.screen_height = e.height;
        }
    }
}

}  // namespace

// Cuts after the last "\" or ":", so "C:\PIC\*.GIF" gives "*.GIF" and "C:*.*" gives "*.*"; a spec
// with neither comes back whole. The result is a view into the argument's text.
std::string_view spec_pattern(std::string_view spec) {
    const std::size_t split = spec.find_last_of("\\:");
    return split == std::string_view::npos ? spec : spec.substr(split + 1);
}

ModeList& current_class_list() {
    ModeStructures& ms = mode_structures();
    return settings.color256 ? ms.list_256 : ms.list_16;
}

// Returns a reference, so an assignment changes the setting itself. The index belongs to the list
// current_class_list() returns under the same color256 value; after a change of class both must be
// fetched again.
int16_t& current_locked_index() {
    return settings.color256 ? settings.locked_index_256 : settings.locked_index_16;
}

// Entry 45 on a page starting at 20 has offset 25, hence row 2 + 5 = 7 and column 20. An index
// below top would give a negative offset, so callers make sure that the entry is on the page
// first.
Cell entry_cell(int16_t index, int16_t top) {
    const int16_t offset = static_cast<int16_t>(index - top);
    return {static_cast<int16_t>(kFirstListRow + offset % kPageRows),
            static_cast<int16_t>(kColumnWidth * (offset / kPageRows))};
}

// Tests only the 80 places of the page, not the end of the list; draw_entry checks the count as
// well.
bool on_page(int16_t index, int16_t top) { return index >= top && index < top + kPageEntries; }

// Works out the colour from the tag and bar state instead of reading it back from the screen, so
// it is right even just after a tag has changed. toggle_bar does the reverse and relies on what is
// already shown.
void draw_entry(int16_t index) {
    const MenuState& m = menu_state;
    if (index < 0 || index >= m.count || !on_page(index, m.page_top)) return;
    uint8_t attribute = m.tagged[static_cast<std::size_t>(index)] ? tagged_attribute() : text_attribute();
    if (m.bar_shown && index == m.drawn_cursor) attribute ^= kBarXor;
    const Cell cell = entry_cell(index, m.page_top);
    put_text(cell.row, cell.col, attribute, shown_text(entry_at(index)));
}

// Blanks from column 0. A count of 65 or less leaves the memory figure standing; a negative count
// would turn into a huge length.
void blank_message(int16_t columns) {
    put_text(kMessageRow, 0, message_attribute(), std::string(static_cast<std::size_t>(columns), ' '));
}

void show_message(std::string_view text) {
    blank_message(kTextColumns);
    put_text(kMessageRow, 0, message_attribute(),
             text.substr(0, std::min<std::size_t>(text.size(), kTextColumns)));
}

void show_memory() {
    blank_message(kTextColumns);
    // Widened to 32 bits because the byte count outgrows 16: 0x9000 paragraphs are 589824 bytes.
    const uint32_t bytes = uint32_t{largest_free_block()} * 16;
    put_text(kMessageRow, kMemoryColumn, message_attribute(), "Memory=" + std::to_string(bytes));
}

namespace {
// Holds a message across a redraw, since draw_menu ends by writing the free memory over the
// message row.
std::string kept_message;
}  // namespace

void keep_message(std::string_view text) {
    kept_message = text;
    show_message(kept_message);
}

// Shows the kept message once and drops it, so the next redraw leaves the memory figure in place.
// With nothing kept the row is not touched.
void show_kept_message() {
    if (!kept_message.empty()) show_message(kept_message);
    kept_message.clear();
}

void forget_kept_message() { kept_message.clear(); }

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return out;
}

// Entries are placed by the arguments, not by menu_state.page_top, so callers set the page fields
// to match. The test against count matters for an empty list, where top and bottom are both 0 but
// entry 0 does not exist. Any bar on the old screen is gone afterwards, so the caller must bring
// bar_shown up to date, as move_cursor and show_bar do.
void draw_menu(int16_t top, int16_t bottom) {
    pointer_off();
    screen_context.menu_active = 1;
    screen_context.page_top = top;
    clear_text_screen(text_attribute());
    draw_title();
    draw_slots();
    for (int16_t i = top; i <= bottom && i < menu_state.count; ++i) {
        const Cell cell = entry_cell(i, top);
        const uint8_t attribute =
            menu_state.tagged[static_cast<std::size_t>(i)] ? tagged_attribute() : text_attribute();
        put_text(cell.row, cell.col, attribute, shown_text(entry_at(i)));
    }
    show_memory();
    put_text(23, 0, text_attribute(), kKeyLine1);
    put_text(24, 0, text_attribute(), kKeyLine2);
    hide_cursor(1);
    pointer_on();
}

// A second call undoes the first: 0x07 becomes 0x70 and then 0x07 again, so a tagged entry gets
// its own colour back without a look at the tags. This needs the entry to be on the screen
// already. The first cell's attribute is used for the whole entry, and the pointer is hidden
// before it is read because a text pointer can alter the cell it covers.
void toggle_bar(int16_t index, int16_t top, int16_t menu_form) {
    if (!on_page(index, top)) return;
    const PointerHidden hidden;
    const Cell cell = entry_cell(index, top);
    const auto attribute = static_cast<uint8_t>(cell_attribute(cell.row, cell.col) ^ kBarXor);
    if (menu_form) {
        put_text(cell.row, cell.col, attribute, shown_text(entry_at(index)));
    } else if (tree_screen.line) {
        put_text(cell.row, cell.col, attribute, tree_screen.line(index));
    }
}

void move_cursor(int16_t delta, int16_t tree) {
    MenuState& m = menu_state;
    const int16_t target = static_cast<int16_t>(std::clamp<int>(m.cursor + delta, 0, m.last));
    if (target < m.page_top || target > m.page_bottom) {
        // A step of at most one column needs the page to move by one column only: from page 0-79,
        // cursor 75 plus 20 gives 95, and the page becomes 20-99. Other moves start the page at
        // the target's own column.
        if (delta > 0 && delta <= kPageRows) {
            m.page_top = static_cast<int16_t>(m.page_top + kPageRows);
        } else {
            m.page_top = static_cast<int16_t>(kPageRows * (target / kPageRows));
        }
        m.page_bottom = static_cast<int16_t>(m.page_top + kPageEntries - 1);
        if (m.page_bottom > m.last) {
            m.page_bottom = m.last;
            // Near the end the page is set back so that the last column is its fourth. With last =
            // 199 and target 155, the page would be 140-219; it becomes 120-199, as 180 - 60 =
            // 120. In a short list, such as last = 45, the result would be negative and is held at
            // 0.
            m.page_top = static_cast<int16_t>(std::max(0, kPageRows * (m.last / kPageRows) - 60));
        }
        if (tree && tree_screen.draw) {
            tree_screen.draw(m.page_top, m.page_bottom);
        } else if (!tree) {
            draw_menu(m.page_top, m.page_bottom);
        }
        // The redraw has wiped the bar. Left at 1, this would make the code below toggle the old
        // entry and so draw a second bar there.
        m.bar_shown = 0;
    }
    m.cursor = target;
    // Nothing is done when the bar already stands on the cursor, since another toggle would erase
    // it. Otherwise the new entry is toggled on and the old one off, the latter only if a bar was
    // really drawn.
    if (m.cursor != m.drawn_cursor || !m.bar_shown) {
        toggle_bar(m.cursor, m.page_top, tree ? 0 : 1);
        if (m.bar_shown && m.drawn_cursor != m.cursor) toggle_bar(m.drawn_cursor, m.page_top, tree ? 0 : 1);
        m.bar_shown = 1;
        m.drawn_cursor = m.cursor;
    }
}

// Meant for a freshly drawn page without a bar, because toggling an entry that already has one
// would remove it. For an empty list bar_shown stays 0.
void show_bar() {
    MenuState& m = menu_state;
    m.bar_shown = 0;
    m.drawn_cursor = m.cursor;
    if (m.count == 0) return;
    toggle_bar(m.cursor, m.page_top, 1);
    m.bar_shown = 1;
}

void show_help_screen() {
    show_usage(kHelpLines, 0);
    // Stays 0 until draw_menu sets it again.
    screen_context.menu_active = 0;
}

void show_mode_screen() {
    pointer_off();
    screen_context.menu_active = 0;
    clear_text_screen(background());
    const ModeStructures& ms = mode_structures();
    struct ClassText {
        const ModeList* list;
        std::string_view name;
    };
    // The order counts: the loop below adds the colour depth to the sizes at index 2, the
    // hi-colour list. Each class takes three rows, so the headings fall on rows 0, 3 and 6 with
    // the sizes beneath them.
    const std::array<ClassText, 3> classes = {{
        {&ms.list_16, "16 "}, {&ms.list_256, "256 "}, {&ms.list_hi, "hi-"},
    }};
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const auto row = static_cast<int16_t>(3 * c);
        put_text(row, 0, text_attribute(),
                 "The following " + std::string(classes[c].name) + "color modes are in effect:");
        std::string line;
        for (const ModeEntry& e : *classes[c].list) {
            if (e.width == 0) break;
            line += mode_size(e);
            if (c == 2) {
                // Kinds 2 and 3 are named; any other kind in this list is shown as 16.7M.
                line += e.kind == 2 ? "x32K  " : e.kind == 3 ? "x64K  " : "x16.7M  ";
            } else {
                line += "   ";
            }
        }
        put_text(static_cast<int16_t>(row + 1), 0, text_attribute(), line);
    }
    hide_cursor(1);
    pointer_on();
}

// Splits the text at carriage returns and shows 24 lines a page, with the prompt on the row after
// the last line. An empty text still shows the prompt, on row 0.
void show_comment_pages(std::string_view text) {
    constexpr uint8_t kCommentAttribute = 7;
    constexpr int16_t kLinesPerPage = 24;
    auto finish_page = [](int16_t row) {
        put_text(row, 28, kCommentAttribute, "Press Enter to continue");
        get_input(INPUT_WAIT_SCAN);
        clear_text_screen(0);
    };
    pointer_off();
    screen_context.menu_active = 0;
    clear_text_screen(0);
    int16_t row = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\r', pos);
        if (end == std::string_view::npos) end = text.size();
        // A line longer than the screen is cut at its edge.
        const std::string_view line = text.substr(pos, std::min<std::size_t>(end - pos, kTextColumns));
        put_text(row++, 0, kCommentAttribute, line);
        pos = end + 1;
        // Takes a line feed after the carriage return as part of the same line end. In "A\r\nB"
        // the return is at 1, pos becomes 2 and then 3, where B starts. The bounds are tested
        // first because pos can be past the end here.
        if (end < text.size() && pos < text.size() && text[pos] == '\n') ++pos;
        // A full page waits only if more text follows; otherwise the call after the loop does it,
        // so a text of exactly 24 lines is prompted for once.
        if (row == kLinesPerPage && pos < text.size()) {
            finish_page(row);
            row = 0;
        }
    }
    finish_page(row);
}

}  // namespace kavo
