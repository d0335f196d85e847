/*
 * Carries decoded data from the readers to the screen or to a preload: whole pixel rows pass
 * through the line buffer to the decode context, palettes land in image_header.file_palette, and
 * plane rows go to display memory or are summed into a picture buffer. put_plane_row writes to
 * whatever planes the map mask currently enables, so a plane must be selected before it.
 * add_plane_row takes its plane as an argument and needs no selection. Both plane writers clip
 * against screen_mode, which must already describe the mode in use.
 */
#include "viewer/readers/screen_files.h"

#include <algorithm>
#include <array>

#include "pc/core/address_space.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

namespace {

constexpr std::size_t kStage = 1024;  // bytes staged for one doubled piece

}  // namespace

bool poll_stops(int16_t key, int16_t& result) {
    // Zero leaves result untouched, so a key polled on an earlier row survives later rows without
    // one.
    if (key == 0) return false;
    result = key;
    return is_escape(key);
}

int16_t raw_rows(DecodeContext& ctx, uint32_t width, uint32_t first, uint32_t end, uint32_t step) {
    const std::span<uint8_t> line = std::span(surface.line_buffer).first(std::min<std::size_t>(width, kLineBufferSize));
    int16_t result = 0;
    for (uint32_t r = first; r < end; r += step) {
        // The bytes past the line buffer are skipped so that the next read begins at the first
        // byte of the next row.
        if (read_bytes(line) < line.size() || !skip_bytes(width - static_cast<uint32_t>(line.size()))) return FILE_ERROR;
        if (poll_stops(ctx.put_picture_row(r), result)) break;
    }
    return result;
}

void use_ega_palette(std::span<const uint8_t> values) {
    const std::array<uint8_t, 16> standard = standard_ega_registers();
    std::copy(standard.begin(), standard.end(), palette_state.ega_registers.begin());
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), standard.size()), palette_state.ega_registers.begin());
    ega_palette_to_rgb(std::span<Rgb, 16>(image_header.file_palette.data(), 16));
}

int16_t read_six_bit_palette(DecodeContext& ctx, std::size_t size) {
    const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(image_header.file_palette.data()),
                                   sizeof(image_header.file_palette));
    if (size > bytes.size()) return FILE_ERROR;
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    if (ctx.read_exact(bytes.first(size)) < 0) return FILE_ERROR;
    // Level 63 becomes 252. A byte above 63 loses its high bits in the cast, so 64 wraps to 0.
    for (uint8_t& b : bytes.first(size)) b = static_cast<uint8_t>(b * 4);
    return 0;
}

void select_write_planes(uint8_t mask) { vga::write_register(vga::kSequencerIndex, vga::kMapMask, mask); }

void select_write_plane(uint8_t plane) { select_write_planes(static_cast<uint8_t>(1u << (plane & 3))); }

void put_plane_row(uint32_t y, uint32_t column, std::span<const uint8_t> bytes, bool doubled) {
    const uint32_t pitch = screen_mode.bytes_per_line;
    // A column beyond the pitch would make the unsigned room below wrap to a huge count.
    if (column >= pitch) return;
    const uint32_t room = pitch - column;
    const uint32_t scan = doubled ? 2 * y : y;
    const uint32_t lines = doubled ? 2 : 1;
    for (uint32_t line = scan; line < scan + lines; ++line) {
        if (line >= screen_mode.line_limit) return;
        const uint32_t offset = line * pitch + column;
        if (!doubled) {
            write_display(offset, bytes.first(std::min<std::size_t>(bytes.size(), room)));
            continue;
        }
        std::array<uint8_t, kStage> stage{};
        // The cut comes after doubling and can split a pair: 40 bytes at column 1 of an 80-byte
        // line have room for 79, so the last byte is written once.
        const std::size_t wanted = std::min<std::size_t>(2 * bytes.size(), room);
        for (std::size_t done = 0; done < wanted; done += kStage) {
            const std::size_t n = std::min(kStage, wanted - done);
            // The index runs on across pieces: with done at 1024, i = 0 and i = 1 both take byte
            // 512.
            for (std::size_t i = 0; i < n; ++i) stage[i] = bytes[(done + i) / 2];
            write_display(static_cast<uint32_t>(offset + done), std::span(stage).first(n));
        }
    }
}

void add_plane_row(uint16_t segment, uint32_t y, uint8_t plane, std::span<const uint8_t> bytes, uint32_t pixels) {
    const uint32_t width = screen_mode.visible_width;
    if (y >= screen_mode.visible_height) return;
    pixels = std::min<uint32_t>({pixels, width, static_cast<uint32_t>(bytes.size()) * 8});
    const uint32_t row = (static_cast<uint32_t>(segment) << 4) + y * width;
    if (row + pixels > pc::kMemorySize) return;
    const auto bit = static_cast<uint8_t>(1u << (plane & 3));
    std::array<uint8_t, kStage> stage{};
    for (uint32_t done = 0; done < pixels; done += kStage) {
        const uint32_t n = std::min<uint32_t>(kStage, pixels - done);
        const std::span<uint8_t> part = std::span(stage).first(n);
        pc::copy_out(row + done, part);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t x = done + i;
            // Addition builds the pixel value plane by plane, so the pixel must start at zero and
            // each plane be added once. Pixel 10 is tested in byte 1 with mask 0x20.
            if (bytes[x / 8] & (0x80u >> (x % 8))) part[i] = static_cast<uint8_t>(part[i] + bit);
        }
        pc::copy_in(row + done, part);
    }
}

}  // namespace kavo
