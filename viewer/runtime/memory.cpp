/*
 * Far blocks are known by their segment, with 0 for none, while a near area's vector size doubles
 * as the record of what it has reserved.
 */
#include "viewer/runtime/memory.h"

#include "pc/services/dos.h"

namespace kavo {

uint16_t largest_free_block() { return pc::dos::largest_free(); }

uint16_t alloc_paragraphs(uint16_t n) {
    uint16_t segment = 0;
    uint16_t largest = 0;
    if (pc::dos::allocate(n, segment, largest) != pc::dos::kOk) return 0;
    return segment;
}

int16_t free_paragraphs(uint16_t segment) {
    return pc::dos::release(segment) == pc::dos::kOk ? 0 : -1;
}

// Rounds up, so 17 bytes take 2 paragraphs; 0xFFFF0 bytes is 0xFFFF paragraphs, the most a 16-bit
// count holds.
FarBlock::FarBlock(std::size_t bytes)
    : segment_(bytes > 0xFFFF0 ? uint16_t{0} : alloc_paragraphs(static_cast<uint16_t>((bytes + 15) / 16))) {}

FarBlock::~FarBlock() {
    if (segment_) free_paragraphs(segment_);
}

std::size_t near_heap_free() { return pc::dos::near_available(); }

bool reserve_near(std::vector<uint8_t>& area, std::size_t bytes) {
    if (!area.empty()) return true;
    if (!pc::dos::near_reserve(bytes)) return false;
    area.assign(bytes, 0);
    return true;
}

void release_near(std::vector<uint8_t>& area) {
    if (area.empty()) return;
    // The size must still be what reserve_near set, and is read before clear() loses it.
    pc::dos::near_release(area.size());
    area.clear();
    area.shrink_to_fit();
}

}  // namespace kavo
