// I/O ports of the virtual display board: the VGA register ports
// (0x3B4-0x3DF) and the chip set's own ports (e.g. the ET-4000 bank
// register at 0x3CD). Ports nobody decodes read 0xFF and ignore writes.
#pragma once
#include <cstdint>

namespace pc {

uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);
// Index/data pair in one go, as a 16-bit OUT does on a PC: the low byte goes
// to `port`, the high byte to `port + 1`.
void out16(uint16_t port, uint16_t value);

}  // namespace pc
