/*
 * Wraps the DOS memory calls and turns their status codes into plain results: a segment or 0, and
 * 0 or -1.
 */
#include "viewer/menu/memory.h"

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

}  // namespace kavo
