// The Dr. Halo CUT writer: two files, a palette file ("PAL") with the
// screen palette and the CUT file with the picture as run-length coded
// rows of one byte a pixel, each through its own naming dialog.
//
// Palette file: a 40-byte header ("AH", version 226, file size 0, type 10,
// subtype 0, board 21 or 60, graphics mode 0xFFC8 or 195, highest index,
// largest red, green and blue value, "Dr. Halo" padded to 20 bytes), then
// red, green and blue of every entry as 16-bit values, in 512-byte blocks
// that no entry crosses.
// CUT file: width, height and 0 as 16-bit values, then every row as its
// length (16 bits) and its packets: 0x80 + n and a byte for a run of n, n
// and n bytes for a literal, and a closing 0.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kavo {

constexpr uint16_t kPalBufferRequest = 3000;
constexpr uint16_t kCutBufferRequest = 32010;
constexpr uint16_t kCutWriteLimit = 32000;

// Saves the palette file, then the CUT file, each through its naming
// dialog. `name` is the picture's path without extension (it receives the
// CUT file's path). Always 0; the outcomes are shown by writer_end.
int16_t write_cut(std::span<char> name);

// The palette file's bytes for the screen: 512 bytes for 16 colours, 2048
// for 256.
std::vector<uint8_t> halo_palette_file();

// Codes one row of pixels (each ANDed with mask) and appends it with its
// length in front to `out`: runs of 2 to 127 as 0x80 + n and the pixel,
// other pixels in literal packets of up to 127, and a closing 0.
void cut_encode_row(std::span<const uint8_t> pixels, uint8_t mask, std::vector<uint8_t>& out);

}  // namespace kavo
