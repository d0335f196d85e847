// Video BIOS entry: mode set and query, cursor and text services, palette
// and DAC functions, font, EGA, display combination and functionality
// information. VESA functions are in vesa.cpp.
#include "pc/video/bios.h"

#include <algorithm>
#include <array>

#include "pc/core/address_space.h"
#include "pc/core/host.h"
#include "pc/video/adapter.h"
#include "pc/video/chipset.h"
#include "pc/video/modes.h"
#include "pc/video/rom.h"

namespace pc {

// Serves the video BIOS calls: int10 offers each one to the board's handler, then to the chip
// set's, and only then picks a service by AH. Text services write character and attribute bytes
// straight into display memory and do nothing outside text modes. Cursor positions, cursor shape
// and active page are kept in the BIOS data area and copied from there or alongside it into the
// CRTC registers. Mode sets look up a ModeSpec, check that it fits display memory and hand it to
// apply_mode.
void vesa_call(Regs& r);  // vesa.cpp

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
// A page needs 80 * 25 * 2 = 4000 bytes; rounding up to 4096 leaves 96 unused bytes after each.
constexpr uint32_t kPageBytes = 4096;

bool text_mode() { return adapter.mode.layout == Layout::Text; }

// ---- Text services (text mode only; graphics modes draw their own text).

uint32_t cell_offset(uint8_t page, int row, int col) {
    // Two bytes per cell, with the page wrapped to 0-7: page 1, row 2, column 3 is 4096 + 163 * 2
    // = 4422.
    return (page & 7) * kPageBytes + static_cast<uint32_t>((row * kColumns + col) * 2);
}

// A null attribute changes the character and keeps the cell's colours.
void put_cell(uint8_t page, int row, int col, uint8_t ch, const uint8_t* attribute) {
    uint32_t off = cell_offset(page, row, col);
    adapter.vram[off] = ch;
    if (attribute) adapter.vram[off + 1] = *attribute;
}

struct CursorPos {
    int row, col;
};

// The stored word has the row in its high byte and the column in its low byte: 0C05h is row 12,
// column 5.
CursorPos cursor(uint8_t page) {
    uint16_t v = bda::get16(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
    return {v >> 8, v & 0xFF};
}

void sync_crtc_cursor() {
    uint8_t page = bda::get8(bda::kActivePage);
    CursorPos c = cursor(page);
    // The CRTC counts cells, not bytes, hence half the page size: page 1, row 2, column 3 gives
    // 2048 + 163 = 2211 (08A3h), split into 08h and A3h.
    uint32_t location = page * (kPageBytes / 2) + static_cast<uint32_t>(c.row * kColumns + c.col);
    adapter.crtc.value[crtc::kCursorHigh] = static_cast<uint8_t>(location >> 8);
    adapter.crtc.value[crtc::kCursorLow] = static_cast<uint8_t>(location);
}

// Any page's position can be stored, but the CRTC follows the active page, so moving the cursor of
// a hidden page leaves the visible one where it is.
void set_cursor(uint8_t page, int row, int col) {
    bda::put16(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)), static_cast<uint16_t>((row << 8) | col));
    sync_crtc_cursor();
}

// Programs give cursor lines for an 8-line cell (06h-07h is the usual
// underline); as a VGA BIOS does, they are scaled to the 16-line cell.
void set_cursor_shape(const Regs& r) {
    // Stored before scaling, so that AH=03h returns the lines the program asked for.
    bda::put16(bda::kCursorShape, static_cast<uint16_t>((r.ch() << 8) | r.cl()));
    // Bit 5 of the start line hides the cursor; it is taken out before scaling and put back
    // afterwards.
    uint8_t hide = r.ch() & 0x20;
    int start = r.ch() & 0x1F, end = r.cl() & 0x1F;
    if (start < 8 && end < 8) {
        if (end == 7 && start >= 6) {
            start = 13, end = 14;
        } else {
            start *= 2;
            end = std::min(end * 2 + 1, 15);
        }
    }
    adapter.crtc.value[crtc::kCursorStart] = static_cast<uint8_t>(hide | start);
    adapter.crtc.value[crtc::kCursorEnd] = static_cast<uint8_t>(end);
}

// AH=06h (up) and 07h (down): scroll the window by AL lines (0 = clear),
// filling with blanks of attribute BH.
void scroll(const Regs& r, bool up) {
    if (!text_mode()) return;
    int top = r.ch(), left = r.cl();
    // Corners beyond the screen are clipped, so DH=FFh means the last row.
    int bottom = std::min<int>(r.dh(), kRows - 1), right = std::min<int>(r.dl(), kColumns - 1);
    if (top > bottom || left > right) return;
    uint8_t page = bda::get8(bda::kActivePage);
    int height = bottom - top + 1;
    // A count larger than the window would only bring in blanks, so it is treated like 0.
    int lines = (r.al() == 0 || r.al() > height) ? height : r.al();
    uint8_t fill_attr = r.bh();
    for (int i = 0; i < height; ++i) {
        // Rows are visited starting at the edge the text moves towards, so each source row is read
        // before it is overwritten. Scrolling rows 0-24 up by one copies row 1 to row 0 first, and
        // row 24, whose source would be row 25, is blanked last.
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        for (int col = left; col <= right; ++col) {
            bool blank = up ? from > bottom : from < top;
            if (blank) {
                put_cell(page, row, col, 0x20, &fill_attr);
            } else {
                uint32_t src = cell_offset(page, from, col);
                put_cell(page, row, col, adapter.vram[src], &adapter.vram[src + 1]);
            }
        }
    }
}

// AH=09h/0Ah: character (and attribute) CX times from the cursor, which
// does not move; the run stops at the end of the screen.
void write_repeated(const Regs& r, bool with_attr) {
    if (!text_mode()) return;
    uint8_t page = r.bh() & 7;
    CursorPos c = cursor(page);
    uint8_t attribute = r.bl();
    int position = c.row * kColumns + c.col;
    // From row 24, column 70 the position is 1990, which leaves room for 10 characters.
    int count = std::min<int>(r.cx, kRows * kColumns - position);
    // Counting in linear positions lets the run carry on into the next row.
    for (int i = 0; i < count; ++i, ++position)
        put_cell(page, position / kColumns, position % kColumns, r.al(), with_attr ? &attribute : nullptr);
}

// Works on the active page and leaves attributes alone, so new text takes the colours already in
// the cells.
void teletype(uint8_t ch) {
    if (!text_mode()) return;
    uint8_t page = bda::get8(bda::kActivePage);
    CursorPos c = cursor(page);
    switch (ch) {
        // Returns at once, as the cursor does not move.
        case 0x07: host().bell(); return;
        // Stops at column 0 and erases nothing.
        case 0x08: c.col = std::max(0, c.col - 1); break;
        case 0x0D: c.col = 0; break;
        case 0x0A: ++c.row; break;
        default:
            put_cell(page, c.row, c.col, ch, nullptr);
            // Writing in column 79 moves to the next row at once, which may trigger the scroll
            // below.
            if (++c.col == kColumns) {
                c.col = 0;
                ++c.row;
            }
    }
    if (c.row == kRows) {
        // The new bottom line takes its colour from the old one at the cursor's column, so it has
        // to be read before scrolling.
        uint32_t attr_off = cell_offset(page, kRows - 1, c.col) + 1;
        Regs s;
        // Builds an AH=06h request for one line, with 184Fh (row 24, column 79) as the lower right
        // corner.
        s.ax = 0x0601;
        s.bx = static_cast<uint16_t>(adapter.vram[attr_off] << 8);
        s.dx = static_cast<uint16_t>(((kRows - 1) << 8) | (kColumns - 1));
        scroll(s, true);
        c.row = kRows - 1;
    }
    set_cursor(page, c.row, c.col);
}

// Only the display start moves; no cell is copied or cleared. The data area holds the start in
// bytes and the CRTC in cells: for page 2, 8192 and 4096.
void select_page(uint8_t page) {
    if (!text_mode() || page > 7) return;
    bda::put8(bda::kActivePage, page);
    bda::put16(bda::kPageStart, static_cast<uint16_t>(page * kPageBytes));
    uint16_t start = static_cast<uint16_t>(page * kPageBytes / 2);
    adapter.crtc.value[crtc::kStartHigh] = static_cast<uint8_t>(start >> 8);
    adapter.crtc.value[crtc::kStartLow] = static_cast<uint8_t>(start);
    // Each page has its own cursor position, so the CRTC cursor has to be set again for the new
    // page.
    sync_crtc_cursor();
}

// ---- Palette (AH=10h).

uint32_t es_dx(const Regs& r) { return linear(r.es, r.dx); }

// Functions 00h-03h work on every board. Those that read registers back or use the DAC need a VGA
// and otherwise leave the registers unchanged.
void palette_call(Regs& r) {
    const bool vga = board().vga;
    Dac& d = adapter.dac;
    switch (r.al()) {
        // Sets the register directly, so the palette source bit that guards port writes does not
        // matter here.
        case 0x00: set_palette_register(r.bl(), r.bh()); break;
        case 0x01: adapter.attr.set(attr::kOverscan, r.bh()); break;
        case 0x02:
            // The table has 17 bytes: 16 palette registers, then the overscan colour.
            for (int i = 0; i < 16; ++i) set_palette_register(i, read8(es_dx(r) + static_cast<uint32_t>(i)));
            adapter.attr.set(attr::kOverscan, read8(es_dx(r) + 16));
            break;
        case 0x03: {
            uint8_t mc = adapter.attr.value[attr::kModeControl];
            // Bit 3 of mode control makes attribute bit 7 mean blinking; BL=0 makes it bright
            // background instead.
            adapter.attr.set(attr::kModeControl, static_cast<uint8_t>(r.bl() ? mc | 0x08 : mc & ~0x08));
            break;
        }
        case 0x07:
            if (vga) r.set_bh(palette_register(r.bl()));
            break;
        case 0x08:
            if (vga) r.set_bh(adapter.attr.value[attr::kOverscan]);
            break;
        case 0x09:
            if (!vga) break;
            for (int i = 0; i < 16; ++i) write8(es_dx(r) + static_cast<uint32_t>(i), palette_register(i));
            write8(es_dx(r) + 16, adapter.attr.value[attr::kOverscan]);
            break;
        case 0x10:
            // Red comes in DH, green in CH and blue in CL; the DAC holds 6 bits of each.
            if (vga) d.rgb[r.bl()] = {static_cast<uint8_t>(r.dh() & 0x3F), static_cast<uint8_t>(r.ch() & 0x3F),
                                      static_cast<uint8_t>(r.cl() & 0x3F)};
            break;
        case 0x12:  // ES:DX -> CX entries from BX; the index wraps at 256
            if (!vga) break;
            // With at most 256 entries none is written twice. BX=250 and CX=10 fill 250-255 and
            // then 0-3.
            for (uint32_t i = 0; i < std::min<uint32_t>(r.cx, 256); ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    d.rgb[(r.bx + i) & 0xFF][c] = read8(es_dx(r) + i * 3 + c) & 0x3F;
            break;
        case 0x15:
            if (!vga) break;
            r.set_dh(d.rgb[r.bl()][0]);
            r.set_ch(d.rgb[r.bl()][1]);
            r.set_cl(d.rgb[r.bl()][2]);
            break;
        case 0x17:
            if (!vga) break;
            for (uint32_t i = 0; i < std::min<uint32_t>(r.cx, 256); ++i)
                for (uint32_t c = 0; c < 3; ++c) write8(es_dx(r) + i * 3 + c, d.rgb[(r.bx + i) & 0xFF][c]);
            break;
        case 0x18:
            if (vga) d.pel_mask = r.bl();
            break;
        case 0x19:
            if (vga) r.set_bl(d.pel_mask);
            break;
        default: break;
    }
}

// ---- Information functions.

void font_information(Regs& r) {  // AX=1130h
    // This is the current mode's character height, returned in CX whichever font BH asks for.
    uint8_t height = static_cast<uint8_t>(bda::get16(bda::kCharHeight));
    switch (r.bh()) {
        case 0x01: r.es = vector(0x43).seg; r.bp = vector(0x43).off; break;
        case 0x03: r.es = rom::kSegment; r.bp = rom::kFont8x8; break;
        // The second half of the 8x8 font, starting at character 128, 1024 bytes in.
        case 0x04: r.es = rom::kSegment; r.bp = static_cast<uint16_t>(rom::kFont8x8 + 128 * 8); break;
        case 0x06: r.es = rom::kSegment; r.bp = rom::kFont8x16; break;
        // BH=00h and the values not listed get the font that vector 1Fh points to.
        default: r.es = vector(0x1F).seg; r.bp = vector(0x1F).off; break;
    }
    r.cx = height;
    r.set_dl(bda::get8(bda::kRows));
}

void ega_information(Regs& r) {  // AH=12h BL=10h
    r.set_bh(0);     // colour
    r.set_bl(3);     // 256 KB
    r.set_ch(0);     // feature bits
    r.set_cl(0x09);  // switches: enhanced colour display
}

void display_combination(Regs& r) {  // AX=1A00h
    // AL stays unchanged when the call is not supported, and callers detect support by finding 1Ah
    // in it.
    if (!board().vga || r.al() != 0) return;
    r.set_al(0x1A);
    r.bx = 0x0008;  // VGA with colour display, no second display
}

void functionality(Regs& r) {  // AX=1B00h, ES:DI -> 64 bytes
    if (!board().vga || r.bx != 0) return;
    // Built here in full and copied out in one go; bytes not set below are reported as 0.
    std::array<uint8_t, 64> b{};
    auto put16 = [&b](size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0, rom::kFunctionality);
    put16(2, rom::kSegment);
    b[4] = bda::get8(bda::kMode);
    put16(5, bda::get16(bda::kColumns));
    put16(7, bda::get16(bda::kPageSize));
    put16(9, bda::get16(bda::kPageStart));
    // Eight words from offset 11 end at 26, just before the cursor shape at 1Bh.
    for (uint16_t p = 0; p < 8; ++p) put16(11 + 2 * p, bda::get16(static_cast<uint16_t>(bda::kCursorPos + 2 * p)));
    put16(0x1B, bda::get16(bda::kCursorShape));
    b[0x1D] = bda::get8(bda::kActivePage);
    put16(0x1E, bda::get16(bda::kCrtcPort));
    // The data area holds the number of the last row, so 24 is reported as 25 rows.
    b[0x22] = static_cast<uint8_t>(bda::get8(bda::kRows) + 1);
    put16(0x23, bda::get16(bda::kCharHeight));
    b[0x25] = 0x08;  // VGA colour display
    const ModeSpec& m = adapter.mode;
    // Layouts other than these report 0 colours.
    uint16_t colors = m.layout == Layout::Bits8 ? 256 : m.layout == Layout::Text || m.layout == Layout::Planar4 ? 16 : 0;
    put16(0x27, colors);
    b[0x29] = m.layout == Layout::Text ? 8 : 1;
    // Codes 0 to 3 stand for 200, 350, 400 and 480 scan lines; heights in between take the next
    // higher code.
    b[0x2A] = m.height <= 200 ? 0 : m.height <= 350 ? 1 : m.height <= 400 ? 2 : 3;
    b[0x31] = 3;  // 256 KB or more
    copy_in(linear(r.es, r.di), b);
    r.set_al(0x1B);
}

}  // namespace

const ModeSpec& current_mode() { return adapter.mode; }

// On failure nothing has changed and the old mode stays. The flag keeps a chip number apart from a
// BIOS mode with the same number.
bool set_chip_mode(uint8_t number, bool keep_memory) {
    const ModeSpec* m = find_chip_mode(number);
    if (!m || mode_memory_bytes(*m) > adapter.vram.size()) return false;
    apply_mode(*m, static_cast<uint16_t>(number | kChipModeFlag), keep_memory);
    return true;
}

bool set_mode(uint16_t number, bool vesa) {
    uint16_t plain = static_cast<uint16_t>(number & (vesa ? 0x3FFF : 0x7F));
    // The keep-memory flag is bit 15 for VESA and bit 7 otherwise: 8101h is mode 101h and 83h is
    // mode 3, both without clearing.
    bool keep = vesa ? (number & 0x8000) != 0 : (number & 0x80) != 0;
    const ModeSpec* m = nullptr;
    // A VESA request below 100h uses the BIOS table and is recorded without the VESA flag.
    if (vesa && plain >= 0x100) m = find_vesa_mode(plain);
    else m = find_bios_mode(plain);
    // Checked before apply_mode, so an unknown or too large mode leaves the current one in place.
    if (!m || mode_memory_bytes(*m) > adapter.vram.size()) return false;
    apply_mode(*m, vesa && plain >= 0x100 ? static_cast<uint16_t>(plain | kVesaFlag) : plain, keep);
    return true;
}

void int10(Regs& r) {
    // A handler that returns true ends the call, so a board can replace even standard functions,
    // and it comes before the chip set. Either may have no handler.
    if (board().bios_call && board().bios_call(r)) return;
    if (chipset().bios_call && chipset().bios_call(r)) return;
    switch (r.ah()) {
        case 0x00: set_mode(r.al(), false); break;
        case 0x01: set_cursor_shape(r); break;
        // Clamped so that later writes at the cursor stay inside the page: row 30 becomes 24.
        case 0x02: set_cursor(r.bh(), std::min<int>(r.dh(), kRows - 1), std::min<int>(r.dl(), kColumns - 1)); break;
        case 0x03: {
            CursorPos c = cursor(r.bh());
            r.dx = static_cast<uint16_t>((c.row << 8) | c.col);
            r.cx = bda::get16(bda::kCursorShape);
            break;
        }
        case 0x05: select_page(r.al()); break;
        case 0x06: scroll(r, true); break;
        case 0x07: scroll(r, false); break;
        case 0x08:
            if (text_mode()) {
                CursorPos c = cursor(r.bh());
                uint32_t off = cell_offset(r.bh(), c.row, c.col);
                // The attribute goes to AH and the character to AL.
                r.ax = static_cast<uint16_t>((adapter.vram[off + 1] << 8) | adapter.vram[off]);
            }
            break;
        case 0x09: write_repeated(r, true); break;
        case 0x0A: write_repeated(r, false); break;
        case 0x0E: teletype(r.al()); break;
        case 0x0F:
            r.set_al(bda::get8(bda::kMode));
            r.set_ah(static_cast<uint8_t>(bda::get16(bda::kColumns)));
            r.set_bh(bda::get8(bda::kActivePage));
            break;
        case 0x10: palette_call(r); break;
        case 0x11:
            if (r.al() == 0x30) font_information(r);
            break;
        case 0x12:
            if (r.bl() == 0x10) ega_information(r);
            break;
        case 0x1A: display_combination(r); break;
        case 0x1B: functionality(r); break;
        case 0x4F: vesa_call(r); break;
        // Unknown functions return with all registers as they came.
        default: break;
    }
}

}  // namespace pc
