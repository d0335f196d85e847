// Mode tables and the mode set: registers, palette, memory, BIOS data area.
#pragma once
#include <cstdint>

#include "pc/video/board.h"

namespace pc {

const ModeSpec* find_bios_mode(uint16_t number);  // AH=00h numbers the board offers
const ModeSpec* find_vesa_mode(uint16_t number);  // 4F02h numbers in the board's VESA list
const ModeSpec* find_chip_mode(uint8_t number);   // numbers of the chip's own mode-set call
// By the number a mode set records (Adapter::mode_number).
const ModeSpec* find_mode(uint16_t number);
uint32_t mode_memory_bytes(const ModeSpec& m);    // display memory the mode needs

// Programs the adapter for `m`, resets palette and DAC, clears display
// memory unless `keep_memory`, and updates the BIOS data area and the font
// vectors. `number` is the BIOS number, the VESA number | kVesaFlag, or the
// chip's own number | kChipModeFlag.
void apply_mode(const ModeSpec& m, uint16_t number, bool keep_memory);

// Character height of the mode (8 in 320x200, else 16).
uint8_t mode_char_height(const ModeSpec& m);

}  // namespace pc
