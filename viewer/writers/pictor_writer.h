// The Pictor / PC Paint writer: the picture on the screen as a 17-byte
// header, a palette, a block count and packed blocks of at most about 8000
// bytes, rows from the bottom one up. From a 256-colour screen an 8-bit
// Pictor file; from a 16-colour one a 4-plane Pictor file (every row of
// plane 0, then of plane 1, ...; no block spans two planes) or, on request,
// a PC Paint file of two pixels a byte.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kavo {

constexpr uint16_t kPictorBufferRequest = 10000;
constexpr std::size_t kPictorBlockAt = 7999;  // more gathered bytes than this make a block

// One packed block of `bytes`: packed size (coded bytes + 5), unpacked size,
// marker, then the coded bytes. The marker is the least frequent byte value
// (the first value that does not occur at all, if any; the lower value on
// equal counts). A run of 1 or 2 bytes other than the marker stands for
// itself; any other run is the marker, its length (one byte up to 255,
// else 0 and 16 bits) and the value. `bytes` holds at most 65535 bytes.
std::vector<uint8_t> pack_pic_block(std::span<const uint8_t> bytes);

// Saves the screen as a Pictor or PC Paint file through the naming dialog
// and, on a 16-colour screen, "Do you want a Pictor file?  " (N: PC Paint).
// A Pictor file from the packed 16-colour layout is refused after the
// question (a beep, no file); hi-colour screens are refused at once. Always
// 0; the outcome is shown by writer_end.
int16_t write_pictor(std::span<char> name);

}  // namespace kavo
