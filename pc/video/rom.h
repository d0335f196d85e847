// The video ROM image at C000:0000 and the BIOS data area bytes the video
// BIOS keeps. Offsets inside the ROM are fixed so that far pointers handed
// out by the BIOS (fonts, VESA strings and mode list, functionality table)
// stay valid.
#pragma once
#include <cstdint>

#include "pc/core/address_space.h"

namespace pc::rom {

constexpr uint16_t kSegment = 0xC000;
constexpr uint32_t kSize = 0x8000;           // 32 KB image
constexpr uint16_t kIdText = 0x0060;         // identification text
constexpr uint16_t kOemString = 0x0100;      // VESA OEM string
constexpr uint16_t kVendorName = 0x0140;     // VBE 2.0 vendor, product, revision strings
constexpr uint16_t kProductName = 0x0160;
constexpr uint16_t kProductRevision = 0x0180;
constexpr uint16_t kModeList = 0x0200;       // VESA mode numbers, 0xFFFF at the end
constexpr uint16_t kFunctionality = 0x0300;  // static functionality table (1Bh)
constexpr uint16_t kChipArea = 0x0400;       // the chip BIOS's routines and data (256 bytes)
constexpr uint16_t kAdapterArea = 0x0500;    // the 8514/A adapter interface (0500h-07FFh)
constexpr uint16_t kFont8x8 = 0x1000;        // 256 x 8 bytes
constexpr uint16_t kFont8x16 = 0x1800;       // 256 x 16 bytes

// Writes the image for the active board (its chip's bytes included) and
// makes the ROM read-only.
void write_image();

}  // namespace pc::rom

namespace pc::bda {

constexpr uint16_t kSegment = 0x0040;
constexpr uint16_t kMode = 0x49;          // byte: current video mode
constexpr uint16_t kColumns = 0x4A;       // word: text columns
constexpr uint16_t kPageSize = 0x4C;      // word: bytes per page
constexpr uint16_t kPageStart = 0x4E;     // word: offset of the active page
constexpr uint16_t kCursorPos = 0x50;     // 8 words: column, row per page
constexpr uint16_t kCursorShape = 0x60;   // word: end line, start line
constexpr uint16_t kActivePage = 0x62;    // byte
constexpr uint16_t kCrtcPort = 0x63;      // word: 0x3D4
constexpr uint16_t kModeControl = 0x65;   // byte
constexpr uint16_t kPalette = 0x66;       // byte
constexpr uint16_t kRows = 0x84;          // byte: text rows - 1
constexpr uint16_t kCharHeight = 0x85;    // word: character height in scan lines
constexpr uint16_t kEgaInfo = 0x87;       // byte
constexpr uint16_t kEgaSwitches = 0x88;   // byte
constexpr uint16_t kVgaFlags = 0x89;      // byte

inline uint8_t get8(uint16_t off) { return read8(kSegment, off); }
inline uint16_t get16(uint16_t off) { return read16(kSegment, off); }
inline void put8(uint16_t off, uint8_t v) { write8(kSegment, off, v); }
inline void put16(uint16_t off, uint16_t v) { write16(kSegment, off, v); }

}  // namespace pc::bda
