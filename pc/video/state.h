// The display's state as bytes: mode, registers, DAC, bank windows, the BIOS
// data area's video bytes and display memory. A host keeps it in a file when
// a program ends without resetting the mode, and the next run starts from
// it, as a real PC keeps its screen between programs.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

std::vector<uint8_t> save_display_state();

// Restores a saved state. False, with nothing changed, when the data is not
// a state of this board profile (another board, another memory size, a mode
// the board lacks) or is damaged or cut short.
bool load_display_state(std::span<const uint8_t> data);

}  // namespace pc
