// Code in the virtual PC's memory that programs call far: BIOS extension
// routines whose address a BIOS call hands out (a bank-switch routine), and
// interrupt handlers reached through the vector table (an adapter
// interface at interrupt 7Fh). Each is a host function registered at the
// far address where its code would sit; calling an address where nothing is
// registered does nothing, like a bare RETF or IRET.
#pragma once
#include <cstdint>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"

namespace pc {

using FarRoutine = void (*)(Regs& r);

// Registers `routine` at `at` (a second registration at the same address
// replaces the first). reset_memory() forgets them all.
void register_far_routine(FarPtr at, FarRoutine routine);
void reset_far_routines();

// CALL FAR: runs the routine registered at `at` with the registers in `r`.
// False when none is registered there.
bool far_call(FarPtr at, Regs& r);

// INT n for the vectors that lead to registered routines (not 10h: the
// video BIOS is pc::int10). False when the vector is null or leads to no
// routine.
bool software_interrupt(uint8_t n, Regs& r);

}  // namespace pc
