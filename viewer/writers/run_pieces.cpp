/*
 * Cuts a row into runs and literals in one pass from left to right, each piece starting where the
 * last one ended.
 */
#include "viewer/writers/run_pieces.h"

#include <algorithm>

namespace kavo {

std::size_t split_runs(std::span<const uint8_t> row, std::size_t element_bytes, uint16_t max_piece,
                       uint16_t min_literal, std::span<RunPiece> table) {
    if (element_bytes == 0 || max_piece == 0) return 0;
    // Start positions are 16 bits wide, so at most 65535 elements are split; an incomplete last
    // element is ignored.
    const std::size_t n = std::min<std::size_t>(row.size() / element_bytes, 0xFFFF);
    const auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(row.begin() + static_cast<std::ptrdiff_t>(a * element_bytes),
                          row.begin() + static_cast<std::ptrdiff_t>((a + 1) * element_bytes),
                          row.begin() + static_cast<std::ptrdiff_t>(b * element_bytes));
    };
    std::size_t pieces = 0;
    for (std::size_t i = 0; i < n && pieces < table.size();) {
        const bool run = i + 1 < n && same(i, i + 1);
        std::size_t length = 1;
        if (run) {
            while (i + length < n && length < max_piece && same(i + length, i)) ++length;
        } else {
            // With a min_literal of 1, the row 1 2 2 2 3 gives literal 1 2, run 2 2, literal 3:
            // the literal takes the first of the equal elements.
            while (i + length < n && length < max_piece &&
                   (length < min_literal || !same(i + length, i + length - 1))) {
                ++length;
            }
        }
        table[pieces++] = RunPiece{static_cast<uint16_t>(i), static_cast<uint16_t>(length),
                                   static_cast<uint8_t>(run ? 1 : 0)};
        i += length;
    }
    return pieces;
}

}  // namespace kavo
