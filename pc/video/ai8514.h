// The 8514/A adapter and its adapter interface, on boards that carry one
// (`8514`). The adapter has 1 MB of its own display memory (1024 bytes a
// line, one byte a pixel) and a 256-entry palette of 8-bit components; while
// it is open the monitor shows its display instead of the VGA's.
//
// Programs reach the interface as on the real adapter: interrupt 7Fh with
// AX=0105h returns the far address of the function table in CX:DX (carry
// clear), and function n is called far through entry n (a far pointer at
// table + 4n). Here the caller passes the far address of the function's
// parameter block in ES:DI. Every block begins with a length word (the bytes
// that follow it); the fields are at the offsets below.
//
// Modelled: query state size, open (modes 0 = 1024x768, 1 = 640x480, both
// 256 colours), initialise, close, load palette, bit-block write and read
// in 8-bit format with chained data, clipped to the screen.
// Not modelled: drawing primitives, fonts, other pixel formats, planes.
#pragma once
#include <cstdint>

#include "pc/video/scanout.h"

namespace pc {

namespace ai {

// Function numbers: entry n of the table.
constexpr uint8_t kOpen = 0x08;
constexpr uint8_t kLoadPalette = 0x13;
constexpr uint8_t kBlockWrite = 0x15;
constexpr uint8_t kBlockRead = 0x17;
constexpr uint8_t kChain = 0x18;
constexpr uint8_t kStateSize = 0x1F;
constexpr uint8_t kClose = 0x22;
constexpr uint8_t kInit = 0x30;
constexpr uint8_t kFunctionCount = 0x40;

// Query state size: +2 state bytes (out), +4 stack bytes (out).
constexpr uint16_t kStateBytes = 2;
// Open: +2 flags (bit 0: keep display memory), +3 mode, +4 status (out:
// 0 = open, nonzero = failed).
constexpr uint16_t kOpenFlags = 2, kOpenMode = 3, kOpenStatus = 4;
// Initialise: +2 segment of the state buffer (at least the queried size).
constexpr uint16_t kInitSegment = 2;
// Load palette: +2 palette id, +3 reserved, +4 first index (word), +6 count
// (word), +8 far pointer to count entries of red, blue, green, 0.
constexpr uint16_t kPaletteFirst = 4, kPaletteCount = 6, kPaletteData = 8;
// Bit-block write and read: +2 format (8 = one byte a pixel), +4 width,
// +6 height, +8 x, +10 y. The pixels follow through chain calls, row by row.
constexpr uint16_t kBlockFormat = 2, kBlockWidth = 4, kBlockHeight = 6, kBlockX = 8, kBlockY = 10;
constexpr uint16_t kFormat8 = 8;
// Chain: +2 far pointer to the data, +6 byte count.
constexpr uint16_t kChainData = 2, kChainLength = 6;

constexpr uint8_t kVector = 0x7F;
constexpr uint16_t kEntryTable = 0x0105;  // AX for interrupt 7Fh

}  // namespace ai

// Puts the interface into the ROM's adapter area and points interrupt 7Fh
// at it (boot_video does this for boards with an 8514/A).
void install_adapter_interface();

// The adapter is open and its display is what the monitor shows.
bool adapter_display_on();
// Scanout of the adapter's display (adapter_display_on() must hold).
void scan_adapter_display(Frame& frame);
// A pixel of the adapter's display memory (for tests); 0 outside it.
uint8_t adapter_pixel(int x, int y);

}  // namespace pc
