#include "viewer/readers/cut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>

#include "pc/services/dos.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr std::size_t kMaxColors = 256;
// The first block holds the header and 78 entries; every further one 85.
constexpr std::size_t kPalReadMax = 4 * kPalBlockSize;


// The palette file's name: the picture's name with "PAL" after its last ".".
std::string palette_name(std::string_view picture) {
    const std::size_t dot = picture.rfind('.');
    const std::size_t folder = picture.find_last_of("\\:");
    if (dot == std::string_view::npos || (folder != std::string_view::npos && dot < folder)) {
        return std::string(picture) + ".PAL";
    }
    return std::string(picture.substr(0, dot + 1)) + "PAL";
}

// The bytes at the start of the palette file (at most what 256 entries take).
std::size_t read_palette_file(std::span<uint8_t> bytes) {
    const std::string name = palette_name(text_of(settings.file_spec));
    uint16_t handle = 0;
    if (pc::dos::open(name.c_str(), pc::dos::kOpenRead, handle) != 0) return 0;
    std::size_t total = 0;
    for (uint16_t got = 1; got != 0 && total < bytes.size(); total += got) {
        if (pc::dos::read(handle, bytes.subspan(total), got) != 0) got = 0;
    }
    pc::dos::close(handle);
    return total;
}

// Fills file_palette from the palette file; true when every colour it
// promises (at most 256 kept) was there.
bool load_palette_file() {
    std::array<uint8_t, kPalReadMax> bytes{};
    const std::size_t size = read_palette_file(bytes);
    if (size < kPalHeaderSize || bytes[0] != 'A' || bytes[1] != 'H') return false;
    const std::size_t colors = std::min<std::size_t>(le16(&bytes[12]) + std::size_t{1}, kMaxColors);
    image_header.color_count = static_cast<uint16_t>(colors);
    std::size_t at = kPalHeaderSize;
    for (std::size_t i = 0; i < colors; ++i) {
        if (at + kPalEntrySize > size) return false;
        image_header.file_palette[i] = Rgb{bytes[at], bytes[at + 2], bytes[at + 4]};
        at += kPalEntrySize;
        if (kPalBlockSize - at % kPalBlockSize < kPalEntrySize) at += kPalBlockSize - at % kPalBlockSize;
    }
    return true;
}

// One row's packets into `line`; pixels past its end are read and dropped.
// False when the file ended inside the row.
bool read_row(std::span<uint8_t> line) {
    std::size_t filled = 0;
    for (;;) {
        const int count = next_byte();
        if (count < 0) return false;
        const std::size_t n = static_cast<std::size_t>(count & 0x7F);
        if (n == 0) break;
        const std::size_t into = std::min(n, line.size() - filled);
        if (count & 0x80) {
            const int value = next_byte();
            if (value < 0) return false;
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), into, static_cast<uint8_t>(value));
        } else if (read_bytes(line.subspan(filled, into)) < into || !skip_bytes(static_cast<uint32_t>(n - into))) {
            return false;
        }
        filled += into;
    }
    // A short row shows colour 0 where it has no pixels.
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(filled), line.end(), uint8_t{0});
    return true;
}

}  // namespace

int16_t cut_header(DecodeContext& ctx) {
    image_header.palette_source = kPaletteNone;
    // Bytes a pixel: the default palette has room for every value.
    image_header.color_count = kMaxColors;
    std::string description = "Dr. Halo CUT file";
    if (load_palette_file()) {
        image_header.palette_source = kPaletteFile;
        image_header.map_count = 1;
        description += " with a palette file";
    }
    set_text_cut(image_header.description, description);
    std::array<uint8_t, kCutHeaderSize> h{};
    if (ctx.read(h) < h.size()) return FILE_ERROR;
    image_header.width = le16(&h[0]);
    image_header.height = le16(&h[2]);
    return image_header.palette_source;
}

int16_t cut_decode(DecodeContext& ctx) {
    ctx.attach_input();
    ctx.prepare();
    const std::span<uint8_t> line =
        std::span(surface.line_buffer).first(std::min<std::size_t>(image_header.width, kLineBufferSize));
    int16_t result = 0;
    for (uint32_t row = 0; row < image_header.height; ++row) {
        if (!skip_bytes(2) || !read_row(line)) return FILE_ERROR;
        if (const int16_t key = ctx.put_picture_row(row); key != 0) {
            result = key;
            if (key == KEY_ESCAPE) return key;
        }
    }
    return result;
}

}  // namespace kavo
