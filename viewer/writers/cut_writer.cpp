/*
 * Saves the picture as two files: first its palette, then its pixels as run-length coded rows.
 * Each goes through its own naming dialog, and the pixel file is attempted only when the palette
 * file has been written. The palette is built whole in memory and written at once, while pixel
 * rows are coded one by one into the shared write buffer, which is flushed at the end.
 */
#include "viewer/writers/cut_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/readers/cut.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

// The top bit of a count byte marks a run, which leaves 7 bits for the length; the longest run is
// coded as 0xFF.
constexpr uint8_t kLongestPacket = 127;
constexpr uint8_t kRunFlag = 0x80;
constexpr std::string_view kPaletteId = "Dr. Halo";

uint16_t palette_entries() { return settings.color256 ? 256 : 16; }

std::array<uint8_t, kPalHeaderSize> pal_header() {
    const bool c256 = settings.color256 != 0;
    std::array<uint8_t, kPalHeaderSize> h{'A', 'H'};
    put_le16(h, 2, 226);
    h[6] = 10;  // palette file; subtype 0
    put_le16(h, 8, c256 ? 60 : 21);
    put_le16(h, 10, c256 ? 195 : 0xFFC8);
    // The highest colour index, 255 or 15, rather than the number of colours.
    put_le16(h, 12, static_cast<uint16_t>(palette_entries() - 1));
    // The largest component value of each colour: the entries hold 0 to
    // 255, and a reader that scales by these fields must see that.
    for (std::size_t at : {14u, 16u, 18u}) put_le16(h, at, 255);
    std::copy(kPaletteId.begin(), kPaletteId.end(), h.begin() + 20);
    return h;
}

int16_t write_palette_file() {
    return write_output(halo_palette_file()) < 0 ? WRITE_DISK_FULL : WRITE_SAVED;
}

// The 6-byte header is the width, the height and two zero bytes. It is written directly, so it
// must precede the buffered rows.
int16_t write_cut_file() {
    const auto [w, h] = saved_area();
    std::array<uint8_t, 6> header{};
    put_le16(header, 0, w);
    put_le16(header, 2, h);
    if (write_output(header) < 0) return WRITE_DISK_FULL;
    // 255 or 15: keeps just the bits that index the palette.
    const auto mask = static_cast<uint8_t>(palette_entries() - 1);
    std::vector<uint8_t> pixels(w);
    std::vector<uint8_t> coded;
    for (uint16_t r = 0; r < h; ++r) {
        read_index_pixels(static_cast<uint16_t>(settings.top_margin + r), static_cast<uint16_t>(settings.left_margin),
                          ALONG_ROW, w, pixels);
        coded.clear();
        cut_encode_row(pixels, mask, coded);
        if (buffered_write(coded, 0, kCutWriteLimit) < 0) return WRITE_DISK_FULL;
    }
    return buffered_write({}, 1, kCutWriteLimit) < 0 ? WRITE_DISK_FULL : WRITE_SAVED;
}

}  // namespace

std::vector<uint8_t> halo_palette_file() {
    const std::array<uint8_t, kPalHeaderSize> header = pal_header();
    std::vector<uint8_t> out(header.begin(), header.end());
    const ColorMap colors = screen_colors();
    // Fills up to the next multiple of the block size with zeros; a size that is already a
    // multiple stays as it is.
    const auto pad_to_block = [&out] { out.resize((out.size() + kPalBlockSize - 1) / kPalBlockSize * kPalBlockSize, 0); };
    // Each component takes two bytes, its value and then a 0, making a low-byte-first word.
    for (std::size_t i = 0; i < palette_entries(); ++i) {
        for (const uint8_t component : {colors[i].red, colors[i].green, colors[i].blue}) {
            out.push_back(component);
            out.push_back(0);
        }
        // No entry crosses into the next block.
        if (kPalBlockSize - out.size() % kPalBlockSize < kPalEntrySize) pad_to_block();
    }
    pad_to_block();
    return out;
}

// The pixels 7 7 7 1 2 with mask 255 become 6 0, then 0x83 7 for the run, 2 1 2 for the literal
// and a closing 0. The row is appended, so `out` may already hold data.
void cut_encode_row(std::span<const uint8_t> pixels, uint8_t mask, std::vector<uint8_t>& out) {
    const std::size_t start = out.size();
    out.insert(out.end(), {0, 0});
    // 0 can mean "none" because the two length bytes are already in `out`, so a real position is
    // at least 2.
    std::size_t literal_at = 0;  // position of the pending literal's count byte, 0: none
    const auto close_literal = [&] {
        if (literal_at != 0) out[literal_at] = static_cast<uint8_t>(out.size() - literal_at - 1);
        literal_at = 0;
    };
    for (std::size_t i = 0; i < pixels.size();) {
        // Comparing masked values lets pixels that differ only in unused bits share a run: with
        // mask 15, 0x12 and 0x02 are both 2.
        const auto v = static_cast<uint8_t>(pixels[i] & mask);
        std::size_t run = 1;
        while (i + run < pixels.size() && run < kLongestPacket && (pixels[i + run] & mask) == v) ++run;
        if (run > 1) {
            // The pending count must be settled before the run's bytes are added, since it is
            // worked out from the current size of `out`.
            close_literal();
            out.push_back(static_cast<uint8_t>(kRunFlag + run));
            out.push_back(v);
        } else {
            if (literal_at == 0) {
                literal_at = out.size();
                out.push_back(0);
            }
            out.push_back(v);
            // One more byte would make the count 128, which reads as a run flag; the next single
            // pixel opens a new literal.
            if (out.size() - literal_at - 1 == kLongestPacket) close_literal();
        }
        i += run;
    }
    close_literal();
    out.push_back(0);
    // The length counts the closing 0 but not its own two bytes, so an empty row is 1 0 0.
    put_le16(std::span<uint8_t>(out).subspan(start), 0, static_cast<uint16_t>(out.size() - start - 2));
}

int16_t write_cut(std::span<char> name) {
    // Only 16- and 256-colour screens have a palette to write.
    if (!begin_palette_save(name.data())) return 0;
    // The palette file first, under a name of its own.
    std::array<char, kOutputNameSize> pal_name{};
    // begin_save puts the output path into the name it is given, so the palette works on a copy
    // and `name` is still the bare stem for the second dialog. Copying at most size - 1 characters
    // keeps the terminating zero.
    std::copy_n(name.begin(), std::min(name.size(), pal_name.size() - 1), pal_name.begin());
    if (!begin_save(pal_name, EXT_PAL, kPalBufferRequest)) return 0;
    restore_all_areas();
    if (write_and_end(pal_name.data(), {}, write_palette_file) < 0) return 0;
    restore_all_areas();

    if (!begin_save(name, EXT_CUT, kCutBufferRequest)) return 0;
    write_and_end(name.data(), "Dr. Halo Cut", write_cut_file);
    return 0;
}

}  // namespace kavo
