// The video BIOS (interrupt 10h) of the virtual board. Callers load a
// register image, call int10, and read registers and carry back, exactly
// as a DOS program would. Buffers (VESA info blocks, palette tables) live in
// the address space at ES:DI or ES:DX.
//
// Functions: AH=00h set mode, 01h cursor shape, 02h/03h cursor position,
// 06h/07h scroll, 08h read cell, 09h/0Ah write character, 0Eh teletype,
// 0Fh get mode, 10h palette (00h-03h, 07h-09h, 10h, 12h, 15h, 17h),
// 11h/30h font information, 12h/BL=10h EGA information, 1Ah display
// combination, 1Bh functionality, 4Fh VESA (00h, 01h, 02h, 03h, 05h),
// and the chip set's own functions (its descriptor's bios_call), which are
// asked first. Functions the board does not offer leave the registers
// unchanged.
#pragma once
#include "pc/core/regs.h"
#include "pc/video/board.h"

namespace pc {

void int10(Regs& r);

// Sets a mode as AH=00h (BIOS number) or 4F02h (VESA number, bit 15 = keep
// memory) would; returns false when the board has no such mode.
bool set_mode(uint16_t number, bool vesa);

// Sets a mode of the chip's own mode-set call (Everex AX=0070h, Video 7
// AX=6F05h, with the number in BL); false when the board has no such mode.
bool set_chip_mode(uint8_t number, bool keep_memory);

// The mode currently set (ModeSpec of the BIOS or VESA table).
const ModeSpec& current_mode();

}  // namespace pc
