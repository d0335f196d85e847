/*
 * Merges keyboard bytes and mouse clicks into one stream of key codes. get_input looks at the
 * keyboard first and at the mouse only when no key byte is ready. A new press goes through
 * poll_click, which turns it into a text cell, and translate_click, which picks the zones of the
 * screen now showing; the resulting ZoneHit tells get_input whether to return a code, push a scan
 * code back or change the resolution setting. input_state carries the half-read extended key and
 * the click latch from one call to the next.
 */
#include "viewer/runtime/input.h"

#include <array>
#include <span>

#include "pc/core/host.h"
#include "pc/services/keyboard.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

InputState input_state;
ScreenContext screen_context;

namespace {

int16_t fold_upper(int16_t byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<int16_t>(byte - ('a' - 'A')) : byte;
}

// What a click on a zone stands for.
enum class Hit : uint8_t {
    Ignored,     // no zone: as if no button were down
    Code,        // value is returned at once
    Scan,        // value is an extended key's scan code, pushed back; 0 is returned
    Resolution,  // value is a ResolutionChoice; KEY_MODE_PICKED is returned
};

// A default ZoneHit is a miss, so a lookup that finds nothing needs no special value.
struct ZoneHit {
    Hit kind = Hit::Ignored;
    int16_t value = 0;
};

constexpr ZoneHit code(int16_t value) { return {Hit::Code, value}; }
constexpr ZoneHit scan(int16_t value) { return {Hit::Scan, value}; }
constexpr ZoneHit kIgnored{};

// Based on int16_t so that a choice fits ZoneHit::value and can be cast back in get_input.
enum ResolutionChoice : int16_t { kLocked, kAuto, kNormal };
constexpr ZoneHit resolution(ResolutionChoice choice) { return {Hit::Resolution, choice}; }

// A run of columns first..last on one row.
struct Zone {
    int16_t first;
    int16_t last;
    ZoneHit hit;
};

// Both ends of a zone count as inside, and the first match wins. Columns between labels, such as
// column 5 of row 23, are ignored.
ZoneHit zone_at(std::span<const Zone> zones, int16_t col) {
    for (const Zone& z : zones) {
        if (col >= z.first && col <= z.last) return z.hit;
    }
    return kIgnored;
}

// The menu's two status lines:
// "SPACE=Tag/UnTag ENTER=Show ESC=Quit F1=Help F2=Slides F3=Info F4=EGA/VGA  <-  ->"
// "F5/F6=+/-Res F7=Lock/Auto/Norm F8=Wait F9=Path AltF9=DIRS F10=ShowPath PgUp PgDn"
constexpr std::array<Zone, 11> kStatusRow23 = {{
    {0, 4, code(KEY_SPACE)},
    {6, 8, scan(SCAN_ALT_T)},
    {10, 14, scan(SCAN_ALT_U)},
    {16, 25, code(KEY_ENTER)},
    {27, 34, code(KEY_ESCAPE)},
    {36, 42, scan(SCAN_F1)},
    {44, 52, scan(SCAN_F2)},
    {54, 60, scan(SCAN_F3)},
    {62, 71, scan(SCAN_F4)},
    {74, 75, scan(SCAN_LEFT)},
    {78, 79, scan(SCAN_RIGHT)},
}};

// The columns follow the second status line quoted above character by character, so the text and
// this table must change together. Lock, Auto and Norm lie within the F7 label but each sets its
// choice directly.
constexpr std::array<Zone, 12> kStatusRow24 = {{
    {0, 1, scan(SCAN_F5)},
    {3, 4, scan(SCAN_F6)},
    {13, 14, scan(SCAN_F7)},
    {16, 19, resolution(kLocked)},
    {21, 24, resolution(kAuto)},
    {26, 29, resolution(kNormal)},
    {31, 37, scan(SCAN_F8)},
    {39, 45, scan(SCAN_F9)},
    {47, 56, scan(SCAN_ALT_F9)},
    {58, 69, scan(SCAN_F10)},
    {71, 74, scan(SCAN_PGUP)},
    {76, 79, scan(SCAN_PGDN)},
}};

constexpr std::array<Zone, 1> kTreeSaveZone = {{{0, 15, scan(SCAN_ALT_S)}}};

constexpr std::array<Zone, 2> kTitleRow = {{
    {0, 29, scan(SCAN_F4)},
    {30, 79, scan(SCAN_F9)},
}};

// A click on a mode slot picks that slot of the current colour class when
// the entry is in use.
ZoneHit mode_slot(int16_t col) {
    // Slots are ten columns wide: column 37 is slot 3.
    const int16_t slot = static_cast<int16_t>(col / 10);
    if (slot < 0 || slot >= static_cast<int16_t>(kModeListLength)) return code(KEY_REFUSED);
    ModeStructures& ms = mode_structures();
    const ModeList& list = settings.color256 ? ms.list_256 : ms.list_16;
    // Width 0 means the slot is unused; it must be refused before the locked index is changed
    // below.
    if (list[static_cast<std::size_t>(slot)].width == 0) return code(KEY_REFUSED);
    (settings.color256 ? settings.locked_index_256 : settings.locked_index_16) = slot;
    return code(KEY_MODE_PICKED);
}

ZoneHit menu_zones(int16_t mode, int16_t col, int16_t row) {
    const bool tree = mode == INPUT_TREE;
    switch (row) {
    case 0:
        return zone_at(kTitleRow, col);
    case 1:
        // Drive letters sit three columns apart in the tree: column 7 gives 'A' + 2, which is 'C'.
        // In the menu the same row holds the mode slots.
        return tree ? code(static_cast<int16_t>('A' + col / 3)) : mode_slot(col);
    case kMessageRow:
        return code(KEY_OUTSIDE);
    case 23:
        return zone_at(kStatusRow23, col);
    case 24:
        // In the tree, the first 16 columns stand for Alt-S and hide the F5, F6, F7 and Lock zones
        // that the menu has there.
        if (tree && col <= 15) return zone_at(kTreeSaveZone, col);
        return zone_at(kStatusRow24, col);
    default:
        break;
    }
    // The list is laid out in columns of 20 entries, each 20 characters wide. With page_top 40, a
    // click at column 45, row 5 gives entry 40 + 40 + 3 = 83, returned as 2131.
    if (row >= 2 && row <= 21) {
        return code(static_cast<int16_t>(KEY_ENTRY_CLICK + screen_context.page_top +
                                          (col / 20) * 20 + (row - 2)));
    }
    return kIgnored;
}

// The menu's help screen: zones on its labels; a click elsewhere on a row is
// either ignored or Enter.
struct HelpRow {
    int16_t row;
    std::array<Zone, 2> zones;
    bool elsewhere_enter;
};

// Fills the second place of a help row with one label; no screen column is -1, so it cannot match.
constexpr Zone kNoZone{-1, -1, {}};

constexpr std::array<HelpRow, 12> kMenuHelpRows = {{
    {5, {{{0, 4, scan(SCAN_ALT_T)}, {26, 30, scan(SCAN_ALT_U)}}}, false},
    {6, {{{0, 4, scan(SCAN_ALT_C)}, {20, 24, scan(SCAN_ALT_M)}}}, false},
    {7, {{{0, 4, scan(SCAN_ALT_D)}, {51, 55, scan(SCAN_ALT_Z)}}}, false},
    {8, {{{0, 4, scan(SCAN_ALT_R)}, kNoZone}}, true},
    {9, {{{0, 4, scan(SCAN_ALT_X)}, kNoZone}}, true},
    {14, {{{28, 29, scan(SCAN_F2)}, kNoZone}}, true},
    {15, {{{0, 1, scan(SCAN_F3)}, {48, 49, scan(SCAN_F4)}}}, false},
    {16, {{{0, 1, scan(SCAN_F5)}, {3, 4, scan(SCAN_F6)}}}, false},
    {17, {{{0, 1, scan(SCAN_F7)}, kNoZone}}, true},
    {19, {{{0, 1, scan(SCAN_F8)}, kNoZone}}, true},
    {20, {{{0, 1, scan(SCAN_F9)}, {48, 53, scan(SCAN_ALT_F9)}}}, false},
    {21, {{{0, 1, scan(SCAN_F10)}, kNoZone}}, true},
}};

ZoneHit menu_help_zones(int16_t col, int16_t row) {
    for (const HelpRow& hr : kMenuHelpRows) {
        if (hr.row != row) continue;
        const ZoneHit hit = zone_at(hr.zones, col);
        if (hit.kind != Hit::Ignored) return hit;
        return hr.elsewhere_enter ? code(KEY_ENTER) : kIgnored;
    }
    // Rows without a table entry act as Enter over their whole width.
    return code(KEY_ENTER);
}

// The viewing loop's command screen, row 0 its title. Rows whose command
// needs a one-byte-per-pixel mode are listed with `byte_pixels_only`.
struct CommandRow {
    int16_t row;
    ZoneHit hit;
    bool byte_pixels_only;
};

constexpr std::array<CommandRow, 21> kCommandRows = {{
    {3, code('A'), true},          {4, code('B'), true},   {5, code('C'), true},
    {6, code('D'), true},          {8, code('F'), true},   {9, code('G'), true},
    {10, code('I'), true},         {11, code('M'), true},  {12, code('P'), true},
    {13, code('R'), true},         {14, code('S'), false}, {15, code('T'), false},
    {16, code('U'), true},         {17, code('V'), true},  {18, code('W'), true},
    {19, code('Z'), false},        {20, code('<'), true},  {21, code('>'), true},
    {23, scan(SCAN_ALT_F), false}, {24, scan(SCAN_ALT_X), false},
    {25, scan(SCAN_ALT_F10), true},
}};

constexpr int16_t kTargaRow = 7;

ZoneHit picture_zones(int16_t col, int16_t row, bool left, bool right) {
    // With no command screen up, the picture itself has no zones: the button alone decides.
    if (!input_state.help_shown) {
        if (right) return code('/');
        return left ? code(KEY_ENTER) : kIgnored;
    }
    if (right) return code(KEY_ESCAPE);
    const int16_t bytes_per_pixel = screen_mode.bytes_per_pixel;
    // The active width grows with the pixel size: columns 0 to 23 at one byte a pixel, 0 to 46 at
    // two.
    if (col > 23 * bytes_per_pixel) return kIgnored;
    // Tested apart from the table because the command depends on the reader; when it is not
    // offered, this row ends as Enter.
    if (row == kTargaRow && screen_context.expand_offered) return code('E');
    for (const CommandRow& cr : kCommandRows) {
        if (cr.row != row) continue;
        // A command the mode cannot run leaves the loop and counts as Enter, not as a miss.
        if (cr.byte_pixels_only && bytes_per_pixel != 1) break;
        return cr.hit;
    }
    return code(KEY_ENTER);
}

ZoneHit translate_click(int16_t mode, int16_t col, int16_t row, uint16_t buttons) {
    const bool left = (buttons & MOUSE_LEFT) != 0;
    const bool right = (buttons & MOUSE_RIGHT) != 0;
    // The order of these tests matters: both buttons together mean Escape on every screen, and in
    // INPUT_POLL a right click is Escape before picture_zones could turn it into '/'.
    if (left && right) return code(KEY_ESCAPE);
    if (mode == INPUT_POLL && right) return code(KEY_ESCAPE);
    if (mode_selection.graphics_on) return picture_zones(col, row, left, right);
    if (right && (mode == INPUT_TREE || input_state.help_shown)) return code(KEY_ESCAPE);
    if (input_state.help_shown) return menu_help_zones(col, row);
    // A right click in the plain menu also arrives here and gets the same code as a left one.
    return menu_zones(mode, col, row);
}

void apply_resolution(ResolutionChoice choice) {
    // At most one of the two flags is set; kNormal clears both.
    settings.locked_resolution = choice == kLocked ? 1 : 0;
    settings.auto_resolution = choice == kAuto ? 1 : 0;
}

// One look at the mouse: the zone hit of a new press, or kIgnored.
ZoneHit poll_click(int16_t mode) {
    mouse_read();
    const uint16_t buttons = input_state.mouse_buttons & (MOUSE_LEFT | MOUSE_RIGHT);
    if (buttons == 0) {
        input_state.click_latch = 0;
        return kIgnored;
    }
    if (input_state.click_latch) return kIgnored;
    // Latched even if the press hits nothing, so dragging a held button onto a label does not
    // trigger it.
    input_state.click_latch = 1;
    // A text column is 8 driver units wide: mouse_x 100 is column 12.
    const int16_t col = static_cast<int16_t>(input_state.mouse_x / 8);
    const int16_t row = static_cast<int16_t>(input_state.mouse_y / mouse_cell_height());
    const ZoneHit hit = translate_click(mode, col, row, buttons);
    if (hit.kind != Hit::Ignored) input_state.last_was_click = 1;
    return hit;
}

void count_slide_key(int16_t byte) {
    if (byte == KEY_SPACE) {
        ++input_state.pause_count;
    } else {
        ++input_state.other_key_count;
    }
}

}  // namespace

// A pending scan code counts as ready, otherwise the second half of an extended key would wait for
// another key press.
bool key_byte_available() { return input_state.pending_scan >= 0 || pc::key_available(); }

int16_t read_key_byte() {
    if (input_state.pending_scan >= 0) {
        const int16_t scan_code = input_state.pending_scan;
        input_state.pending_scan = -1;
        return scan_code;
    }
    const uint16_t key = pc::read_key();
    const auto ascii = static_cast<int16_t>(key & 0xFF);
    // The character is in the low byte and the scan code in the high one. Cursor up, 0x4800,
    // returns 0 now and 0x48 on the next call.
    if (ascii == 0) input_state.pending_scan = static_cast<int16_t>(key >> 8);
    return ascii;
}

void push_scan_code(int16_t scan_code) {
    // A pushed key with the scan code in its character byte reads back as
    // that one byte.
    pc::push_key(static_cast<uint16_t>(scan_code & 0xFF));
}

int16_t get_input(int16_t mode) {
    for (;;) {
        if (key_byte_available()) {
            input_state.last_was_click = 0;
            int16_t byte = fold_upper(read_key_byte());
            // These callers get the 0 of an extended key and fetch its scan code themselves with
            // read_key_byte.
            if (mode == INPUT_WAIT || mode == INPUT_TREE) return byte;
            // Counted before the scan code is read, so an extended key counts once, as another
            // key.
            if (settings.slide_show) count_slide_key(byte);
            if (byte == 0) byte = fold_upper(read_key_byte());
            return byte;
        }
        if (input_state.mouse_present) {
            const ZoneHit hit = poll_click(mode);
            switch (hit.kind) {
            case Hit::Code:
                return hit.value;
            case Hit::Scan:
                // The 0 returned here and the pushed byte together look like the two reads of an
                // extended key.
                push_scan_code(hit.value);
                return 0;
            case Hit::Resolution:
                apply_resolution(static_cast<ResolutionChoice>(hit.value));
                return KEY_MODE_PICKED;
            case Hit::Ignored:
                break;
            }
        }
        if (mode == INPUT_POLL) return 0;
        // Reached only in the waiting modes; hands control to the host between looks.
        pc::host().idle(pc::Idle::Key);
    }
}

}  // namespace kavo
