/*
 * Delivers a picture row by row, from the screen or from a file format's decoder, and converts the
 * row to 15-bit words in the same buffer while colours are being quantized. Since every stage of a
 * row shares that one buffer, line_buffer_need works out the widest stage and rows_fit_line_buffer
 * compares it with the space. Two further helpers turn packed bytes and bit planes into one byte a
 * pixel.
 */
#include "viewer/readers/row_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

RowSource row_source;

uint16_t source_width(const RowSource& source) {
    return source.width != 0 ? source.width : image_header.width;
}

uint16_t source_height(const RowSource& source) {
    return source.height != 0 ? source.height : image_header.height;
}

// The length is the same for either buffer, so a row_buffer set by a reader must have
// kLineBufferSize bytes behind it.
std::span<uint8_t> row_span(const RowSource& source) {
    return {source.row_buffer != nullptr ? source.row_buffer : surface.line_buffer.data(),
            kLineBufferSize};
}

uint16_t unpack_pixels(std::span<uint8_t> row, uint16_t n, uint16_t p) {
    if (p != 2 && p != 4 && p != 8) return static_cast<uint16_t>(std::min<std::size_t>(n, row.size()));
    const unsigned bits = 8u / p;
    const unsigned mask = (1u << bits) - 1;
    const std::size_t out = std::min<std::size_t>(std::size_t{n} * p, row.size());
    // Runs backwards because input and output share the row: pixel i comes from byte i / p, which
    // lies at or before i and is not yet overwritten. With p = 4 the byte 0x1B becomes 0, 1, 2, 3.
    for (std::size_t i = out; i-- > 0;) {
        const auto shift = static_cast<unsigned>(p - 1 - i % p) * bits;
        row[i] = static_cast<uint8_t>((row[i / p] >> shift) & mask);
    }
    return static_cast<uint16_t>(out);
}

namespace {

// The eight pixels of a plane byte as the bytes of a word, 0 or 1 each, in
// memory order (the leftmost pixel first).
constexpr std::array<uint64_t, 256> kBitSpread = [] {
    std::array<uint64_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::array<uint8_t, 8> pixels{};
        for (unsigned bit = 0; bit < 8; ++bit) pixels[bit] = static_cast<uint8_t>((value >> (7 - bit)) & 1);
        // bit_cast keeps the memory order, so the table suits either byte order of the machine.
        table[value] = std::bit_cast<uint64_t>(pixels);
    }
    return table;
}();

}  // namespace

void planes_to_pixels(std::span<const uint8_t> plane_rows, std::span<uint8_t> pixels, uint16_t plane_count,
                      uint16_t bytes_per_plane_row) {
    const std::size_t count = std::min<std::size_t>(std::size_t{8} * bytes_per_plane_row, pixels.size());
    // Clears before anything is read, so `pixels` must not overlap plane_rows.
    std::fill_n(pixels.begin(), count, uint8_t{0});
    // Counts only planes that plane_rows holds completely, and at most 8, as a pixel has 8 bits.
    // The max avoids a division by zero.
    const std::size_t planes = std::min<std::size_t>(std::min<std::size_t>(plane_count, 8),
                                                      plane_rows.size() / std::max<uint16_t>(bytes_per_plane_row, 1));
    for (std::size_t i = 0; i * 8 < count; ++i) {
        uint64_t eight = 0;
        // Handles eight pixels at once: each byte of the word is 0 or 1, so a shift of up to 7
        // stays inside it. A pixel set in planes 0 and 2 becomes 5.
        for (std::size_t p = 0; p < planes; ++p) eight |= kBitSpread[plane_rows[p * bytes_per_plane_row + i]] << p;
        // The last group may be cut: 20 pixels are written as 8, 8 and 4.
        const std::size_t n = std::min<std::size_t>(8, count - i * 8);
        std::memcpy(pixels.data() + i * 8, &eight, n);
    }
}

uint32_t line_buffer_need(const RowSource& source, uint16_t screen_kind, bool quantized) {
    // Computed in 32 bits, as planes x plane_bytes can exceed 16. A plane count of 0 counts as
    // one.
    const uint32_t file_row = std::max<uint32_t>(uint32_t{std::max<uint8_t>(source.planes, 1)} * source.plane_bytes,
                                                 source.row_bytes);
    uint32_t pixel = std::max<uint32_t>({kind_bytes(source.source_kind), kind_bytes(screen_kind),
                                         source.row_bytes_per_pixel, 1u});
    if (quantized) pixel = std::max<uint32_t>(pixel, kind_bytes(KIND_15BIT));
    return std::max(file_row, uint32_t{source_width(source)} * pixel);
}

bool rows_fit_line_buffer(const RowSource& source, uint16_t screen_kind, bool quantized) {
    // At 3 bytes a pixel, a width of 1365 needs 4095 bytes and fits; 1366 needs 4098 and does not.
    return line_buffer_need(source, screen_kind, quantized) <= kLineBufferSize;
}

int16_t fetch_row(RowSource& source) {
    if (source.rows_left == 0) return 0;
    // Stays in force when the source is neither the screen nor has a decoder.
    int16_t count = FILE_ERROR;
    if (source.kind == ROW_SOURCE_SCREEN) {
        count = fetch_screen_row(source);
    } else if (source.decode != nullptr) {
        count = source.decode(source);
    }
    if (count < 0) return count;
    // Comes after the decoder, which sets rows_left anew on a restart; a failed fetch is not
    // counted.
    --source.rows_left;
    if (source.mode != ROW_MODE_15BIT) return count;
    return static_cast<int16_t>(convert_row(row_span(source), KIND_15BIT, source.source_kind,
                                            source_width(source), source.rgb_order, ORDER_RGB));
}

}  // namespace kavo
