// Keyboard BIOS of the virtual PC: a queue of keys, each the ASCII byte in
// the low half and the PC scan code in the high half (0 ASCII for extended
// keys such as F1 = 0x3B00), filled by the host and read by the program.
#pragma once
#include <cstdint>

namespace pc {

// True when a key can be read; does not remove it. Lets the host handle its
// events first (host().busy()).
bool key_available();
// Removes and returns the next key; while there is none the program idles
// (host().idle(Idle::Key)).
uint16_t read_key();
// Puts one key back in front of the queue. One deep: a second push while
// one is pending is dropped and gives false.
bool push_key(uint16_t key);

// ---- Host side ----
// Types a key into the queue (15 keys, as the BIOS buffer; a key typed into
// a full queue is dropped with a beep). False when dropped.
bool type_key(uint8_t ascii, uint8_t scan);
// Empties the queue and the pushed-back key.
void reset_keyboard();

}  // namespace pc
