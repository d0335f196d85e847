// The configuration file: a board name, a chip-set name, the banks of
// display memory, the text attribute, then one line per display mode.
//
// Lines are read up to their line feed (at most 159 characters of each are
// kept). Leading blanks are skipped; a line that is empty or whose first
// character is ';' is passed over. From the second line on, a line is
// upper-cased. Text from the first carriage return and from the first ';'
// is cut off, and the blanks before the cut. Numbers are decimal, or
// hexadecimal after "0X"; a number ends at a blank, other characters in it
// are ignored, and a missing number is 0.
#pragma once
#include <cstdint>

#include "pc/services/dos_stream.h"
#include "viewer/display/modes.h"

namespace ckavo {

constexpr int16_t kConfigError = -1;

// Reads a configuration file into `block`, whose contents from the board
// name on are cleared first; the mode lists come out sorted. 0, or
// kConfigError when one of the first four lines is missing or one list
// would take more than ten modes (the block is then incomplete and must not
// be written).
int16_t read_config(pc::dos::ByteReader& in, kavo::ModeStructures& block);

// Orders the first `count` entries of a list: kinds 2 and up first, by
// kind descending, then by width, height, colours and BX.
void sort_modes(kavo::ModeList& list, size_t count);

}  // namespace ckavo
