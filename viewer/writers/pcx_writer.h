// The PCX writer: the picture on the screen as a run-length encoded PCX
// file, version 5: four 1-bit planes from a 16-colour screen, one 8-bit
// plane and the 256-colour palette after the rows from a 256-colour screen,
// or three 8-bit planes (red, green, blue) from a 256-colour screen on
// request and always from a hi-colour one. The same writer saves the screen
// without a dialog when the program was asked to (save_screen_pcx).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kavo {

constexpr uint16_t kPcxBufferRequest = 10010;
constexpr uint16_t kPcxWriteLimit = 10000;
constexpr uint16_t kSaveScreenBuffer = 13000;
constexpr uint8_t kPcxPaletteMark = 0x0C;

// Saves the screen as a PCX file. Through the naming dialog (and "Do you
// want a 24 bit PCX file? " on a 256-colour screen) into `name`, the
// picture's path without extension; with save_screen_pcx set, without any
// dialog into save_screen_name. Always 0; the outcome is shown by
// writer_end.
int16_t write_pcx(std::span<char> name);

// The save-screen path of write_pcx: the screen into save_screen_name, no
// dialog and no notice. The writer's result (0 saved, negative failed, its
// message shown by writer_end).
int16_t save_screen_as_pcx();

// Encodes plane_count plane rows of plane_bytes bytes each from `source`,
// each by itself, and appends them to `out`: a run of 2 to 63 equal bytes
// as 0xC0 + count and the byte, a single byte below 0xC0 as itself, a
// single byte of 0xC0 or more as 0xC1 and the byte.
void pcx_encode(std::span<const uint8_t> source, uint16_t plane_bytes, uint16_t plane_count,
                std::vector<uint8_t>& out);

}  // namespace kavo
