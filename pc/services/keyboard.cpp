/*
 * Holds the keys typed by the host until the program reads them. type_key adds at the tail of a
 * ring and read_key takes from its head, but a key given back with push_key goes first.
 */
#include "pc/services/keyboard.h"

#include <array>
#include <optional>

#include "pc/core/host.h"
#include "pc/services/console.h"
#include "pc/services/timer.h"

namespace pc {
namespace {

// The BIOS type-ahead buffer: a ring of 16 words that holds 15 keys.
struct KeyQueue {
    std::array<uint16_t, 16> keys{};
    size_t head = 0, tail = 0;
    std::optional<uint16_t> pushed;

    bool empty() const { return head == tail && !pushed; }
    // One slot stays free, since head == tail already means empty; hence 15 keys in 16 words.
    bool full() const { return (tail + 1) % keys.size() == head; }
};

KeyQueue g_keys;

// Call only when the queue isn't empty; otherwise it returns a stale slot.
uint16_t peek() { return g_keys.pushed ? *g_keys.pushed : g_keys.keys[g_keys.head]; }

}  // namespace

bool key_available() {
    host().busy();
    // Keeps the tick count in memory moving for a program that only polls the keyboard.
    ticks();
    return !g_keys.empty();
}

uint16_t read_key() {
    while (!key_available()) host().idle(Idle::Key);
    uint16_t key = peek();
    if (g_keys.pushed) {
        g_keys.pushed.reset();
    } else {
        g_keys.head = (g_keys.head + 1) % g_keys.keys.size();
    }
    return key;
}

bool push_key(uint16_t key) {
    if (g_keys.pushed) return false;
    g_keys.pushed = key;
    return true;
}

bool type_key(uint8_t ascii, uint8_t scan) {
    if (g_keys.full()) {
        host().bell();
        return false;
    }
    g_keys.keys[g_keys.tail] = static_cast<uint16_t>(ascii | (scan << 8));
    g_keys.tail = (g_keys.tail + 1) % g_keys.keys.size();
    return true;
}

void reset_keyboard() { g_keys = KeyQueue{}; }

}  // namespace pc
