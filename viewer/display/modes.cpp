// Mode selection: scanning the lists at start-up, choosing an entry for a
// picture, loading it into ScreenMode, setting the mode and stepping.
#include "viewer/display/modes.h"

#include <algorithm>

#include "pc/core/regs.h"
#include "pc/services/mouse.h"
#include "pc/video/bios.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"

namespace kavo {

ModeSelection mode_selection;

namespace {

constexpr uint16_t kTextMode = 3;
constexpr uint16_t kBiosMode13 = 0x13;
constexpr uint16_t kGetMode = 0x0F00;        // INT 10h: AL = the current mode
constexpr uint16_t kVesaSetMode = 0x4F02;
constexpr uint16_t kVesaOk = 0x004F;
constexpr uint16_t kVesaCurrentMode = 0x4F03;
constexpr uint16_t kVesaModeBits = 0x3FFF;   // the mode number without its flag bits
constexpr uint8_t kMonoTextMode = 7;
constexpr uint16_t kEverexSetMode = 0x0070;  // BL = the mode
constexpr uint16_t kVideo7SetMode = 0x6F05;  // BL = the mode
constexpr uint8_t kMaxBankCount = 128;   // largest power of two that bank_count holds

ModeList& list_of(ModeListId id) {
    ModeStructures& block = mode_structures();
    switch (id) {
        case ModeListId::List256: return block.list_256;
        case ModeListId::List16: return block.list_16;
        case ModeListId::ListHi: break;
    }
    return block.list_hi;
}

// Maxima and default index of one list. `tall` is set (never cleared) when an
// entry is taller than `tall_above`; the default index follows the last
// entry not taller than `default_up_to`.
void scan_list(const ModeList& list, uint16_t tall_above, uint16_t default_up_to,
               int16_t& tall, int16_t& default_index, uint16_t& max_height,
               uint16_t& max_width) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ModeEntry& e = list[i];
        if (e.height == 0) continue;
        if (e.height > tall_above) tall = 1;
        if (!settings.locked_resolution && e.height <= default_up_to)
            default_index = static_cast<int16_t>(i);
        if (e.height > max_height) {
            max_height = e.height;
            max_width = e.width;
        }
    }
}

// Automatic resolution: the first entry that holds the picture; the largest
// used entry when none does.
ModeEntry& smallest_holding(ModeList& list, uint16_t width, uint16_t height) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].width == 0) return list[i == 0 ? 0 : i - 1];
        if (list[i].width >= width && list[i].height >= height) return list[i];
    }
    return list.back();
}

ModeEntry& locked_entry() {
    ModeStructures& block = mode_structures();
    auto index = [](int16_t i) { return static_cast<std::size_t>(std::clamp<int16_t>(i, 0, 9)); };
    return settings.color256 ? block.list_256[index(settings.locked_index_256)]
                             : block.list_16[index(settings.locked_index_16)];
}

struct PixelFormat {
    uint8_t bits, bytes, component_bits;
};

PixelFormat pixel_format(uint8_t kind, bool packed) {
    switch (kind) {
        case 0: return {static_cast<uint8_t>(packed ? 4 : 1), 1, 2};
        case 2: return {15, 2, 8};
        case 3: return {16, 2, 8};
        case 4: return {24, 3, 8};
        case 5: return {32, 4, 8};
        default: return {8, 1, 8};  // kind 1 (and any unknown kind) as 256 colours
    }
}

uint16_t compute_line_limit(const ModeEntry& e, uint8_t bank_count, bool color256) {
    if (e.lines != 0) return e.lines;
    if (e.bytes_per_line == 0) return 0;  // nothing can be drawn in such a mode
    if (color256) {
        const uint32_t lines = (uint32_t{bank_count} * 65536u / e.bytes_per_line) * e.planes;
        return static_cast<uint16_t>(lines);
    }
    if (e.width == 1024) return 768;
    if (e.width == 1280) return 1024;
    return static_cast<uint16_t>(std::min<uint32_t>(65536u / e.bytes_per_line, 0xFFFF));
}

// The mode the BIOS reports (INT 10h 0Fh), without the keep-memory bit.
uint8_t bios_mode() {
    pc::Regs q;
    q.ax = kGetMode;
    pc::int10(q);
    return static_cast<uint8_t>(q.al() & 0x7F);
}

// The BIOS mode number that a set-mode call of the BIOS's own or the
// Everex or Video7 form asks for; false for calls of other forms.
bool bios_mode_asked(uint16_t ax, uint16_t bx, uint8_t& mode) {
    if (ax == kEverexSetMode || ax == kVideo7SetMode) {
        mode = static_cast<uint8_t>(bx & 0x7F);
    } else if ((ax >> 8) == 0) {
        mode = static_cast<uint8_t>(ax & 0x7F);
    } else {
        return false;
    }
    return true;
}

// Whether the mode asked for by a mode-set call is the one the BIOS now
// reports: a board without the mode leaves the old one in place (VESA says
// so in AX). Calls of other forms cannot be checked and count as taken.
bool mode_took(uint16_t ax, uint16_t bx, uint16_t returned_ax) {
    if (ax == kVesaSetMode) return returned_ax == kVesaOk;
    uint8_t wanted = 0;
    return !bios_mode_asked(ax, bx, wanted) || bios_mode() == wanted;
}


}  // namespace

bool locate_entry(const ModeEntry* entry, ModeListId& list, int16_t& index) {
    for (ModeListId id : {ModeListId::List256, ModeListId::List16, ModeListId::ListHi}) {
        const ModeList& l = list_of(id);
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (&l[i] == entry) {
                list = id;
                index = static_cast<int16_t>(i);
                return true;
            }
        }
    }
    return false;
}

void scan_mode_lists() {
    ModeSelection& sel = mode_selection;
    sel.max_height_256 = sel.max_width_256 = sel.max_height_16 = sel.max_width_16 = 0;
    if (settings.vga_present && !settings.locked_resolution && settings.color256 == 0)
        settings.color256 = 1;
    const ModeStructures& block = mode_structures();
    scan_list(block.list_256, 200, 480, surface.banking_enabled, settings.locked_index_256,
              sel.max_height_256, sel.max_width_256);
    scan_list(block.list_16, 350, 350, sel.tall_16, settings.locked_index_16,
              sel.max_height_16, sel.max_width_16);
}

ModeEntry* choose_mode(int16_t mode_number) {
    ModeStructures& block = mode_structures();
    if (settings.vga_present && mode_number >= 1 && mode_number <= 10)
        return &block.list_256[static_cast<std::size_t>(mode_number - 1)];
    if (mode_number >= 11 && mode_number <= 20)
        return &block.list_16[static_cast<std::size_t>(mode_number - 11)];

    const uint16_t width = image_header.width;
    const uint16_t height = image_header.height;
    if (settings.auto_resolution) {
        const ModeSelection& sel = mode_selection;
        if (settings.color256 && height > sel.max_height_256 &&
            sel.max_height_256 < sel.max_height_16)
            start_temporary_16_color();
        // An empty 256-colour list has nothing to offer: use the 16-colour
        // list for this picture, as for a picture too tall for it.
        if (settings.color256 && block.list_256[0].width == 0 && block.list_16[0].width != 0)
            start_temporary_16_color();
        return &smallest_holding(settings.color256 ? block.list_256 : block.list_16, width,
                                 height);
    }
    if (settings.locked_resolution) return &locked_entry();
    if (!settings.color256) return &locked_entry();
    if (surface.banking_enabled && (width > 320 || height > 200)) return &locked_entry();
    return &block.list_256[0];
}

void start_temporary_16_color() {
    settings.color256 = 0;
    mode_selection.temporary_16_color = 1;
}

void end_temporary_16_color() {
    if (!mode_selection.temporary_16_color) return;
    mode_selection.temporary_16_color = 0;
    settings.color256 = 1;
}

ModeLayout mode_layout(const ModeEntry& entry, uint16_t width, uint16_t height, bool color256) {
    ModeLayout layout;
    ScreenMode& m = layout.mode;
    m.reg_ax = entry.reg_ax;
    m.reg_bx = entry.reg_bx;
    m.reg_cx = entry.reg_cx;
    m.reg_dx = entry.reg_dx;
    m.kind = entry.kind;
    m.dac_palette = entry.dac_palette;
    m.planes = entry.planes;
    // A granularity of 0 (a bad configuration) counts as 64 KB.
    m.granularity_factor = static_cast<uint8_t>(64 / (entry.granularity_kb ? entry.granularity_kb : 64));

    m.screen_width = entry.width;
    m.screen_height = entry.height;
    // A 360-wide mode is taken as an unchained four-plane layout.
    m.bytes_per_line = entry.width == 360 ? entry.bytes_per_line / 4 : entry.bytes_per_line;

    // BIOS mode 13h is one 64 KB window on every board: it has no banks.
    const uint16_t board_banks = entry.reg_ax == kBiosMode13 ? 1 : mode_structures().board_banks;
    const uint16_t banks = entry.banks ? entry.banks : board_banks;
    m.bank_count = static_cast<uint8_t>(std::clamp<uint16_t>(banks, 1, kMaxBankCount));

    m.line_limit = compute_line_limit(entry, m.bank_count, color256);
    layout.packed16 = entry.colors == 16 && entry.planes == 1;

    const PixelFormat format = pixel_format(entry.kind, layout.packed16 != 0);
    m.bits_per_pixel = format.bits;
    m.bytes_per_pixel = format.bytes;
    m.component_bits = format.component_bits;

    m.shown_lines = std::min(m.line_limit, height);
    m.visible_width = std::min(width, m.screen_width);
    m.visible_height = std::min(height, m.screen_height);

    const uint32_t spanned = uint32_t{std::max(m.screen_height, height)} * m.bytes_per_line;
    layout.banks_needed = static_cast<int16_t>(spanned / 65536u + 1);
    return layout;
}

void load_mode(const ModeEntry& entry) {
    ScreenMode& m = screen_mode;
    const ModeLayout layout = mode_layout(entry, image_header.width, image_header.height, settings.color256 != 0);
    // The margins, the odd-bank flag and the component order are not the
    // entry's: they stay as they are.
    const ScreenMode kept = m;
    m = layout.mode;
    m.odd_banks_high = kept.odd_banks_high;
    m.unused = kept.unused;
    m.left = kept.left;
    m.top = kept.top;
    m.order_321 = kept.order_321;

    surface.mode_line_limit = m.line_limit;
    surface.packed16 = layout.packed16;
    surface.banks_needed = layout.banks_needed;
    chipset_state.window_a = entry.window_a;
    chipset_state.window_b = entry.window_b;
}

int16_t set_video_mode(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    ai_close();
    if (ax == kAdapter8514) {
        if (ai_open(bx) < 0) return NO_8514;
        mode_selection.graphics_on = 1;
        use_builtin_font();
        pointer.fill_color = palette_state.text_fg;
        return 0;
    }

    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int10(r);
    if (!mode_took(ax, bx, r.ax)) return MODE_NOT_SUPPORTED;
    after_mode_set(ax);

    if (ax == kTextMode) {
        mode_selection.graphics_on = 0;
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 400;
        screen_mode.bytes_per_line = 640;
        screen_mode.bytes_per_pixel = 1;
    } else {
        mode_selection.graphics_on = 1;
        if (settings.color256 && ax == kBiosMode13)
            use_bios_font();
        else
            use_builtin_font();
        surface.linear_screen =
            (settings.color256 && !mode_selection.temporary_16_color) || surface.packed16;
        if (settings.locked_index_256 > 0 || settings.locked_index_16 > 1) {
            surface.bank_wanted = 0;
            surface.bank_set = kBankUnknown;
        } else {
            surface.bank_set = 0;
        }
        surface.plane_state = 0;
        // Prompts, messages and the pointer's fill use the mode's white: the
        // brightest palette entry, or all bits set in direct-colour modes.
        pointer.fill_color = screen_mode.bytes_per_pixel > 1 ? 0xFF : palette_state.text_fg;
    }
    set_mouse_ranges();
    return 0;
}

void set_mouse_ranges() {
    if (!input_state.mouse_present || surface.adapter_interface) return;
    pc::mouse_set_x_range(0, static_cast<int16_t>(screen_mode.screen_width - 1));
    pc::mouse_set_y_range(0, static_cast<int16_t>(screen_mode.screen_height - 1));
}

bool display_in_mode(uint16_t ax, uint16_t bx) {
    if (ax == kAdapter8514) return false;
    if (ax == kVesaSetMode) {
        pc::Regs q;
        q.ax = kVesaCurrentMode;
        pc::int10(q);
        return q.ax == kVesaOk && (q.bx & kVesaModeBits) == (bx & kVesaModeBits);
    }
    const uint8_t current = bios_mode();
    uint8_t wanted = 0;
    if (bios_mode_asked(ax, bx, wanted)) return current == wanted;
    return current > kTextMode && current != kMonoTextMode;
}

ModeEntry* step_mode(int16_t direction) {
    ModeListId id{};
    int16_t index = 0;
    if (!locate_entry(mode_selection.current_entry, id, index)) return nullptr;
    const int next = index + (direction > 0 ? 1 : -1);
    if (next < 0 || next >= static_cast<int>(kModeListLength)) return nullptr;
    ModeEntry& entry = list_of(id)[static_cast<std::size_t>(next)];
    if (entry.width == 0) return nullptr;
    mode_selection.current_entry = &entry;
    return &entry;
}

}  // namespace kavo
