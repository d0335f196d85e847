// The TIFF writer: the picture on the screen as an uncompressed
// little-endian TIFF file with one strip: a palette image of 4 bits a pixel
// from a 16-colour screen (the left pixel in the high nibble), of 8 bits
// from a 256-colour screen, or an RGB image of 24 bits on request from a
// 256-colour screen and always from a hi-colour one.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace kavo {

constexpr uint16_t kTiffBufferRequest = 20000;
constexpr std::size_t kTiffHeaderSize = 134;  // header, 10 IFD entries, next-IFD offset

// The shape of one TIFF save.
struct TiffShape {
    uint16_t width = 0;     // W_t: rounded up to 8 (planar) or 2 (packed) for 4 bits
    uint16_t height = 0;
    uint16_t bits = 8;      // 4, 8 or 24
    uint16_t palette = 0;   // colour-map entries: 16, 256, or 0 for RGB
    uint32_t row_bytes() const { return bits == 24 ? 3u * width : bits == 4 ? width / 2u : width; }
    uint32_t data_offset() const { return kTiffHeaderSize + (palette ? 6u * palette : 6u); }
};

// The file header and its image file directory.
std::array<uint8_t, kTiffHeaderSize> tiff_header(const TiffShape& s);

// Saves the screen as a TIFF file through the naming dialog (and "Do you
// want a TIFF 24 file? " on a 256-colour screen) into `name`, the picture's
// path without extension. Always 0; the outcome is shown by writer_end.
int16_t write_tiff(std::span<char> name);

}  // namespace kavo
