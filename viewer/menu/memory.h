// Far memory in 16-byte paragraphs, over the DOS memory services.
#pragma once
#include <cstdint>

namespace kavo {

// Paragraphs in the largest free block (the menus show it x 16 as bytes).
uint16_t largest_free_block();

// Segment of a new block of n paragraphs, or 0 when the memory is not there.
uint16_t alloc_paragraphs(uint16_t n);

// 0, or -1 when `segment` is not the start of an allocated block.
int16_t free_paragraphs(uint16_t segment);

}  // namespace kavo
