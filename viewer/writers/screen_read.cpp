/*
 * Reads the picture back from display memory for the file writers, along a row or down a column,
 * whatever the layout: four bit planes, two pixels a byte, or one or more bytes a pixel. The
 * public readers pick the path from the settings, the surface and the screen mode, and work out a
 * linear offset that is split at 64 KB banks and read through the window. Bank and plane selection
 * are shared hardware state that stays as the last read left it. The same layout rules feed the
 * palette helpers and the row source.
 */
#include "viewer/writers/screen_read.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/core/address_space.h"
#include "pc/video/planar_run.h"
#include "viewer/color/convert.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/planar_loops.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/runtime/settings.h"

namespace kavo {

namespace {

constexpr uint32_t kBankSize = 0x10000;
constexpr uint8_t kPlaneReadState = 2;  // set_plane_mode: index left on read map select

// With packed_screen, splits the 16-colour screens in two; when both are false a pixel takes one
// or more whole bytes.
bool planar_screen() { return settings.color256 == 0 && surface.packed16 == 0; }
bool packed_screen() { return settings.color256 == 0 && surface.packed16 != 0; }
// At least 1, because callers divide by it.
uint32_t bytes_per_pixel() { return std::max<uint32_t>(1, screen_mode.bytes_per_pixel); }
// Worked in 32 bits: row 400 of 1024 bytes starts at 409600, which lies in bank 6.
uint32_t row_offset(uint32_t y) { return y * screen_mode.bytes_per_line; }

// Makes the bank of a linear display offset visible in the window, the way
// put_line does for writing, and gives the segment to read it through.
// False when the bank lies beyond the board's memory.
bool reach(uint32_t offset, uint16_t& segment) {
    const uint32_t bank = offset / kBankSize;
    if (!screen_bank_reachable(bank)) return false;
    // The bank is switched only where there is more than one and banking is on; otherwise the
    // window is read as it stands.
    if (screen_mode.bank_count > 1 && surface.banking_enabled) {
        surface.bank_wanted = static_cast<uint8_t>(bank);
        select_bank();
    }
    segment = window_segment();
    return true;
}

// Copies display bytes from a linear offset, going on in the next bank when
// the run passes a 64 KB boundary. Bytes of a refused bank read as 0.
void read_run(uint32_t offset, std::span<uint8_t> out) {
    while (!out.empty()) {
        // 32 bytes from 0x1FFF0 are read as 16 bytes at 0xFFF0 of bank 1 and 16 at 0 of bank 2.
        const auto at = static_cast<uint16_t>(offset % kBankSize);
        const std::size_t piece = std::min<std::size_t>(out.size(), kBankSize - at);
        uint16_t segment = 0;
        if (reach(offset, segment)) {
            pc::copy_out(pc::linear(segment, at), out.first(piece));
        } else {
            std::fill_n(out.begin(), piece, uint8_t{0});
        }
        offset += static_cast<uint32_t>(piece);
        out = out.subspan(piece);
    }
}

uint8_t read_byte(uint32_t offset) {
    uint8_t b = 0;
    read_run(offset, std::span<uint8_t>(&b, 1));
    return b;
}

// Calls piece(first, segment, window offset, count) for the bank pieces
// of `count` addresses `stride` bytes apart from a linear offset, reaching
// each piece's bank once; refused pieces are passed over. Addresses that
// lie stride apart in one bank form one piece.
template <typename Piece>
void for_each_bank_piece(uint32_t offset, uint32_t stride, std::size_t count, Piece piece) {
    std::size_t i = 0;
    while (i < count) {
        const uint32_t at = offset + static_cast<uint32_t>(i) * stride;
        const uint32_t left_in_bank = kBankSize - at % kBankSize;
        // The number of addresses left in this bank, rounded up: from 65000 with stride 200, 536
        // bytes are left and (536 + 199) / 200 = 3 addresses fit, 65000, 65200 and 65400. A stride
        // of 0 stays in one bank and must not reach the division.
        const std::size_t in_bank = stride == 0 ? count : (left_in_bank + stride - 1) / stride;
        const std::size_t n = std::min<std::size_t>(count - i, in_bank);
        uint16_t segment = 0;
        if (reach(at, segment)) piece(i, segment, static_cast<uint16_t>(at % kBankSize), n);
        i += n;
    }
}

// Reads pixels of `size` bytes `stride` bytes apart from a linear offset
// into `out`, as read_run would one pixel after the other: each bank is
// reached once and, when the board maps the window one to one, its pixels
// are read through one host pointer.
void read_strided(uint32_t offset, uint32_t stride, uint32_t size, std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), uint8_t{0});  // pixels of a refused bank read as 0
    for_each_bank_piece(offset, stride, out.size() / size, [&](std::size_t i, uint16_t segment, uint16_t at, std::size_t n) {
        // A last pixel that runs on into the next bank is read across it.
        const bool across = at + (n - 1) * stride + size > kBankSize;
        // Every pixel of a piece starts in its bank, so with a stride no smaller than the pixel
        // just the last one can run over: a 3-byte pixel at 65535 has two bytes in the next bank.
        const std::size_t whole = across ? n - 1 : n;
        // The length ends with the last pixel and not with a full stride, so nothing past it is
        // asked for. A null pointer sends the loop to the copy through the window.
        const uint8_t* screen = whole == 0 ? nullptr : pc::direct_run(pc::linear(segment, at), (whole - 1) * stride + size);
        for (std::size_t k = 0; k < whole; ++k) {
            const auto pixel = out.subspan((i + k) * size, size);
            if (screen) {
                std::memcpy(pixel.data(), screen + k * stride, size);
            } else {
                pc::copy_out(pc::linear(segment, static_cast<uint16_t>(at + k * stride)), pixel);
            }
        }
        // Comes after the other pixels because read_run may switch the bank they are read from;
        // for_each_bank_piece reaches the bank of the next piece anew.
        if (across) read_run(offset + static_cast<uint32_t>(i + n - 1) * stride, out.subspan((i + n - 1) * size, size));
    });
}

// The pixel of packed byte b at column x (even columns in the high nibble,
// the other way round on the S3).
uint8_t nibble_of(uint8_t b, uint32_t x) {
    // The two conditions are compared as an exclusive or: column 4 is the high nibble normally and
    // the low one when the nibbles are swapped.
    const bool high = ((x & 1) == 0) != current_chipset().packed_nibbles_swapped;
    return static_cast<uint8_t>(high ? b >> 4 : b & 0x0F);
}

void select_read_plane(int16_t plane) {
    // Window reads give one plane at a time, and the plane chosen here stays chosen for the
    // read_run calls that follow.
    set_plane_mode(kPlaneReadState);
    vga::write_register(vga::kGraphicsIndex, vga::kReadMapSelect, static_cast<uint8_t>(plane));
}

// `out` must not be empty, since the last column is worked out as size - 1. Down a column each
// row's pixel sits in the same nibble, so x alone decides which.
void read_packed(uint32_t y, uint32_t x, int16_t direction, std::span<uint8_t> out) {
    if (direction == DOWN_COLUMN) {
        read_strided(row_offset(y) + x / 2, screen_mode.bytes_per_line, 1, out);
        for (uint8_t& p : out) p = nibble_of(p, x);
        return;
    }
    std::array<uint8_t, kLineBufferSize / 2 + 1> bytes{};
    const uint32_t first = x / 2;
    // The last byte is included: four pixels from column 3 need bytes 1 to 3. Columns beyond the
    // local buffer come out as 0.
    const uint32_t last = (x + static_cast<uint32_t>(out.size()) - 1) / 2;
    const auto span = std::span<uint8_t>(bytes).first(std::min<std::size_t>(last - first + 1, bytes.size()));
    read_run(row_offset(y) + first, span);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint32_t column = x + static_cast<uint32_t>(i);
        const uint32_t at = column / 2 - first;
        out[i] = at < span.size() ? nibble_of(span[at], column) : 0;
    }
}

// The planar read-back a byte at a time through the window, plane after
// plane; read_planar_pixels gives the same pixels, registers and latches
// reading the four planes of a bank piece at once.
void read_planar_bytewise(uint16_t y, uint16_t x, int16_t direction, std::span<uint8_t> out, int16_t planes) {
    // Sets bits by OR into `out`, so the caller must have cleared it.
    std::array<uint8_t, kLineBufferSize / 8 + 1> bytes{};
    const uint32_t first = x / 8u;
    const uint32_t last = (x + static_cast<uint32_t>(out.size()) - 1) / 8;
    const auto row = std::span<uint8_t>(bytes).first(std::min<std::size_t>(last - first + 1, bytes.size()));
    for (int16_t p = 0; p < planes; ++p) {
        select_read_plane(p);
        const auto bit = static_cast<uint8_t>(1u << p);
        if (direction == DOWN_COLUMN) {
            // The leftmost of eight pixels is bit 7, so column 10 tests 0x20.
            const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (read_byte(row_offset(y + static_cast<uint32_t>(i)) + first) & mask) out[i] |= bit;
            }
            continue;
        }
        read_run(row_offset(y) + first, row);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const uint32_t column = x + static_cast<uint32_t>(i);
            const uint32_t at = column / 8 - first;
            if (at < row.size() && (row[at] & (0x80 >> (column % 8)))) out[i] |= bit;
        }
    }
}

// The last window address a planar read-back read, whose bytes the
// latches hold afterwards.
struct LastRead {
    bool any = false;
    uint16_t segment = 0;
    uint16_t at = 0;
};

// The reads of a planar read-back leave the latches at the last address read.
void load_latches(const LastRead& last) {
    // Reading a display byte loads the latches with that address in all planes; the value itself
    // is not wanted. If every bank was refused there was no read to repeat.
    if (last.any) (void)pc::read8(last.segment, last.at);
}

// Plane words (plane p's byte in bits 8p..8p+7) of `words.size()`
// addresses stride apart, with the register writes and the final latches of
// reading them plane by plane, planes 0 to planes - 1. False when the board
// cannot give all four planes at once.
bool read_plane_words(uint32_t offset, uint32_t stride, std::span<uint32_t> words, int16_t planes) {
    // Pieces of a refused bank are passed over, so their words must already be 0.
    std::fill(words.begin(), words.end(), 0u);
    bool ok = true;
    LastRead last;
    for (int16_t p = 0; p < planes && ok; ++p) {
        select_read_plane(p);
        for_each_bank_piece(offset, stride, words.size(), [&](std::size_t i, uint16_t segment, uint16_t at, std::size_t n) {
            // The first pass fetches all four planes; the later ones just repeat the register
            // writes and bank switches, so the display ends in the state a plane-by-plane read
            // would leave.
            if (p == 0) ok = ok && pc::read_planes(pc::linear(segment, at), stride, words.subspan(i, n));
            last = {true, segment, static_cast<uint16_t>(at + (n - 1) * stride)};
        });
    }
    // After a failure the latches are left alone, as the caller falls back to the bytewise read,
    // which does its own reads.
    if (ok) load_latches(last);
    return ok;
}

// Bit 7 - j of a plane byte as byte j.
constexpr std::array<uint64_t, 256> kSpreadBits = [] {
    // For 0x81 bytes 0 and 7 of the entry are 1 and the rest 0: the leftmost pixel lands in the
    // lowest byte.
    std::array<uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned j = 0; j < 8; ++j)
            if (b & (0x80u >> j)) t[b] |= uint64_t{1} << (8 * j);
    return t;
}();

bool read_planar_row(uint16_t y, uint16_t x, std::span<uint8_t> out, int16_t planes) {
    const uint32_t first = x / 8u;
    // Whole bytes are read and expanded: ten pixels from column 5 touch bytes 0 and 1, giving 16
    // pixels, of which the copy at the end takes 5 to 14.
    const std::size_t bytes = (x + out.size() - 1) / 8 - first + 1;
    std::array<uint32_t, kLineBufferSize / 8 + 1> words;
    if (bytes > words.size()) return false;
    const auto row = std::span<uint32_t>(words).first(bytes);
    if (!read_plane_words(row_offset(y) + first, 1, row, planes)) return false;
    std::array<uint8_t, words.size() * 8> pixels;
    // Four planes are a case of their own because shifting a 32-bit value by 32 is undefined. Two
    // planes give 0xFFFF, which drops the planes not asked for.
    const uint32_t wanted = planes >= 4 ? 0xFFFFFFFFu : (1u << (8 * planes)) - 1;
    for (std::size_t k = 0; k < bytes; ++k) {
        const uint32_t w = row[k] & wanted;
        // Each spread byte is 0 or 1, so a shift by up to 3 stays inside its byte, and plane p
        // becomes bit p of all eight pixels at once.
        const uint64_t eight = kSpreadBits[w & 0xFF] | kSpreadBits[(w >> 8) & 0xFF] << 1 |
                               kSpreadBits[(w >> 16) & 0xFF] << 2 | kSpreadBits[w >> 24] << 3;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&pixels[8 * k], &eight, sizeof eight);
        } else {
            for (std::size_t j = 0; j < 8; ++j) pixels[8 * k + j] = static_cast<uint8_t>(eight >> (8 * j));
        }
    }
    std::copy_n(pixels.begin() + x % 8, out.size(), out.begin());
    return true;
}

bool read_planar_column(uint16_t y, uint16_t x, std::span<uint8_t> out, int16_t planes) {
    std::array<uint32_t, kLineBufferSize> words;
    if (out.size() > words.size()) return false;
    const auto column = std::span<uint32_t>(words).first(out.size());
    if (!read_plane_words(row_offset(y) + x / 8u, screen_mode.bytes_per_line, column, planes)) return false;
    // Column 10 is bit 5 of its plane byte, so plane p's bit lies at 8p + 5 of the word.
    const unsigned bit = 7 - x % 8u;
    for (std::size_t i = 0; i < out.size(); ++i) {
        uint8_t pixel = 0;
        for (int16_t p = 0; p < planes; ++p) pixel |= static_cast<uint8_t>(((column[i] >> (8 * p + bit)) & 1) << p);
        out[i] = pixel;
    }
    return true;
}

}  // namespace

void read_screen_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                        std::span<uint8_t> destination) {
    const uint32_t bpp = packed_screen() ? 1 : bytes_per_pixel();
    // Only whole pixels that fit are read; the rest of the destination is left as it was.
    const std::size_t pixels = std::min<std::size_t>(count, destination.size() / bpp);
    const auto out = destination.first(pixels * bpp);
    if (pixels == 0) return;
    // Tested first, because these screens are read by a call of the adapter interface instead of
    // through the window.
    if (surface.adapter_interface) {
        ai_read_row(x, y, direction != DOWN_COLUMN, static_cast<uint16_t>(pixels), out);
        return;
    }
    if (packed_screen()) {
        read_packed(y, x, direction, out);
        return;
    }
    if (direction == DOWN_COLUMN) {
        // Down a column successive pixels lie one display line apart.
        read_strided(row_offset(y) + x * bpp, screen_mode.bytes_per_line, bpp, out);
        return;
    }
    read_run(row_offset(y) + x * bpp, out);
}

void read_planar_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                        std::span<uint8_t> destination, int16_t planes) {
    const auto out = destination.first(std::min<std::size_t>(count, destination.size()));
    // The bytewise read needs zeros to start from. The fast readers touch `out` only once they
    // have succeeded, so it is still clear when they give up.
    std::fill(out.begin(), out.end(), uint8_t{0});
    if (out.empty()) return;
    const bool fast = !planar_pixel_loops() && planes >= 1 && planes <= 4;
    const bool done = fast && (direction == DOWN_COLUMN ? read_planar_column(y, x, out, planes)
                                                                          : read_planar_row(y, x, out, planes));
    if (!done) read_planar_bytewise(y, x, direction, out, planes);
}

void read_plane_bytes(uint16_t y, std::span<uint8_t> destination, uint16_t x, uint16_t count,
                      int16_t plane) {
    select_read_plane(plane);
    // Both x and count are rounded down to whole bytes: x = 13 with count = 20 reads two bytes
    // from byte 1.
    read_run(row_offset(y) + x / 8u, destination.first(std::min<std::size_t>(count / 8u, destination.size())));
}

void read_all_plane_bytes(uint16_t y, std::span<uint8_t> destination, uint16_t x,
                          uint16_t count) {
    const std::size_t plane_bytes = count / 8u;
    for (int16_t p = 0; p < 4; ++p) {
        // The planes are stored count / 8 bytes apart, plane 0 first; a destination that ends
        // early gets fewer planes, the last perhaps in part.
        const std::size_t at = static_cast<std::size_t>(p) * plane_bytes;
        if (at >= destination.size()) return;
        read_plane_bytes(y, destination.subspan(at), x, count, p);
    }
}

void extract_bit_plane(uint8_t mask, std::span<const uint8_t> pixels,
                       std::span<uint8_t> destination) {
    const std::size_t width =
        std::min<std::size_t>({screen_mode.visible_width, pixels.size(), destination.size() * 8});
    for (std::size_t i = 0; i < width; ++i) {
        uint8_t& out = destination[i / 8];
        // Clearing a byte at its first pixel leaves the unused bits of a last partial byte 0.
        if (i % 8 == 0) out = 0;
        if (pixels[i] & mask) out = static_cast<uint8_t>(out | (0x80 >> (i % 8)));
    }
    // After a whole number of bytes one further byte is cleared: 16 pixels into 4 bytes set bytes
    // 0 and 1, clear byte 2 and leave byte 3 alone.
    if (width % 8 == 0 && width / 8 < destination.size()) destination[width / 8] = 0;
}

void pack_pixels(std::span<uint8_t> buffer, int16_t pixels_per_byte, uint16_t byte_count) {
    // Any other packing leaves the buffer unchanged.
    if (pixels_per_byte != 2 && pixels_per_byte != 8) return;
    const auto per = static_cast<std::size_t>(pixels_per_byte);
    const std::size_t n = std::min<std::size_t>(byte_count, buffer.size() / per);
    for (std::size_t i = 0; i < n; ++i) {
        const auto in = buffer.subspan(i * per, per);
        uint8_t out = 0;
        if (per == 2) {
            // The first pixel takes the high nibble, so 0x0A and 0x03 give 0xA3; bits above the
            // low four are dropped from both.
            out = static_cast<uint8_t>((in[0] * 16 + (in[1] & 15)) & 255);
        } else {
            for (std::size_t j = 0; j < 8; ++j) {
                // With eight pixels a byte, any index but 0 sets the bit.
                if (in[j] != 0) out = static_cast<uint8_t>(out | (0x80 >> j));
            }
        }
        buffer[i] = out;  // i <= i * per: nothing unread is overwritten
    }
}

void ega_palette_to_rgb(std::span<Rgb, 16> destination) {
    auto level = [](uint8_t v, int two_thirds, int one_third) {
        // Two register bits give a colour one of the levels 0, 85, 170 and 255. Register value
        // 0x14 has bits 2 and 4 set: red 170, green 85, blue 0.
        return static_cast<uint8_t>((2 * ((v >> two_thirds) & 1) + ((v >> one_third) & 1)) * 85);
    };
    for (std::size_t i = 0; i < 16; ++i) {
        const uint8_t v = palette_state.ega_registers[i];
        destination[i] = Rgb{level(v, 2, 5), level(v, 1, 4), level(v, 0, 3)};
    }
}

bool hi_colour_screen() { return settings.color256 != 0 && screen_mode.bytes_per_pixel > 1; }

ColorMap screen_colors() {
    // Worked on a copy, so the shared palette keeps its colours; entries from 16 up are the same
    // in both cases.
    ColorMap colors = palette_state.current_palette;
    if (!settings.color256 && palette_state.register_palette) {
        ega_palette_to_rgb(std::span<Rgb, 16>(colors.data(), 16));
    }
    return colors;
}

std::vector<uint8_t> six_bit_palette(std::size_t entries) {
    const ColorMap colors = screen_colors();
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < std::min(entries, colors.size()); ++i) {
        // Brings 0 to 255 down to 0 to 63, three bytes a colour; asking for more entries than the
        // palette has gives just those it has.
        out.insert(out.end(), {static_cast<uint8_t>(colors[i].red / 4), static_cast<uint8_t>(colors[i].green / 4),
                               static_cast<uint8_t>(colors[i].blue / 4)});
    }
    return out;
}

std::array<uint8_t, 16> ega_register_values() {
    std::array<uint8_t, 16> values{};
    // Register values in use are passed on unchanged; otherwise each of the first 16 palette
    // colours is turned into one.
    if (palette_state.register_palette) {
        std::copy_n(palette_state.ega_registers.begin(), values.size(), values.begin());
        return values;
    }
    const ColorMap colors = palette_state.current_palette;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = rgb_to_ega(colors[i]);
    return values;
}

void read_index_pixels(uint16_t y, uint16_t x, int16_t direction, uint16_t count,
                       std::span<uint8_t> destination) {
    if (planar_screen()) {
        read_planar_pixels(y, x, direction, count, destination, 4);
    } else {
        // Packed and 256-colour screens give one index a byte here; a hi-colour screen would give
        // its raw pixels of several bytes.
        read_screen_pixels(y, x, direction, count, destination);
    }
}

void read_color_pixels(uint16_t y, uint16_t x, uint16_t count, std::span<uint8_t> destination,
                       uint16_t order, const ColorMap& colors) {
    // The destination needs four bytes a pixel on every screen, and a shorter one cuts the row.
    const std::size_t n = std::min<std::size_t>(count, destination.size() / 4);
    if (hi_colour_screen()) {
        read_screen_pixels(y, x, ALONG_ROW, static_cast<uint16_t>(n), destination);
        // Raw pixels are converted in place, and `colors` plays no part because they carry their
        // own colour.
        convert_row(destination, KIND_24BIT, screen_mode.kind, static_cast<uint16_t>(n),
                    screen_mode.order_321, order);
        return;
    }
    read_index_pixels(y, x, ALONG_ROW, static_cast<uint16_t>(n), destination);
    // Worked from the last pixel back: each index is read before its colour
    // overwrites it.
    for (std::size_t i = n; i-- > 0;) {
        // Pixel 2 fills bytes 6 to 8 while the indices of pixels 0 and 1 still wait in bytes 0 and
        // 1.
        const Rgb c = colors[destination[i]];
        destination[3 * i] = order == ORDER_RGB ? c.red : c.blue;
        destination[3 * i + 1] = c.green;
        destination[3 * i + 2] = order == ORDER_RGB ? c.blue : c.red;
    }
}

SavedArea saved_area() {
    auto fit = [](uint16_t visible, uint16_t screen, int16_t margin) {
        // The margin takes its share of the screen: 640 columns with a margin of 100 leave 540. A
        // negative margin counts as 0, and the result is at least 1 even when the margin covers
        // the whole screen.
        const int room = static_cast<int>(screen) - std::max<int>(margin, 0);
        return static_cast<uint16_t>(std::clamp<int>(std::min<int>(visible, room), 1, 0xFFFF));
    };
    return {fit(screen_mode.visible_width, screen_mode.screen_width, settings.left_margin),
            fit(screen_mode.visible_height, screen_mode.screen_height, settings.top_margin)};
}

void open_screen_rows() {
    RowSource& rs = row_source;
    // Starts from the defaults, so nothing of an earlier source stays in the shared row_source.
    rs = RowSource{};
    const SavedArea area = saved_area();
    const uint16_t w = area.width;
    rs.kind = ROW_SOURCE_SCREEN;
    rs.rows_left = area.height;
    rs.height = area.height;
    rs.screen_row = static_cast<uint16_t>(settings.top_margin);
    rs.screen_top = static_cast<uint16_t>(settings.top_margin);
    rs.screen_x = static_cast<uint16_t>(settings.left_margin);
    rs.planes = std::max<uint8_t>(1, screen_mode.planes);
    rs.bits_per_pixel = screen_mode.bits_per_pixel;
    rs.bytes_per_pixel = static_cast<uint8_t>(bytes_per_pixel());
    rs.row_bytes_per_pixel = rs.bytes_per_pixel;
    rs.plane_bytes = screen_mode.bytes_per_line;
    rs.source_kind = screen_mode.kind;
    rs.target_kind = screen_mode.kind;
    // Rows land in the shared line buffer, so each fetch overwrites the one before.
    rs.row_buffer = surface.line_buffer.data();
    if (planar_screen()) {
        rs.planes = std::max<uint8_t>(rs.planes, 4);
        rs.bits_per_plane = 1;
        rs.pixels_per_byte = 8;
        // The width grows to whole bytes: 321 pixels are offered as 328, in 41 bytes a plane.
        rs.width = static_cast<uint16_t>((w + 7u) & ~7u);
        rs.row_bytes = static_cast<uint16_t>((w + 7u) / 8);
    } else if (packed_screen()) {
        rs.bits_per_plane = 4;
        rs.pixels_per_byte = 2;
        rs.width = static_cast<uint16_t>((w + 1u) & ~1u);
        rs.row_bytes = static_cast<uint16_t>((w + 1u) / 2);
    } else {
        rs.bits_per_plane = static_cast<uint8_t>(8 * rs.bytes_per_pixel);
        rs.pixels_per_byte = 1;
        rs.width = w;
        // Counted in pixels here; fetch_screen_row multiplies by bytes_per_pixel.
        rs.row_bytes = w;
    }
}

int16_t fetch_screen_row(RowSource& source) {
    // No rows left gives 0. Neither rows_left nor screen_row is moved on in this function, so
    // stepping to the next row is up to its caller.
    if (source.rows_left == 0) return 0;
    // plane_bytes holds the display's line length, and the bits before screen_x become bytes:
    // column 16 is byte 2 of a plane, column 5 is byte 2 when packed, column 10 is byte 30 at 24
    // bits.
    const uint32_t start = static_cast<uint32_t>(source.screen_row) * source.plane_bytes +
                           static_cast<uint32_t>(source.bits_per_plane) * source.screen_x / 8;
    const std::size_t per_plane =
        static_cast<std::size_t>(source.row_bytes) * std::max<uint8_t>(1, source.bytes_per_pixel);
    const std::span<uint8_t> buffer = row_span(source);
    const uint8_t planes = std::max<uint8_t>(1, source.planes);
    std::size_t copied = 0;
    // The planes follow one another in the buffer without gaps; if it fills up, the last one is
    // cut and the return value counts what was stored.
    for (uint8_t p = 0; p < planes && copied < buffer.size(); ++p) {
        if (planes > 1) select_read_plane(p);
        const std::size_t n = std::min(per_plane, buffer.size() - copied);
        read_run(start, buffer.subspan(copied, n));
        copied += n;
    }
    return static_cast<int16_t>(copied);
}

}  // namespace kavo
