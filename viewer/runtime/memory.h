// The program's memory: far memory in 16-byte paragraphs over the DOS memory
// services, and work areas counted against the program's near heap (its
// 64 KB data segment) while they are held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavo {

// Paragraphs in the largest free block (the menus show it x 16 as bytes).
uint16_t largest_free_block();

// Segment of a new block of n paragraphs, or 0 when the memory is not there.
uint16_t alloc_paragraphs(uint16_t n);

// 0, or -1 when `segment` is not the start of an allocated block.
int16_t free_paragraphs(uint16_t segment);

// A block of far memory held for a scope and given back when it goes;
// segment() is 0 when the memory was not there.
class FarBlock {
public:
    explicit FarBlock(std::size_t bytes);
    ~FarBlock();
    FarBlock(const FarBlock&) = delete;
    FarBlock& operator=(const FarBlock&) = delete;
    uint16_t segment() const { return segment_; }

private:
    uint16_t segment_ = 0;
};

// Bytes of the near heap not reserved.
std::size_t near_heap_free();

// Makes `area` a zeroed work area of `bytes` bytes reserved from the near
// heap; an area already held is kept as it is. False when the heap is short.
bool reserve_near(std::vector<uint8_t>& area, std::size_t bytes);

// Gives a held work area back to the near heap and empties it.
void release_near(std::vector<uint8_t>& area);

}  // namespace kavo
