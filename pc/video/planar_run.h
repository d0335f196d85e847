// Rows of planar (16-colour) display memory in one call, for a program that
// would otherwise write them a pixel at a time and read them a byte at a
// time through the window. Each call stands for a fixed sequence of port
// and memory accesses and leaves display memory, registers and latches as
// that sequence would; where the board's state would make the two differ it
// does nothing and returns false, and the caller goes the long way.
#pragma once
#include <cstdint>
#include <span>

namespace pc {

// Write mode 2 a pixel at a time: for each pixel of masks[i] (bit 7 the
// leftmost), from bit 7 down, and for i from 0 up, the graphics data port
// (index on the bit mask) takes the pixel's bit, physical address
// `address + i` (in A0000-BFFFF) is read to load the latches, and the
// pixel's colour is written there; planes[i] holds the colours as plane
// bytes, plane p's byte in bits 8p..8p+7 (its bit b is bit p of the colour
// of pixel b). Each address is merged once under its mask in every plane
// the map mask enables, with the logical function; the latches and the bit
// mask end as the last pixel leaves them. False, with nothing done, unless
// memory is planar in write mode 2, the graphics index is on the bit mask
// and the chip set leaves the data port to the VGA, reads and writes go to
// the same bank, and the run lies in the window. `planes` is as long as
// `masks`.
bool write_mode2_pixels(uint32_t address, std::span<const uint32_t> planes, std::span<const uint8_t> masks);

// Byte reads in read mode 0 with the read map select on each plane in turn:
// out[i] gets plane p's byte at physical address `address + i * stride` in
// bits 8p..8p+7. Registers and latches are left alone (byte reads would
// leave the latches at the last address: one read there puts them so).
// False, with nothing read, unless memory is planar in read mode 0 and every
// address lies in the window.
bool read_planes(uint32_t address, uint32_t stride, std::span<uint32_t> out);

}  // namespace pc
