// Memory in paragraphs over conventional memory, and the near heap budget.
//
// Every block is preceded by one paragraph of bookkeeping, as a DOS memory
// control block is, so a block of n paragraphs at segment S takes S-1 to
// S+n-1, and the largest free block is one less than the largest gap.
#include <algorithm>
#include <map>

#include "pc/services/dos.h"
#include "pc/services/dos_drives.h"

namespace pc::dos {
namespace {

// Below this segment: vectors, BIOS data, the system and the program itself.
constexpr uint32_t kArenaStart = 0x1000;
constexpr uint32_t kArenaLimit = 0xA000;  // display memory begins here
constexpr size_t kNearBudget = 48 * 1024;  // near heap of a 640 KB machine
constexpr uint32_t kFullMemoryKb = 640;

struct Arena {
    uint32_t end = kArenaLimit;             // one past the last paragraph
    std::map<uint32_t, uint32_t> blocks;    // segment -> paragraphs
    size_t near_total = kNearBudget;
    size_t near_used = 0;
};

Arena g_arena;

// End of the free gap before block `next` (the end of the arena after the last).
uint32_t gap_end(std::map<uint32_t, uint32_t>::const_iterator next) {
    return next == g_arena.blocks.end() ? g_arena.end : next->first - 1;
}

template <typename Visit>
void each_gap(Visit visit) {
    uint32_t start = kArenaStart;
    for (auto it = g_arena.blocks.begin();; ++it) {
        uint32_t end = gap_end(it);
        if (end > start) visit(start, end);
        if (it == g_arena.blocks.end()) break;
        start = it->first + it->second;
    }
}

uint16_t usable(uint32_t gap) { return static_cast<uint16_t>(std::min<uint32_t>(gap > 0 ? gap - 1 : 0, 0xFFFF)); }

}  // namespace

uint16_t largest_free() {
    uint32_t best = 0;
    each_gap([&](uint32_t start, uint32_t end) { best = std::max(best, end - start); });
    return usable(best);
}

int16_t allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
    uint32_t found = 0;
    each_gap([&](uint32_t start, uint32_t end) {
        if (!found && end - start >= paragraphs + 1u) found = start + 1;
    });
    if (!found) {
        largest = largest_free();
        return kNotEnoughMemory;
    }
    g_arena.blocks[found] = paragraphs;
    segment = static_cast<uint16_t>(found);
    largest = largest_free();
    return kOk;
}

int16_t release(uint16_t segment) {
    auto it = g_arena.blocks.find(segment);
    if (it == g_arena.blocks.end()) return kInvalidBlock;
    g_arena.blocks.erase(it);
    return kOk;
}

int16_t resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    auto it = g_arena.blocks.find(segment);
    if (it == g_arena.blocks.end()) return kInvalidBlock;
    uint32_t room = gap_end(std::next(it)) - segment;
    if (paragraphs > room) {
        largest = static_cast<uint16_t>(std::min<uint32_t>(room, 0xFFFF));
        return kNotEnoughMemory;
    }
    it->second = paragraphs;
    largest = paragraphs;
    return kOk;
}

bool near_reserve(size_t bytes) {
    if (bytes > g_arena.near_total - g_arena.near_used) return false;
    g_arena.near_used += bytes;
    return true;
}

void near_release(size_t bytes) { g_arena.near_used -= std::min(bytes, g_arena.near_used); }

size_t near_available() { return g_arena.near_total - g_arena.near_used; }

void reset_memory_blocks(uint32_t memory_kb) {
    g_arena = Arena{};
    uint32_t kb = std::min(memory_kb, kFullMemoryKb);
    g_arena.end = std::max(kArenaStart, std::min(kArenaLimit, kb * 64));
    g_arena.near_total = kNearBudget * kb / kFullMemoryKb;
}

}  // namespace pc::dos
