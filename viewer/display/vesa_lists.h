// The VESA rebuild of the mode lists at start-up: with a VESA BIOS the
// configured lists give way to the modes the BIOS offers.
#pragma once
#include <cstdint>

namespace kavo {

// Unless /V: asks the VESA BIOS for its modes and rebuilds the mode block
// from them (board and chip set "VESA", banks from its memory, the lists
// cleared but for the 640x350 16-colour entry, then the collected modes
// sorted and dealt to their lists, ten at most each, with the BIOS modes
// 13h and 12h where the BIOS has no such size). A BIOS that answers without
// the "VESA" signature ends the program with "Not a VESA board" (exit 255).
// Returns 0.
int16_t vesa_build_lists();

}  // namespace kavo
