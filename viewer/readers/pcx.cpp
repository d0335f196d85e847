#include "viewer/readers/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/true_color.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kPaletteVersion = 5;
constexpr uint8_t kRunMark = 0xC0;
constexpr uint8_t kRunCount = 0x3F;
constexpr uint8_t kPaletteMark = 12;
constexpr std::size_t kHeaderPalette = 48;
constexpr std::size_t kTrailingPalette = 1 + 3 * 256;

// Header offsets.
constexpr std::size_t kVersion = 1, kBits = 3, kXmin = 4, kYmin = 6, kXmax = 8, kYmax = 10, kPalette = 16,
                      kPlanes = 65, kPlaneBytes = 66;

// The palettes of pictures that carry none, by colour count.
constexpr std::array<Rgb, 2> kTwoColors{{{0, 0, 0}, {170, 170, 170}}};
constexpr std::array<Rgb, 4> kFourColors{{{0, 0, 0}, {0, 170, 170}, {170, 0, 0}, {170, 170, 170}}};
constexpr std::array<Rgb, 8> kEightColors{{{0, 0, 0},
                                           {0, 0, 170},
                                           {0, 170, 0},
                                           {0, 170, 170},
                                           {170, 0, 0},
                                           {170, 0, 170},
                                           {170, 85, 0},
                                           {170, 170, 170}}};
constexpr std::array<Rgb, 16> kSixteenColors{{{0, 0, 0},
                                              {0, 0, 168},
                                              {0, 168, 0},
                                              {0, 168, 168},
                                              {168, 0, 0},
                                              {168, 0, 168},
                                              {168, 168, 0},
                                              {168, 168, 168},
                                              {84, 84, 84},
                                              {84, 84, 252},
                                              {84, 252, 84},
                                              {84, 252, 252},
                                              {252, 84, 84},
                                              {252, 84, 252},
                                              {252, 252, 84},
                                              {252, 252, 252}}};


// Plane layouts the row decoder reads: planes of 1, 2 or 4 bits making
// pixels of up to 8 bits (combined into one byte a pixel), or 8-bit planes:
// one (indices), three (red, green, blue) or four (the fourth ignored).
bool readable_layout(unsigned bits, unsigned planes) {
    if (bits == 8) return planes == 1 || planes == 3 || planes == 4;
    if (bits != 1 && bits != 2 && bits != 4) return false;
    const unsigned depth = bits * planes;
    return depth <= 4 || depth == 8;
}

uint16_t pixel_kind(unsigned depth) {
    if (depth == 24) return KIND_24BIT;
    if (depth == 32) return KIND_32BIT;
    return KIND_256;
}

std::span<const Rgb> default_palette(uint16_t colors) {
    switch (colors) {
        case 2: return kTwoColors;
        case 4: return kFourColors;
        case 8: return kEightColors;
        default: return kSixteenColors;
    }
}

// The palette of a picture of up to 256 colours: the header's 16 entries
// when any byte of them is set, the version-5 palette at the end of the
// file, else the grey ramp (256 colours) or the default table. Returns what
// the description names ("VGA", "grey", "EGA" or nothing for the header's).
std::string read_palette(DecodeContext& ctx, std::span<const uint8_t> h) {
    ColorMap& palette = image_header.file_palette;
    const auto header_palette = h.subspan(kPalette, kHeaderPalette);
    bool found = std::any_of(header_palette.begin(), header_palette.end(), [](uint8_t b) { return b != 0; });
    if (found) std::memcpy(palette.data(), header_palette.data(), kHeaderPalette);
    std::string source;
    const uint32_t size = ctx.size();
    if (h[kVersion] == kPaletteVersion && size >= kTrailingPalette) {
        std::array<uint8_t, kTrailingPalette> tail{};
        if (ctx.seek(size - static_cast<uint32_t>(kTrailingPalette)) && ctx.read(tail) == tail.size() && tail[0] == kPaletteMark) {
            std::memcpy(palette.data(), tail.data() + 1, tail.size() - 1);
            found = true;
            source = "VGA";
        }
    }
    if (found) return source;
    if (image_header.color_count == 256) {
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const auto v = static_cast<uint8_t>(i);
            palette[i] = {v, v, v};
        }
        return "grey";
    }
    const std::span<const Rgb> table = default_palette(image_header.color_count);
    std::copy(table.begin(), table.end(), palette.begin());
    return "EGA";
}

// Decodes `n` bytes of a row (or of one 8-bit plane of it) into dst[0],
// dst[stride], ... A run is cut at the end of the n bytes; a run of count 0
// fills the rest of them. False when the file ended first.
bool decode_plane(CheckedInput& in, uint8_t* dst, std::size_t n, std::size_t stride) {
    std::size_t i = 0;
    while (i < n) {
        // Straight out of the read buffer while a run's two bytes are in it;
        // what is left at its end goes through the checked input below.
        ReadBuffer& rb = read_buffer;
        const uint8_t* const src = rb.data + rb.position;
        std::size_t used = 0;
        while (i < n && used + 1 < rb.count) {
            const uint8_t b = src[used];
            if (b < kRunMark) {
                dst[i * stride] = b;
                ++i;
                ++used;
                continue;
            }
            const std::size_t count = (b & kRunCount) == 0 ? n - i : std::min<std::size_t>(b & kRunCount, n - i);
            const uint8_t value = src[used + 1];
            used += 2;
            if (stride == 1) {
                std::fill_n(dst + i, count, value);
                i += count;
            } else {
                for (const std::size_t end = i + count; i < end; ++i) dst[i * stride] = value;
            }
        }
        rb.position = static_cast<uint16_t>(rb.position + used);
        rb.count = static_cast<uint16_t>(rb.count - used);
        // As get_byte does: an emptied buffer is filled at once, so that the
        // end of the file is known before the next byte is asked for.
        if (used > 0 && rb.count == 0) refill_read_buffer();
        if (i >= n) break;
        const uint8_t b = in.byte();
        if (b < kRunMark) {
            if (in.ended()) return false;
            dst[i * stride] = b;
            ++i;
            continue;
        }
        const std::size_t count = (b & kRunCount) == 0 ? n - i : std::min<std::size_t>(b & kRunCount, n - i);
        const uint8_t value = in.byte();
        if (in.ended()) return false;
        if (stride == 1) {
            std::fill_n(dst + i, count, value);
            i += count;
        } else {
            for (const std::size_t end = i + count; i < end; ++i) dst[i * stride] = value;
        }
    }
    return true;
}

// Planes of 1, 2 or 4 bits: plane p gives bits p * bits and up of each
// pixel's byte, the first pixel of a plane byte from its top bits. The
// planes of a row are one run-length stream, so a run (or a fill of count 0)
// goes on from one plane into the next.
bool decode_combined(CheckedInput& in, const RowSource& rs, std::span<uint8_t> row, uint16_t width) {
    std::array<uint8_t, kLineBufferSize> planes;  // every byte read is decoded first
    if (!decode_plane(in, planes.data(), std::size_t{rs.planes} * rs.plane_bytes, 1)) return false;
    const unsigned bits = rs.bits_per_plane;
    const unsigned per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    const std::size_t pixels = std::min<std::size_t>({width, row.size(), std::size_t{rs.plane_bytes} * per_byte});
    std::fill_n(row.begin(), std::min<std::size_t>(width, row.size()), uint8_t{0});
    for (unsigned p = 0; p < rs.planes; ++p) {
        const uint8_t* const plane = planes.data() + std::size_t{p} * rs.plane_bytes;
        for (std::size_t x = 0; x < pixels; ++x) {
            const unsigned shift = 8 - bits * (static_cast<unsigned>(x % per_byte) + 1);
            row[x] = static_cast<uint8_t>(row[x] | ((plane[x / per_byte] >> shift) & mask) << (p * bits));
        }
    }
    return true;
}

}  // namespace

int16_t pcx_row(RowSource& rs) {
    if (rs.restart) {
        rs.restart = 0;
        rs.rows_left = source_height(rs);
        if (!restart_input_at(kPcxDataOffset)) return FILE_ERROR;
    }
    if (rs.rows_left == 0) return 0;
    const std::span<uint8_t> row = row_span(rs);
    if (std::size_t{rs.planes} * rs.plane_bytes > row.size()) return SIZE_CONFLICT;
    CheckedInput in;
    if (rs.bits_per_plane == 8) {
        for (unsigned p = 0; p < rs.planes; ++p) {
            if (!decode_plane(in, row.data() + p, rs.plane_bytes, rs.planes)) return FILE_ERROR;
        }
        return static_cast<int16_t>(rs.row_bytes);
    }
    const uint16_t width = source_width(rs);
    if (!decode_combined(in, rs, row, width)) return FILE_ERROR;
    return static_cast<int16_t>(std::min<std::size_t>(width, row.size()));
}

int16_t pcx_header(DecodeContext& ctx) {
    RowSource& rs = row_source;
    rs = RowSource{};
    std::array<uint8_t, kPcxHeaderRead> h{};
    if (ctx.read_exact(h) < 0) return FILE_ERROR;
    if (h[0] != kManufacturer) return NOT_VALID;

    const unsigned bits = h[kBits];
    const unsigned planes = h[kPlanes] == 0 ? 1 : h[kPlanes];
    const uint16_t xmin = get_le16(h, kXmin), ymin = get_le16(h, kYmin), xmax = get_le16(h, kXmax), ymax = get_le16(h, kYmax);
    const uint32_t width = uint32_t{xmax} - xmin + 1, height = uint32_t{ymax} - ymin + 1;
    if (xmax < xmin || ymax < ymin || width > 0xFFFF || height > 0xFFFF) return NOT_VALID;
    if (!readable_layout(bits, planes) || get_le16(h, kPlaneBytes) == 0) return NOT_VALID;

    const unsigned depth = bits * planes;
    rs.kind = ROW_SOURCE_PCX;
    rs.rgb_order = ORDER_RGB;
    rs.decode = pcx_row;
    image_header.width = rs.width = static_cast<uint16_t>(width);
    image_header.height = rs.height = static_cast<uint16_t>(height);
    rs.rows_left = rs.height;
    rs.bits_per_plane = static_cast<uint8_t>(bits);
    rs.pixels_per_byte = static_cast<uint8_t>(std::max(8 / bits, 1u));
    rs.planes = static_cast<uint8_t>(planes);
    rs.bits_per_pixel = static_cast<uint8_t>(depth);
    rs.bytes_per_pixel = rs.row_bytes_per_pixel = static_cast<uint8_t>((depth + 7) / 8);
    rs.plane_bytes = get_le16(h, kPlaneBytes);
    rs.row_bytes = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{planes} * rs.plane_bytes, 0xFFFF));
    rs.source_kind = pixel_kind(depth);
    if (!rows_fit_line_buffer(rs, KIND_256, false)) return SIZE_CONFLICT;

    image_header.color_count = static_cast<uint16_t>(depth >= 16 ? 0 : 1u << depth);
    image_header.palette_source = kPaletteNone;
    image_header.map_count = 1;
    std::string description = "ZSoft ";
    if (image_header.color_count == 0) {
        description += std::to_string(depth) + " bits with " + std::to_string(planes) + " planes";
    } else {
        description += read_palette(ctx, h) + " with " + std::to_string(planes) + " plane(s)";
        if (image_header.color_count != 2) image_header.palette_source = kPaletteFile;
    }
    set_text_cut(image_header.description, description);
    rs.mode = static_cast<uint16_t>(image_header.palette_source);
    rs.palette = image_header.file_palette.data();
    return image_header.palette_source;
}

int16_t pcx_decode(DecodeContext& ctx) {
    ctx.attach_input();
    return show_true_color(ctx, pcx_row);
}

}  // namespace kavo
