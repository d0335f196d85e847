#include "viewer/display/surface.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/core/address_space.h"
#include "pc/video/planar_run.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/planar_loops.h"
#include "viewer/display/plane_words.h"
#include "viewer/display/vga_registers.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"

namespace kavo {

ScreenMode screen_mode;
SurfaceState surface;

void to_bytes(const ScreenMode& m, std::span<uint8_t, kScreenModeBytes> out) {
    put_le16(out, 0, m.screen_height);
    put_le16(out, 2, m.screen_width);
    put_le16(out, 4, m.bytes_per_line);
    put_le16(out, 6, m.visible_width);
    put_le16(out, 8, m.visible_height);
    out[10] = m.bits_per_pixel;
    out[11] = m.bytes_per_pixel;
    out[12] = m.kind;
    out[13] = m.component_bits;
    out[14] = m.odd_banks_high;
    out[15] = m.granularity_factor;
    out[16] = m.dac_palette;
    out[17] = m.planes;
    out[18] = m.bank_count;
    out[19] = m.unused;
    put_le16(out, 20, static_cast<uint16_t>(m.left));
    put_le16(out, 22, static_cast<uint16_t>(m.top));
    put_le16(out, 24, m.line_limit);
    put_le16(out, 26, m.shown_lines);
    put_le16(out, 28, static_cast<uint16_t>(m.order_321));
    put_le16(out, 30, m.reg_ax);
    put_le16(out, 32, m.reg_bx);
    put_le16(out, 34, m.reg_cx);
    put_le16(out, 36, m.reg_dx);
}

void from_bytes(std::span<const uint8_t, kScreenModeBytes> in, ScreenMode& m) {
    m.screen_height = get_le16(in, 0);
    m.screen_width = get_le16(in, 2);
    m.bytes_per_line = get_le16(in, 4);
    m.visible_width = get_le16(in, 6);
    m.visible_height = get_le16(in, 8);
    m.bits_per_pixel = in[10];
    m.bytes_per_pixel = in[11];
    m.kind = in[12];
    m.component_bits = in[13];
    m.odd_banks_high = in[14];
    m.granularity_factor = in[15];
    m.dac_palette = in[16];
    m.planes = in[17];
    m.bank_count = in[18];
    m.unused = in[19];
    m.left = static_cast<int16_t>(get_le16(in, 20));
    m.top = static_cast<int16_t>(get_le16(in, 22));
    m.line_limit = get_le16(in, 24);
    m.shown_lines = get_le16(in, 26);
    m.order_321 = static_cast<int16_t>(get_le16(in, 28));
    m.reg_ax = get_le16(in, 30);
    m.reg_bx = get_le16(in, 32);
    m.reg_cx = get_le16(in, 34);
    m.reg_dx = get_le16(in, 36);
}

}  // namespace kavo

namespace kavo {

namespace {

constexpr uint32_t kBankSize = 0x10000;
constexpr uint16_t kPageParagraphs = 0x1000;  // 64 KB of the picture buffer

using namespace vga;

// Segment through which the current bank (or picture-buffer page) is written.
uint16_t write_segment = kWindowSegment;


bool planar_layout() { return settings.color256 == 0 && surface.packed16 == 0; }

uint8_t swap_nibbles(uint8_t b) { return static_cast<uint8_t>((b << 4) | (b >> 4)); }

// Packed 16-colour bytes as stored on the screen: some chips (the S3) keep
// the left pixel in the low nibble.
uint8_t packed_order(uint8_t b) {
    return current_chipset().packed_nibbles_swapped ? swap_nibbles(b) : b;
}

// Makes the bank of a linear offset reachable and sets write_segment. False
// when the bank lies beyond the board's memory.
bool select_destination(uint16_t dest_segment, bool buffered, uint32_t bank) {
    if (buffered) {
        write_segment = static_cast<uint16_t>(dest_segment + bank * kPageParagraphs);
        return true;
    }
    if (!screen_bank_reachable(bank)) return false;
    if (screen_mode.bank_count != 1 && surface.banking_enabled &&
        (bank != surface.bank_wanted || surface.bank_set != surface.bank_wanted)) {
        surface.bank_wanted = static_cast<uint8_t>(bank);
        select_bank();
    }
    write_segment = window_segment();
    return true;
}

void advance_bank(bool buffered) {
    if (buffered) {
        write_segment = static_cast<uint16_t>(write_segment + kPageParagraphs);
        return;
    }
    surface.bank_wanted = static_cast<uint8_t>(surface.bank_wanted + 1);
    select_bank();
    write_segment = window_segment();
}

// Stores bytes at window offset `at` of write_segment; in overlay mode the
// transparent colour leaves the screen byte as it is.
void store(uint16_t at, std::span<const uint8_t> bytes, bool overlay) {
    if (!overlay) {
        pc::copy_in(pc::linear(write_segment, at), bytes);
        return;
    }
    const uint8_t transparent = surface.transparent_color;
    if (uint8_t* screen = pc::direct_run(pc::linear(write_segment, at), bytes.size())) {
        // Display memory the board maps one to one: merged in place sixteen
        // bytes at a time, every byte stored (the transparent ones with the
        // value they had).
        using Bytes16 = uint8_t __attribute__((vector_size(16)));
        std::size_t i = 0;
        for (; i + sizeof(Bytes16) <= bytes.size(); i += sizeof(Bytes16)) {
            Bytes16 picture, shown;
            std::memcpy(&picture, &bytes[i], sizeof picture);
            std::memcpy(&shown, screen + i, sizeof shown);
            const auto keep = reinterpret_cast<Bytes16>(picture == transparent);
            shown = (shown & keep) | (picture & ~keep);
            std::memcpy(screen + i, &shown, sizeof shown);
        }
        for (; i < bytes.size(); ++i) {
            if (bytes[i] != transparent) screen[i] = bytes[i];
        }
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != transparent) pc::write8(write_segment, static_cast<uint16_t>(at + i), bytes[i]);
    }
}

// Writes a run at a linear offset, continuing in the next bank (or page)
// when it passes a 64 KB boundary. False when the first bank is refused.
bool write_linear(uint16_t dest_segment, bool buffered, uint32_t offset,
                  std::span<const uint8_t> bytes, bool overlay) {
    if (!select_destination(dest_segment, buffered, offset / kBankSize)) return false;
    const auto at = static_cast<uint16_t>(offset % kBankSize);
    const std::size_t fits = std::min<std::size_t>(bytes.size(), kBankSize - at);
    store(at, bytes.first(fits), overlay);
    // The rest goes to the next bank; without one it is dropped, never
    // wrapped to the top of the window.
    if (fits < bytes.size() && select_destination(dest_segment, buffered, offset / kBankSize + 1)) {
        store(0, bytes.subspan(fits), overlay);
    }
    return true;
}

// A screen byte at a linear offset (0 when its bank is refused).
uint8_t read_screen(uint32_t offset) {
    if (!select_destination(kWindowSegment, false, offset / kBankSize)) return 0;
    return pc::read8(write_segment, static_cast<uint16_t>(offset % kBankSize));
}

void translate_row(uint16_t count) {
    auto& row = surface.line_buffer;
    for (uint16_t i = 0; i < count; ++i) row[i] = surface.translate_table[row[i]];
}

// Each byte twice, worked from the end so that nothing is overwritten early.
void double_row(uint16_t count) {
    auto& row = surface.line_buffer;
    for (uint16_t i = count; i-- > 0;) {
        row[2u * i + 1] = row[i];
        row[2u * i] = row[i];
    }
}

// Packs the row in place for the packed 16-colour layout, two pixels a
// byte. A first pixel at an odd x keeps the left nibble of the screen byte;
// a row ending on a left nibble keeps the right nibble of the last byte.
uint16_t pack_row(uint32_t row_offset, uint16_t x, uint16_t count, bool translate) {
    auto& row = surface.line_buffer;
    const bool overlay = surface.overlay_mode != 0;
    auto screen_nibble = [&](uint32_t px) {
        const uint8_t s = packed_order(read_screen(row_offset + px / 2));
        return static_cast<uint8_t>((px & 1) ? s & 0x0F : s >> 4);
    };
    bool left = (x & 1) == 0;
    uint8_t pending = left ? 0 : static_cast<uint8_t>(screen_nibble(x - 1u) << 4);
    uint16_t out = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t p = row[i];
        uint8_t nibble;
        if (overlay && p == surface.transparent_color) {
            nibble = screen_nibble(static_cast<uint32_t>(x) + i);
        } else {
            nibble = static_cast<uint8_t>((translate ? surface.translate_table[p] : p) & 0x0F);
        }
        if (left) {
            pending = static_cast<uint8_t>(nibble << 4);
        } else {
            row[out++] = packed_order(static_cast<uint8_t>(pending | nibble));
        }
        left = !left;
    }
    if (!left) {  // the last pixel went to a left nibble
        const uint8_t right = screen_nibble(static_cast<uint32_t>(x) + count);
        row[out++] = packed_order(static_cast<uint8_t>(pending | right));
    }
    return out;
}

// One planar pixel through write mode 2: the bit mask selects the pixel,
// the read loads the latches, the colour's four bits go to the four planes.
void write_planar_pixel(uint16_t at, uint8_t mask, uint8_t color) {
    pc::out8(kGraphicsData, mask);
    (void)pc::read8(write_segment, at);
    pc::write8(write_segment, at, color);
}

bool planar_opaque(uint8_t p, bool overlay) { return !(overlay && p == surface.transparent_color); }

uint8_t planar_color(uint8_t p, bool overlay, bool translate) {
    return (overlay && translate) ? surface.translate_table[p] : p;
}

// One planar scan line a pixel at a time; write_planar gives the same
// memory and registers a plane byte at a time.
void write_planar_pixels(uint32_t offset, uint16_t x, uint16_t count, bool translate) {
    if (!select_destination(kWindowSegment, false, offset / kBankSize)) return;
    const auto& row = surface.line_buffer;
    const bool overlay = surface.overlay_mode != 0;
    auto at = static_cast<uint16_t>(offset % kBankSize);
    uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t p = row[i];
        if (planar_opaque(p, overlay)) write_planar_pixel(at, mask, planar_color(p, overlay, translate));
        mask = static_cast<uint8_t>(mask >> 1);
        if (mask == 0) {
            mask = 0x80;
            if (++at == 0) {
                if (!screen_bank_reachable(surface.bank_wanted + 1u)) return;
                advance_bank(false);
            }
        }
    }
}

bool g_pixel_loops = false;

constexpr std::size_t kPlanarRowBytes = kLineBufferSize / 8 + 1;

// An address the piece covers only in part (its first or last, k), packed
// from its pixels in a zeroed copy and masked to them. Address k's bit 7
// is pixel 8k - phase of the piece.
void pack_edge(std::size_t k, unsigned phase, std::span<const uint8_t> colors, std::span<const uint8_t> raw,
               bool overlay, uint32_t* planes, uint8_t* masks) {
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(8 * k) - static_cast<std::ptrdiff_t>(phase);
    const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(first, 0));
    const std::size_t to = std::min(static_cast<std::size_t>(first + 8), raw.size());
    const auto lead = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(from) - first);  // bits before the piece
    std::array<uint8_t, 8> staged_colors{};
    std::array<uint8_t, 8> staged_raw{};
    std::copy(colors.begin() + from, colors.begin() + to, staged_colors.begin() + lead);
    std::copy(raw.begin() + from, raw.begin() + to, staged_raw.begin() + lead);
    pack_plane_words({staged_colors.data(), staged_raw.data(), overlay, surface.transparent_color}, 1, planes + k,
                     masks + k);
    const std::size_t trail = 8 - lead - (to - from);  // bits after it
    masks[k] &= static_cast<uint8_t>((0xFFu >> lead) & (0xFFu << trail));
}

// The pixels of a row piece that lies in one bank, from bit 7 - phase of
// window offset `at`, eight at a time as plane bytes merged once each;
// where the board cannot merge them, a pixel at a time.
void write_planar_piece(uint16_t at, unsigned phase, std::span<const uint8_t> pixels, bool overlay,
                        bool translate) {
    if (pixels.empty()) return;
    const std::size_t total = phase + pixels.size();
    const std::size_t bytes = (total + 7) / 8;
    std::array<uint8_t, kLineBufferSize> translated;
    std::span<const uint8_t> colors = pixels;
    if (overlay && translate) {
        for (std::size_t i = 0; i < pixels.size(); ++i) translated[i] = surface.translate_table[pixels[i]];
        colors = std::span(translated).first(pixels.size());
    }
    std::array<uint32_t, kPlanarRowBytes> planes;
    std::array<uint8_t, kPlanarRowBytes> masks;
    // Addresses [whole_from, whole_to) hold eight of the piece's pixels
    // each, straight from the row; the others are staged.
    const std::size_t whole_from = phase == 0 ? 0 : 1;
    const std::size_t whole_to = std::max(whole_from, total / 8);
    const std::size_t skip = 8 * whole_from - phase;
    pack_plane_words({colors.data() + skip, pixels.data() + skip, overlay, surface.transparent_color},
                     whole_to - whole_from, planes.data() + whole_from, masks.data() + whole_from);
    if (whole_from == 1) pack_edge(0, phase, colors, pixels, overlay, planes.data(), masks.data());
    if (whole_to < bytes) pack_edge(whole_to, phase, colors, pixels, overlay, planes.data(), masks.data());
    if (pc::write_mode2_pixels(pc::linear(write_segment, at), std::span(planes).first(bytes),
                               std::span(masks).first(bytes)))
        return;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t bit = phase + i;
        if (!planar_opaque(pixels[i], overlay)) continue;
        write_planar_pixel(static_cast<uint16_t>(at + bit / 8), static_cast<uint8_t>(0x80 >> (bit % 8)),
                           planar_color(pixels[i], overlay, translate));
    }
}

// One planar scan line through write mode 2, bank piece by bank piece.
void write_planar(uint32_t offset, uint16_t x, uint16_t count, bool translate) {
    if (g_pixel_loops) return write_planar_pixels(offset, x, count, translate);
    if (!select_destination(kWindowSegment, false, offset / kBankSize)) return;
    const auto row = std::span<const uint8_t>(surface.line_buffer.data(), count);
    const bool overlay = surface.overlay_mode != 0;
    auto at = static_cast<uint16_t>(offset % kBankSize);
    unsigned phase = x % 8;
    std::size_t done = 0;
    for (;;) {
        const std::size_t room = (kBankSize - at) * 8u - phase;  // pixels left in this bank
        const std::size_t n = std::min(room, row.size() - done);
        write_planar_piece(at, phase, row.subspan(done, n), overlay, translate);
        done += n;
        // The bank moves on after the last pixel of the bank's last byte,
        // whether or not a pixel follows.
        if (n < room || !screen_bank_reachable(surface.bank_wanted + 1u)) return;
        advance_bank(false);
        if (done == row.size()) return;
        at = 0;
        phase = 0;
    }
}

// Calls fn(segment, window offset, count) for the pieces of a screen run
// that lie in one bank each. Pieces in refused banks are passed over.
template <typename Fn>
void for_each_screen_piece(uint32_t offset, uint32_t length, Fn fn) {
    while (length > 0) {
        const auto at = static_cast<uint16_t>(offset % kBankSize);
        const uint32_t piece = std::min<uint32_t>(length, kBankSize - at);
        if (select_destination(kWindowSegment, false, offset / kBankSize)) {
            fn(write_segment, at, piece);
        }
        offset += piece;
        length -= piece;
    }
}

uint32_t far_address(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

// Bytes of a memory-to-screen copy are staged in this many-byte pieces.
constexpr std::size_t kStage = 1024;

// Copies between main memory at `memory` and the screen run at `offset`.
void copy_screen_run(uint32_t offset, uint32_t length, uint32_t& memory, bool to_screen) {
    for_each_screen_piece(offset, length, [&](uint16_t segment, uint16_t at, uint32_t n) {
        std::array<uint8_t, kStage> stage{};
        for (uint32_t done = 0; done < n;) {
            const uint32_t k = std::min<uint32_t>(n - done, kStage);
            const std::span<uint8_t> part(stage.data(), k);
            const uint32_t screen = pc::linear(segment, static_cast<uint16_t>(at + done));
            if (memory + k > pc::kMemorySize) return;
            if (to_screen) {
                pc::copy_out(memory, part);
                pc::copy_in(screen, part);
            } else {
                pc::copy_out(screen, part);
                pc::copy_in(memory, part);
            }
            memory += k;
            done += k;
        }
    });
}

}  // namespace

void use_planar_pixel_loops(bool on) { g_pixel_loops = on; }
bool planar_pixel_loops() { return g_pixel_loops; }

bool screen_bank_reachable(uint32_t bank) {
    if (bank == 0) return true;
    const bool banked = screen_mode.bank_count != 1 && surface.banks_needed > 1;
    return banked && bank < screen_mode.bank_count;
}

uint16_t window_segment() {
    return (surface.odd_banks_high && (surface.bank_wanted & 1)) ? kOddWindowSegment
                                                                   : kWindowSegment;
}

void select_bank() {
    if (surface.buffered || surface.banks_needed <= 1) return;
    const auto bank = static_cast<uint8_t>(surface.bank_wanted & (screen_mode.bank_count - 1));
    if (bank != surface.bank_set && bank < screen_mode.bank_count) {
        program_bank(bank);  // a real board would have interrupts off around this
    }
    surface.bank_set = surface.bank_wanted;
}

void next_bank() { advance_bank(surface.buffered != 0); }

void write_display(uint32_t offset, std::span<const uint8_t> bytes) {
    write_linear(kWindowSegment, false, offset, bytes, false);
}

int16_t set_plane_mode(uint8_t state) {
    if (!planar_layout() || state == surface.plane_state) return 0;
    write_register(kGraphicsIndex, kGraphicsMode, 0);
    write_register(kGraphicsIndex, kBitMask, 0xFF);
    write_register(kGraphicsIndex, kReadMapSelect, 0);
    write_register(kSequencerIndex, kMapMask, kAllPlanes);
    switch (state) {
        case 1:
            write_register(kGraphicsIndex, kGraphicsMode, kWriteMode2);
            pc::out8(kGraphicsIndex, kBitMask);
            break;
        case 2: pc::out8(kGraphicsIndex, kReadMapSelect); break;
        case 3: pc::out8(kSequencerIndex, kMapMask); break;
        default: break;
    }
    surface.plane_state = state;
    return 0;
}

int16_t put_line(uint16_t dest_segment, uint16_t x, uint16_t y, int16_t buffered, uint16_t count,
                 int16_t translate) {
    const bool to_buffer = buffered != 0;
    if (y >= screen_mode.line_limit) return -1;
    // The picture buffer holds visible_width x visible_height bytes.
    if (to_buffer && y >= screen_mode.visible_height) return -1;

    const bool doubling = settings.double_size != 0;
    const bool overlay = surface.overlay_mode != 0;
    count = std::min<uint16_t>(count, doubling ? kLineBufferSize / 2 : kLineBufferSize);

    // Packed and planar overlay rows are translated per pixel further on.
    const bool translated =
        translate && (settings.color256 || to_buffer || (!surface.packed16 && !overlay));
    if (translated) translate_row(count);
    if (doubling) {
        double_row(count);
        count = static_cast<uint16_t>(count * 2);
    }

    const bool planar = !to_buffer && planar_layout();
    if (planar) set_plane_mode(1);

    uint16_t limit = screen_mode.screen_width;
    if (settings.color256 && mode_selection.hicolor_available) limit = screen_mode.bytes_per_line;
    if (to_buffer) limit = std::min(limit, screen_mode.visible_width);
    if (x >= limit) return 0;
    count = std::min<uint16_t>(count, static_cast<uint16_t>(limit - x));

    const uint32_t pitch = to_buffer ? screen_mode.visible_width : screen_mode.bytes_per_line;
    uint32_t offset = pitch * y;

    if (planar) {
        const bool per_pixel_translate = translate && !translated;
        if (doubling) offset *= 2;
        write_planar(offset + x / 8, x, count, per_pixel_translate);
        if (doubling) write_planar(offset + pitch + x / 8, x, count, per_pixel_translate);
        return 0;
    }
    if (!to_buffer && surface.adapter_interface) {
        ai_write_row(x, y, count, overlay);
        return 0;
    }
    if (!to_buffer && surface.packed16) {
        count = pack_row(offset, x, count, translate && !translated);
        x = static_cast<uint16_t>(x / 2);
        // Packing already merged the transparent pixels with the screen.
        return write_linear(dest_segment, false, offset + x,
                            std::span<const uint8_t>(surface.line_buffer.data(), count), false)
                   ? 0
                   : -1;
    }
    return write_linear(dest_segment, to_buffer, offset + x,
                        std::span<const uint8_t>(surface.line_buffer.data(), count), overlay)
               ? 0
               : -1;
}

void clear_display(uint16_t width, uint16_t height, uint16_t segment) {
    if (surface.adapter_interface) return;
    const bool buffered = surface.buffered != 0;
    uint32_t bytes = static_cast<uint32_t>(width) * height;
    if (!buffered && planar_layout()) {
        bytes = static_cast<uint32_t>(width / 8) * height;
        set_plane_mode(0);
        write_register(kSequencerIndex, kMapMask, kAllPlanes);
        write_register(kGraphicsIndex, kBitMask, 0xFF);
    }
    if (buffered) {
        write_segment = segment;
    } else {
        surface.bank_wanted = 0;
        select_bank();
        write_segment = window_segment();
    }
    while (bytes > 0) {
        const uint32_t piece = std::min(bytes, kBankSize);
        pc::fill(pc::linear(write_segment, 0), 0, piece);
        bytes -= piece;
        if (bytes > 0) advance_bank(buffered);
    }
}

void blit_from_memory_planar(uint16_t segment, uint16_t offset, uint16_t x, uint16_t y,
                             uint16_t width, uint16_t rows) {
    width = std::min<uint16_t>(width, kLineBufferSize);
    uint32_t memory = far_address(segment, offset);
    for (uint16_t r = 0; r < rows; ++r) {
        if (memory + width > pc::kMemorySize) return;
        pc::copy_out(memory, std::span<uint8_t>(surface.line_buffer.data(), width));
        if (put_line(kWindowSegment, x, static_cast<uint16_t>(y + r), 0, width, 0) < 0) return;
        memory += width;
    }
}

void blit_from_memory_linear(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1,
                             uint16_t x2, uint16_t y2, int16_t expand) {
    if (x2 < x1 || y2 < y1) return;
    const bool packed = surface.packed16 != 0;
    const bool combine = packed && expand;
    const uint32_t pixels = static_cast<uint32_t>(x2 - x1) + 1;
    const auto row_bytes =
        static_cast<uint16_t>(std::min<uint32_t>(packed ? pixels / 2 : pixels, kLineBufferSize));
    const uint32_t source_step = combine ? pixels : row_bytes;
    const uint32_t start = static_cast<uint32_t>(y1) * screen_mode.bytes_per_line +
                           (packed ? x1 / 2u : x1);
    uint32_t memory = far_address(segment, offset);
    auto& row = surface.line_buffer;
    for (uint32_t r = 0; r <= static_cast<uint32_t>(y2 - y1); ++r) {
        if (memory + source_step > pc::kMemorySize) return;
        if (combine) {
            // Two source pixels (low nibbles) make one byte, first on the left.
            for (uint16_t i = 0; i < row_bytes; ++i) {
                const uint8_t a = pc::read8(memory + 2u * i) & 0x0F;
                const uint8_t b = pc::read8(memory + 2u * i + 1) & 0x0F;
                row[i] = packed_order(static_cast<uint8_t>((a << 4) | b));
            }
        } else {
            pc::copy_out(memory, std::span<uint8_t>(row.data(), row_bytes));
        }
        const uint32_t at = start + r * screen_mode.bytes_per_line;
        if (!write_linear(kWindowSegment, false, at,
                          std::span<const uint8_t>(row.data(), row_bytes), false)) {
            return;
        }
        memory += source_step;
    }
}

namespace {

// Moves a screen rectangle to or from main memory. Planar modes: whole
// bytes, plane 3 first, each plane as rows x bytes.
void move_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
               uint16_t y2, bool to_screen) {
    if (x2 < x1 || y2 < y1) return;
    const uint32_t rows = static_cast<uint32_t>(y2 - y1) + 1;
    const uint32_t pitch = screen_mode.bytes_per_line;
    uint32_t memory = far_address(segment, offset);
    if (planar_layout()) {
        const uint32_t first = x1 / 8u;
        const uint32_t bytes = x2 / 8u - first + 1;
        set_plane_mode(to_screen ? 3 : 2);
        for (int plane = 3; plane >= 0; --plane) {
            if (to_screen) {
                write_register(kSequencerIndex, kMapMask, static_cast<uint8_t>(1 << plane));
            } else {
                write_register(kGraphicsIndex, kReadMapSelect, static_cast<uint8_t>(plane));
            }
            for (uint32_t r = 0; r < rows; ++r) {
                copy_screen_run((y1 + r) * pitch + first, bytes, memory, to_screen);
            }
        }
        write_register(kSequencerIndex, kMapMask, kAllPlanes);
        return;
    }
    const bool packed = surface.packed16 != 0;
    const uint32_t pixels = static_cast<uint32_t>(x2 - x1) + 1;
    const uint32_t bytes = packed ? pixels / 2 : pixels;
    const uint32_t first = packed ? x1 / 2u : x1;
    for (uint32_t r = 0; r < rows; ++r) {
        copy_screen_run((y1 + r) * pitch + first, bytes, memory, to_screen);
    }
}

}  // namespace

void save_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
               uint16_t y2) {
    if (surface.adapter_interface) return ai_save_area(segment, offset, x1, y1, x2, y2);
    move_area(segment, offset, x1, y1, x2, y2, false);
}

void restore_area(uint16_t segment, uint16_t offset, uint16_t x1, uint16_t y1, uint16_t x2,
                  uint16_t y2) {
    if (surface.adapter_interface) return ai_restore_area(segment, offset, x1, y1, x2, y2);
    move_area(segment, offset, x1, y1, x2, y2, true);
}

}  // namespace kavo
