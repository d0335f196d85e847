// Splitting a row into runs of equal elements and literal stretches, the
// run table that the BMP and Targa run-length encoders emit from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavo {

// One piece of a row, in elements (a byte, or a pixel of 2 or 3 bytes).
struct RunPiece {
    uint16_t start = 0;
    uint16_t length = 0;
    uint8_t run = 0;  // 1: `length` copies of the element at `start`
};

// Splits the row (elements of element_bytes bytes each) into pieces from
// left to right, each at most max_piece elements long:
// - an element equal to the next one starts a run, which takes elements
//   while they equal it;
// - any other element starts a literal, which takes elements while it holds
//   fewer than min_literal, and after that while the next element differs
//   from the last one taken (an element equal to the last one starts the
//   next piece).
// The pieces go into `table` (it needs one entry per element in the worst
// case; a row that needs more is cut short). Returns the pieces written.
std::size_t split_runs(std::span<const uint8_t> row, std::size_t element_bytes, uint16_t max_piece,
                       uint16_t min_literal, std::span<RunPiece> table);

}  // namespace kavo
