/*
 * Lets a later run adopt the graphics screen that an earlier one left, by way of a fixed-size
 * binary file. Going out, write_handoff gathers the globals with current_handoff, packs them with
 * to_bytes and replaces the file. Coming in, load_handoff reads the bytes, and take_handoff
 * unpacks them and has handoff_fits compare them with the mode lists and the live display before
 * it changes a global. take_mode then has to run before take_rest, which reads the
 * settings.color256 and screen_mode it has just set.
 */
#include "viewer/startup/handoff.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

HandoffRecord handoff_record;

namespace {

constexpr int16_t LOADED = 3;
constexpr uint8_t kLargestKind = 5;
constexpr uint16_t kPaletteEntries = 256;
constexpr int16_t kListLength = static_cast<int16_t>(kModeListLength);
constexpr uint16_t kReadDacBlock = 0x1017;

// All four registers count: VESA modes share AX = 4F02h and are told apart by BX.
bool same_call(const ModeEntry& e, const ScreenMode& m) {
    return e.reg_ax == m.reg_ax && e.reg_bx == m.reg_bx && e.reg_cx == m.reg_cx && e.reg_dx == m.reg_dx;
}

// The entry of the mode lists whose mode the record describes: the same
// set-mode registers, size and kind.
const ModeEntry* entry_of(const ScreenMode& m) {
    const ModeStructures& block = mode_structures();
    for (const ModeList* list : {&block.list_256, &block.list_16, &block.list_hi}) {
        for (const ModeEntry& e : *list) {
            // Width 0 marks an empty slot; without this test a zero-filled record could match one
            // and pass as a real mode.
            if (e.width != 0 && same_call(e, m) && e.width == m.screen_width && e.height == m.screen_height &&
                e.kind == m.kind) {
                return &e;
            }
        }
    }
    return nullptr;
}

// The fields of ScreenMode that only the mode decides are as loading the
// entry makes them; the picture's fields stay within the mode.
bool mode_fits(const ScreenMode& m, const ModeEntry& e, uint8_t banks_needed) {
    // The layout is computed afresh from the list entry for the record's own visible size, so
    // line_limit and banks_needed below are compared with values for the same picture.
    const ModeLayout expected = mode_layout(e, m.visible_width, m.visible_height, m.kind != 0);
    const ScreenMode& x = expected.mode;
    const bool same_layout = m.bytes_per_line == x.bytes_per_line && m.bits_per_pixel == x.bits_per_pixel &&
                             m.bytes_per_pixel == x.bytes_per_pixel && m.component_bits == x.component_bits &&
                             m.granularity_factor == x.granularity_factor && m.planes == x.planes &&
                             m.bank_count == x.bank_count;
    // Margins may equal the screen size but not pass it: on a 640-pixel-wide mode left = 640 is
    // accepted and 641 refused. line_limit may be lower than the computed one, but neither 0 nor
    // higher.
    const bool within = m.visible_width <= m.screen_width && m.visible_height <= m.screen_height &&
                        m.line_limit != 0 && m.line_limit <= x.line_limit && m.shown_lines <= m.line_limit &&
                        m.left >= 0 && m.left <= m.screen_width && m.top >= 0 && m.top <= m.screen_height;
    const bool flags = m.dac_palette <= 1 && m.order_321 >= 0 && m.order_321 <= 1 &&
                       m.odd_banks_high == (current_chipset().odd_banks_high ? 1 : 0);
    return same_layout && within && flags && banks_needed >= expected.banks_needed;
}

bool rest_fits(const HandoffRecord& r, const ModeEntry& e) {
    const auto in_list = [](int16_t i) { return i >= 0 && i < kListLength; };
    const bool named = std::find(r.file_name.begin(), r.file_name.end(), '\0') != r.file_name.end();
    // A count may be 256 but an index only 255, hence the two different comparisons for
    // color_count and contrast_color. The name needs a NUL among its 50 bytes.
    return r.color_count <= kPaletteEntries && r.contrast_color < kPaletteEntries && in_list(r.locked_index_256) &&
           in_list(r.locked_index_16) && r.chipset_index == mode_selection.chipset_index &&
           r.window_a == e.window_a && r.window_b == e.window_b &&
           (r.ati_port == 0 || r.ati_port == rom_ati_port()) && named;
}

// The display's 256 DAC colours (INT 10h 1017h), as 8-bit components.
std::optional<ColorMap> read_dac() {
    const FarBlock block(kPaletteEntries * 3);
    // Segment 0 means the block could not be allocated; take_handoff turns the empty result into
    // NO_MEMORY.
    if (block.segment() == 0) return std::nullopt;
    pc::Regs r;
    r.ax = kReadDacBlock;
    r.bx = 0;
    r.cx = kPaletteEntries;
    r.es = block.segment();
    r.dx = 0;
    pc::int10(r);
    ColorMap colors{};
    const uint32_t base = pc::linear(block.segment(), 0);
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        // DAC components have 6 bits, so the shift scales 0..63 to 0..252: 63 becomes 252, not
        // 255. Entry 10 is read from offsets 30 to 32.
        const auto component = [&](uint32_t c) { return static_cast<uint8_t>(pc::read8(base + 3 * i + c) << 2); };
        colors[i] = Rgb{component(0), component(1), component(2)};
    }
    return colors;
}

// Every global that the record's mode decides, as if the mode had been set
// for a picture the size of the visible area.
void take_mode(const ScreenMode& m) {
    screen_mode = m;
    image_header.width = m.visible_width;
    image_header.height = m.visible_height;
    surface.mode_line_limit = m.line_limit;
    surface.odd_banks_high = m.odd_banks_high;
    surface.packed16 = m.kind == 0 && m.planes == 1;
    surface.linear_screen = m.kind != 0 || surface.packed16;
    surface.buffered = 0;
    surface.dest_segment = kWindowSegment;
    settings.color256 = m.kind != 0;
    row_source.target_kind = m.kind;
    // A margin already flagged as given keeps its value; otherwise the record's position is taken
    // over.
    if (!settings.left_margin_given) settings.left_margin = m.left;
    if (!settings.top_margin_given) settings.top_margin = m.top;
}

void take_rest(const HandoffRecord& r) {
    image_header.color_count = r.color_count;
    palette_state.colors_in_use = r.color_count;
    palette_state.contrast_color = r.contrast_color;
    palette_state.text_fg = static_cast<uint8_t>(r.contrast_color);
    palette_state.text_bg = 0;
    settings.locked_index_256 = r.locked_index_256;
    settings.locked_index_16 = r.locked_index_16;
    mode_selection.chipset_index = r.chipset_index;
    surface.banks_needed = r.banks_needed;
    chipset_state.window_a = r.window_a;
    chipset_state.window_b = r.window_b;
    chipset_state.ati_port = r.ati_port;
    if (settings.color256 && settings.locked_index_256 == 0) {
        use_bios_font();
    } else {
        use_builtin_font();
    }
    pointer.fill_color = screen_mode.bytes_per_pixel > 1 ? 0xFF : palette_state.text_fg;
    mode_selection.graphics_on = 1;
    // The record does not say which bank the earlier run mapped last, so none may be assumed.
    surface.bank_set = kBankUnknown;
}

int16_t failed(int16_t status) {
    set_text(settings.file_spec, kHandoffFile);
    return status;
}

}  // namespace

// The offsets have to stay in step with handoff_from_bytes, and the last field ends at 52 + 50 =
// 102. Signed indices are stored as two's complement: -1 becomes FFh FFh and reads back as -1.
HandoffBytes to_bytes(const HandoffRecord& r) {
    HandoffBytes out{};
    to_bytes(r.screen_mode, std::span<uint8_t, kScreenModeBytes>(out.data(), kScreenModeBytes));
    put_le16(out, 38, r.color_count);
    put_le16(out, 40, r.contrast_color);
    put_le16(out, 42, static_cast<uint16_t>(r.locked_index_256));
    put_le16(out, 44, static_cast<uint16_t>(r.locked_index_16));
    out[46] = r.chipset_index;
    out[47] = r.banks_needed;
    out[48] = r.window_a;
    out[49] = r.window_b;
    put_le16(out, 50, r.ati_port);
    std::memcpy(out.data() + 52, r.file_name.data(), kHandoffNameSize);
    return out;
}

// Only unpacks: out-of-range values come through unchanged, so a record from a file has to pass
// handoff_fits before use.
HandoffRecord handoff_from_bytes(std::span<const uint8_t, kHandoffSize> in) {
    HandoffRecord r;
    from_bytes(in.first<kScreenModeBytes>(), r.screen_mode);
    r.color_count = get_le16(in, 38);
    r.contrast_color = get_le16(in, 40);
    r.locked_index_256 = static_cast<int16_t>(get_le16(in, 42));
    r.locked_index_16 = static_cast<int16_t>(get_le16(in, 44));
    r.chipset_index = in[46];
    r.banks_needed = in[47];
    r.window_a = in[48];
    r.window_b = in[49];
    r.ati_port = get_le16(in, 50);
    std::memcpy(r.file_name.data(), in.data() + 52, kHandoffNameSize);
    return r;
}

HandoffRecord current_handoff() {
    HandoffRecord r;
    r.screen_mode = screen_mode;
    // Normalised to 0 or 1, because mode_fits compares it with exactly those values.
    r.screen_mode.odd_banks_high = surface.odd_banks_high ? 1 : 0;
    if (settings.full_screen_handoff) {
        r.screen_mode.visible_width = screen_mode.screen_width;
        r.screen_mode.visible_height = screen_mode.screen_height;
        r.screen_mode.left = 0;
        r.screen_mode.top = 0;
    }
    r.color_count = image_header.color_count;
    r.contrast_color = palette_state.contrast_color;
    r.locked_index_256 = settings.locked_index_256;
    r.locked_index_16 = settings.locked_index_16;
    r.chipset_index = static_cast<uint8_t>(mode_selection.chipset_index);
    // The field is one byte, so the count is clamped instead of wrapping: 300 is stored as 255,
    // where a plain cast would give 44.
    r.banks_needed = static_cast<uint8_t>(std::clamp<int16_t>(surface.banks_needed, 0, UINT8_MAX));
    r.window_a = chipset_state.window_a;
    r.window_b = chipset_state.window_b;
    r.ati_port = chipset_state.ati_port;
    set_text_cut(r.file_name, text_of(std::span<const char>(settings.file_spec)));
    return r;
}

bool handoff_fits(const HandoffRecord& r) {
    const ScreenMode& m = r.screen_mode;
    if (m.kind > kLargestKind || m.reg_ax == kAdapter8514) return false;
    const ModeEntry* entry = entry_of(m);
    // The tests run left to right and entry is dereferenced only after the null test;
    // display_in_mode comes last, when the record has proved consistent with a list entry.
    return entry != nullptr && mode_fits(m, *entry, r.banks_needed) && rest_fits(r, *entry) &&
           display_in_mode(m.reg_ax, m.reg_bx);
}

int16_t take_handoff(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHandoffSize) return FILE_ERROR;
    const HandoffRecord record = handoff_from_bytes(bytes.first<kHandoffSize>());
    if (!handoff_fits(record)) return FILE_ERROR;
    // Read before the first global changes, so that running out of memory leaves the state as it
    // was.
    const std::optional<ColorMap> colors = read_dac();
    if (!colors) return NO_MEMORY;

    palette_state.current_palette = *colors;
    palette_state.saved_palette = *colors;
    // single_file tests this flag after showing a picture and then widens the visible area to the
    // whole screen with zero margins.
    settings.screen_restored = 1;
    settings.locked_resolution++;
    image_header.map_count++;
    take_mode(record.screen_mode);
    take_rest(record);
    handoff_record = record;
    return LOADED;
}

int16_t load_handoff() {
    const std::string name(kHandoffFile);
    uint16_t handle = 0;
    if (pc::dos::open(name.c_str(), pc::dos::kOpenRead, handle) != pc::dos::kOk) return failed(CANT_OPEN);
    HandoffBytes bytes{};
    uint16_t count = 0;
    const int16_t read = pc::dos::read(handle, bytes, count);
    // Closed before the result is looked at, so the failure path does not leave the handle open.
    pc::dos::close(handle);
    if (read != pc::dos::kOk) return failed(FILE_ERROR);
    // Only the bytes really read are passed on; the zero-filled rest of the buffer would otherwise
    // hide a short file.
    const int16_t taken = take_handoff(std::span<const uint8_t>(bytes.data(), count));
    return is_error(taken) ? failed(taken) : taken;
}

int16_t write_handoff(int16_t result) {
    if (is_error(result)) {
        report_error(result, settings.file_spec.data());
        return result;
    }
    const std::string name(kHandoffFile);
    const HandoffBytes bytes = to_bytes(current_handoff());
    uint16_t handle = 0;
    bool whole = false;
    // Written beside the old record and put in its place only when whole.
    if (pc::dos::replace_begin(name.c_str(), handle) == pc::dos::kOk) {
        uint16_t count = 0;
        // DOS reports success with a smaller count when the disk fills up, so both have to be
        // checked before the commit.
        if (pc::dos::write(handle, bytes, count) == pc::dos::kOk && count == bytes.size()) {
            whole = pc::dos::replace_commit(handle) == pc::dos::kOk;
        } else {
            pc::dos::replace_abandon(handle);
        }
    }
    if (whole) return result;
    // A record of an earlier run does not describe the screen kept now.
    pc::dos::remove(name.c_str());
    console_line("Can't open output file, disk may be full");
    return OUTPUT_FULL;
}

}  // namespace kavo
