// The IFF writer: the picture on the screen as an IFF FORM holding an ILBM
// picture (interleaved bit planes: 4 from a 16-colour screen, 8 from a
// 256-colour one) or, on request, the "enhanced" PBM picture of one byte a
// pixel; plain or ByteRun1-compressed. Plane rows are 2 x ceil(width / 16)
// bytes with the spare bits 0, and a plain PBM row of odd length gets a pad
// byte, as every IFF reader expects.
#pragma once
#include <cstdint>
#include <cstddef>
#include <span>

namespace kavo {

constexpr uint16_t kIffBufferRequest = 32010;
constexpr uint16_t kIffWriteLimit = 32000;
constexpr std::size_t kIffHeaderSize = 40;  // FORM header and the BMHD chunk

// Packs `source` with ByteRun1 into `out`: a run of 2 to 127 equal bytes as
// 257 - count and the byte; other bytes in literal groups of at most 127 as
// count - 1 and the bytes. Two equal bytes always make a run. `out` holds
// byterun1_bound(source.size()) bytes; returns the bytes packed.
std::size_t byterun1_pack(std::span<const uint8_t> source, std::span<uint8_t> out);

// The most bytes ByteRun1 makes of n bytes: lone bytes between pairs, each
// a literal group of its own, make 4 bytes of every 3.
std::size_t byterun1_bound(std::size_t n);

// Saves the screen as an IFF file through the naming dialog and the
// questions "Do you want a DP2 enhanced file? " and "Do you want a
// compressed file? " into `name`, the picture's path without extension. A
// hi-colour screen is refused (a beep, no dialog). 0, or -5 when its work
// memory cannot be taken (nothing is shown); the outcome is shown by
// writer_end.
int16_t write_iff(std::span<char> name);

}  // namespace kavo
