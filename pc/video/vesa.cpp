// VESA BIOS extensions: 4F00h controller information, 4F01h mode
// information, 4F02h set mode, 4F03h current mode, 4F05h window control.
// Boards without a VESA BIOS leave the registers unchanged.
#include <algorithm>
#include <array>

#include "pc/core/address_space.h"
#include "pc/video/adapter.h"
#include "pc/video/bios.h"
#include "pc/video/chipset.h"
#include "pc/video/modes.h"
#include "pc/video/rom.h"

namespace pc {
namespace {

// Answers the INT 10h calls with AH = 4Fh from the board profile, the mode table and the adapter.
// vesa_call picks the handler by AL; a handler takes its arguments from Regs and leaves 004Fh in
// AX for success or 014Fh for failure. The two information calls build a zeroed block here and
// copy it to the caller's ES:DI in one go, so fields that are not set read as 0. The window call
// counts positions in the granularity that the mode information reports, so both must take it from
// the same profile field.
constexpr uint16_t kOk = 0x004F;
constexpr uint16_t kFailed = 0x014F;
constexpr size_t kInfoBlock = 256;       // VBE 1.x controller block; 512 when the caller asks "VBE2"
constexpr size_t kInfoBlockVbe2 = 512;
constexpr size_t kModeBlock = 256;

// Mode attributes: supported, extended information, colour, graphics.
constexpr uint16_t kModeAttributes = 0x001B;

// Memory models.
constexpr uint8_t kModelPlanar = 3, kModelPacked = 4, kModelDirect = 6;

// Fields go in at byte offsets, low byte first whatever the host's own byte order. The caller must
// keep the offset plus the field's width within N.
template <size_t N>
struct Block {
    std::array<uint8_t, N> bytes{};
    void u8(size_t at, uint8_t v) { bytes[at] = v; }
    void u16(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // The offset word comes before the segment word, as a real-mode program loads a far pointer.
    void far(size_t at, uint16_t seg, uint16_t off) {
        u16(at, off);
        u16(at + 2, seg);
    }
};

void controller_info(Regs& r) {
    const BoardProfile& b = board();
    uint32_t addr = linear(r.es, r.di);
    // The request must be read before the block is copied out, since the answer goes over the same
    // bytes.
    bool vbe2 = b.vesa_version >= 0x0200 && read8(addr) == 'V' && read8(addr + 1) == 'B' && read8(addr + 2) == 'E' &&
                read8(addr + 3) == '2';
    Block<kInfoBlockVbe2> blk;
    std::copy_n("VESA", 4, blk.bytes.begin());
    blk.u16(0x04, b.vesa_version);
    blk.far(0x06, rom::kSegment, rom::kOemString);
    blk.u16(0x0A, 0);  // capabilities: 6-bit DAC, VGA compatible
    blk.far(0x0E, rom::kSegment, rom::kModeList);
    // Memory is counted in 64 KB units, so a 1024 KB board reports 16.
    blk.u16(0x12, static_cast<uint16_t>(b.memory_kb / 64));
    if (vbe2) {
        blk.u16(0x14, 0x0100);
        blk.far(0x16, rom::kSegment, rom::kVendorName);
        blk.far(0x1A, rom::kSegment, rom::kProductName);
        blk.far(0x1E, rom::kSegment, rom::kProductRevision);
    }
    // A caller that did not write "VBE2" may have set aside only 256 bytes, and a longer copy
    // would run over what follows them.
    copy_in(addr, std::span(blk.bytes).first(vbe2 ? kInfoBlockVbe2 : kInfoBlock));
    r.ax = kOk;
}

struct PixelFormat {
    uint8_t bits, model;
    std::array<uint8_t, 8> fields;  // red size/pos, green size/pos, blue size/pos, reserved size/pos
};

PixelFormat pixel_format(const ModeSpec& m) {
    // Red at bit 0 puts blue at bit 16; any other red position puts blue at bit 0. Only the 24-bit
    // and 32-bit layouts use this pair.
    uint8_t rp = m.red_pos, bp = static_cast<uint8_t>(m.red_pos == 0 ? 16 : 0);
    switch (m.layout) {
        case Layout::Planar4: return {4, kModelPlanar, {}};
        case Layout::Packed4: return {4, kModelPacked, {}};
        case Layout::Bits8: return {8, kModelPacked, {}};
        case Layout::Bits15: return {15, kModelDirect, {5, 10, 5, 5, 5, 0, 1, 15}};
        case Layout::Bits16: return {16, kModelDirect, {5, 11, 6, 5, 5, 0, 0, 0}};
        case Layout::Bits24: return {24, kModelDirect, {8, rp, 8, 8, 8, bp, 0, 0}};
        case Layout::Bits32: return {32, kModelDirect, {8, rp, 8, 8, 8, bp, 8, 24}};
        default: return {0, 0, {}};
    }
}

void mode_info(Regs& r) {
    // Bits 14 and 15 are request flags and not part of the number, so 4101h finds the same mode as
    // 0101h.
    const ModeSpec* m = find_vesa_mode(r.cx & 0x3FFF);
    if (!m) {
        r.ax = kFailed;
        return;
    }
    const BoardProfile& b = board();
    PixelFormat pf = pixel_format(*m);
    Block<kModeBlock> blk;
    uint32_t need = mode_memory_bytes(*m);
    bool fits = need <= adapter.vram.size();
    // A mode too big for the installed memory is still described and the call succeeds, but bit 0
    // (supported) is cleared: 001Bh becomes 001Ah.
    blk.u16(0x00, fits ? kModeAttributes : static_cast<uint16_t>(kModeAttributes & ~1));
    blk.u8(0x02, b.window_a_attributes);
    blk.u8(0x03, b.window_b_attributes);
    blk.u16(0x04, b.window_granularity_kb);
    blk.u16(0x06, 64);
    blk.u16(0x08, b.window_a_attributes ? 0xA000 : 0);
    blk.u16(0x0A, b.window_b_attributes ? 0xA000 : 0);
    blk.far(0x0C, 0, 0);  // no far window function: use 4F05h
    blk.u16(0x10, m->pitch);
    blk.u16(0x12, m->width);
    blk.u16(0x14, m->height);
    blk.u8(0x16, 8);
    blk.u8(0x17, mode_char_height(*m));
    blk.u8(0x18, m->layout == Layout::Planar4 ? 4 : 1);
    blk.u8(0x19, pf.bits);
    blk.u8(0x1A, 1);
    blk.u8(0x1B, pf.model);
    blk.u8(0x1C, 0);
    // Counts the further pages after the first: 1048576 bytes with 307200 needed give 3 - 1 = 2.
    // The fits test also keeps the subtraction from wrapping when not even one page fits.
    blk.u8(0x1D, static_cast<uint8_t>(fits ? std::min<size_t>(adapter.vram.size() / need - 1, 255) : 0));
    blk.u8(0x1E, 1);
    for (size_t i = 0; i < pf.fields.size(); ++i) blk.u8(0x1F + i, pf.fields[i]);
    copy_in(linear(r.es, r.di), blk.bytes);
    r.ax = kOk;
}

void window_control(Regs& r) {
    const BoardProfile& b = board();
    int window = r.bl();
    uint8_t attributes = window == 0 ? b.window_a_attributes : window == 1 ? b.window_b_attributes : 0;
    // Bit 0 of the attributes says that the window exists. A BL above 1 was given attributes of 0,
    // so it fails here too.
    if (!(attributes & 1) || r.bh() > 1 || !chipset().set_window) {
        r.ax = kFailed;
        return;
    }
    const uint32_t granularity = static_cast<uint32_t>(b.window_granularity_kb) * 1024;
    if (r.bh() == 1) {  // the position the window shows now (A writes, B reads)
        r.dx = static_cast<uint16_t>((window == 0 ? adapter.write_base : adapter.read_base) / granularity);
        r.ax = kOk;
        return;
    }
    uint32_t base = static_cast<uint32_t>(r.dx) * granularity;
    // In planar modes one address reaches four planes, so the range is a quarter of memory: with 1
    // MB and 64 KB granularity, DX 0 to 3 are accepted and 4 fails.
    uint32_t space = adapter.mode.layout == Layout::Planar4 ? static_cast<uint32_t>(adapter.vram.size() / 4)
                                                            : static_cast<uint32_t>(adapter.vram.size());
    if (base >= space) {
        r.ax = kFailed;
        return;
    }
    chipset().set_window(window, base);
    r.ax = kOk;
}

}  // namespace

void vesa_call(Regs& r) {
    if (!board().vesa_version) return;
    switch (r.al()) {
        case 0x00: controller_info(r); break;
        case 0x01: mode_info(r); break;
        case 0x02:
            if (r.bx & 0x4000) {  // linear frame buffer: not offered
                r.ax = kFailed;
                break;
            }
            r.ax = set_mode(r.bx, true) ? kOk : kFailed;
            break;
        case 0x03:
            r.bx = (adapter.mode_number & kVesaFlag) ? static_cast<uint16_t>(adapter.mode_number & 0x3FFF)
                                                     : adapter.mode_number;
            r.ax = kOk;
            break;
        case 0x05: window_control(r); break;
        // AX stays as it came, for example 4F04h; with no 4Fh in AL the caller sees that the
        // function is not supported.
        default: break;
    }
}

}  // namespace pc
