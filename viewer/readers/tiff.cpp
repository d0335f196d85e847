#include "viewer/readers/tiff.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/true_color.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/runtime/text_screen.h"

namespace kavo {

namespace {

constexpr int16_t kCcittRefused = -10;  // the message is shown on the menu's line already
constexpr uint16_t kMagic = 42;

constexpr uint16_t kNone = 1;
constexpr uint16_t kLzw = 5;
constexpr uint16_t kPackBits = 32773;

// RowSource.compression's numbers.
constexpr uint16_t kRowPackBits = 1;
constexpr uint16_t kRowNone = 2;
constexpr uint16_t kRowLzw = 3;

enum Tag : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kPlanarConfiguration = 284,
    kPredictor = 317,
    kColorMap = 320,
};

struct Entry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> field{};
};

uint16_t u16(const TiffState& t, const uint8_t* p) {
    return static_cast<uint16_t>(t.big_endian ? p[0] << 8 | p[1] : p[0] | p[1] << 8);
}

uint32_t u32(const TiffState& t, const uint8_t* p) {
    return t.big_endian ? uint32_t{u16(t, p)} << 16 | u16(t, p + 2) : u16(t, p) | uint32_t{u16(t, p + 2)} << 16;
}

// Bytes of one value of a numeric type (byte, short, long); 0 for others.
unsigned type_size(uint16_t type) {
    switch (type) {
    case 1: return 1;
    case 3: return 2;
    case 4: return 4;
    default: return 0;
    }
}

uint32_t number(const TiffState& t, const uint8_t* p, unsigned size) {
    return size == 1 ? p[0] : size == 2 ? u16(t, p) : u32(t, p);
}

// The first out.size() values of an entry: from its field when all its
// values fit there, else from the offset the field holds. NOT_VALID when
// the entry has fewer values or is not numeric, FILE_ERROR when the file
// ends first.
int16_t read_values(DecodeContext& ctx, const TiffState& t, const Entry& e, std::span<uint32_t> out) {
    const unsigned size = type_size(e.type);
    if (size == 0 || e.count < out.size()) return NOT_VALID;
    std::vector<uint8_t> bytes;
    const uint8_t* from = e.field.data();
    if (uint64_t{size} * e.count > 4) {
        bytes.resize(out.size() * size);
        if (!ctx.seek(u32(t, e.field.data())) || ctx.read_exact(bytes) < 0) return FILE_ERROR;
        from = bytes.data();
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = number(t, from + i * size, size);
    return 0;
}

int16_t first_value(DecodeContext& ctx, const TiffState& t, const Entry& e, uint32_t& value) {
    return read_values(ctx, t, e, std::span(&value, 1));
}

// What the directory says, before the strip table and the colour map are read.
struct Directory {
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0;
    Entry strip_offsets;
    bool has_strip_offsets = false;
    uint32_t color_map_offset = 0;
    bool has_color_map = false;
};

// One directory entry applied; a negative status ends the header.
int16_t apply(DecodeContext& ctx, TiffState& t, Directory& d, const Entry& e) {
    if (e.tag == kStripOffsets) {
        d.strip_offsets = e;
        d.has_strip_offsets = true;
        return 0;
    }
    if (e.tag == kColorMap) {
        d.color_map_offset = u32(t, e.field.data());
        d.has_color_map = true;
        return 0;
    }
    const bool used = e.tag == kImageWidth || e.tag == kImageLength || e.tag == kBitsPerSample ||
                      e.tag == kCompression || e.tag == kPhotometric || e.tag == kSamplesPerPixel ||
                      e.tag == kRowsPerStrip || e.tag == kPlanarConfiguration || e.tag == kPredictor;
    if (!used) return 0;
    uint32_t v = 0;
    if (const int16_t r = first_value(ctx, t, e, v); is_error(r)) return r;
    const auto low = static_cast<uint16_t>(v);
    switch (e.tag) {
    case kImageWidth: d.width = v; break;
    case kImageLength: d.height = v; break;
    case kBitsPerSample: t.bits_per_sample = low; break;
    case kPhotometric: d.photometric = low; break;
    case kSamplesPerPixel: t.samples = low; break;
    case kRowsPerStrip: t.rows_per_strip = v; break;
    case kPlanarConfiguration: t.planar = low; break;
    case kPredictor: t.predictor = low; break;
    case kCompression:
        if (low >= 2 && low <= 4) {
            menu_message("CCITT compression not supported");
            return kCcittRefused;
        }
        if (low != kNone && low != kLzw && low != kPackBits) return NOT_VALID;
        t.compression = low;
        break;
    default: break;
    }
    return 0;
}

int16_t read_directory(DecodeContext& ctx, TiffState& t, Directory& d, uint32_t offset) {
    std::array<uint8_t, 2> count_field{};
    if (!ctx.seek(offset) || ctx.read_exact(count_field) < 0) return FILE_ERROR;
    const uint16_t count = u16(t, count_field.data());
    for (uint32_t i = 0; i < count; ++i) {
        std::array<uint8_t, 12> raw{};
        if (!ctx.seek(offset + 2 + 12 * i) || ctx.read_exact(raw) < 0) return FILE_ERROR;
        Entry e;
        e.tag = u16(t, &raw[0]);
        e.type = u16(t, &raw[2]);
        e.count = u32(t, &raw[4]);
        std::copy_n(raw.begin() + 8, 4, e.field.begin());
        if (const int16_t r = apply(ctx, t, d, e); is_error(r)) return r;
    }
    return 0;
}

// The layouts drawn: one sample of 1, 2, 4 or 8 bits, or three or four of
// 8 bits (red, green, blue and one ignored); horizontal differencing only
// on 8-bit samples.
bool layout_supported(const TiffState& t) {
    const bool one = t.samples == 1 && (t.bits_per_sample == 1 || t.bits_per_sample == 2 ||
                                        t.bits_per_sample == 4 || t.bits_per_sample == 8);
    const bool direct = (t.samples == 3 || t.samples == 4) && t.bits_per_sample == 8;
    const bool predictor = t.predictor == 1 || (t.predictor == 2 && t.bits_per_sample == 8);
    return (one || direct) && predictor;
}

int16_t read_color_map(DecodeContext& ctx, const TiffState& t, uint32_t offset, uint16_t colors) {
    std::vector<uint8_t> map(std::size_t{6} * colors);
    if (!ctx.seek(offset) || ctx.read_exact(map) < 0) return FILE_ERROR;
    // The high byte of each 16-bit value.
    const std::size_t high = t.big_endian ? 0 : 1;
    for (std::size_t i = 0; i < colors; ++i) {
        Rgb& c = image_header.file_palette[i];
        c.red = map[2 * i + high];
        c.green = map[2 * (colors + i) + high];
        c.blue = map[2 * (2 * colors + i) + high];
    }
    return 0;
}

// Grey ramps for pictures without a colour map: black to white, or white
// to black when white is zero.
void make_grey_ramp(uint16_t colors, uint16_t photometric) {
    const unsigned step = 256u / colors;
    for (unsigned i = 0; i < colors; ++i) {
        const auto v = static_cast<uint8_t>(photometric == 0 ? 255 - i * step : i * step);
        image_header.file_palette[i] = Rgb{v, v, v};
    }
}

void describe(const TiffState& t, bool color_map) {
    std::string text = "TIFF ";
    if (image_header.color_count == 0) {
        text += "24 bit ";
    } else if (color_map) {
        text += "color map ";
    }
    text += std::to_string(t.planar) + " plane";
    if (t.compression == kLzw) text += " LZW compressed";
    text += " image ";
    set_text_cut(image_header.description, text);
}

// RowSource for the picture's rows.
void describe_rows(const TiffState& t, uint16_t width, uint16_t height, uint16_t photometric) {
    RowSource& rs = row_source;
    rs.kind = ROW_SOURCE_TIFF;
    rs.width = width;
    rs.height = height;
    rs.planes = static_cast<uint8_t>(t.planar);
    rs.photometric = photometric;
    rs.compression = t.compression == kLzw ? kRowLzw : t.compression == kPackBits ? kRowPackBits : kRowNone;
    rs.bits_per_plane = rs.bits_per_pixel = static_cast<uint8_t>(t.samples * t.bits_per_sample);
    rs.pixels_per_byte = static_cast<uint8_t>(rs.bits_per_pixel < 8 ? 8 / rs.bits_per_pixel : 1);
    rs.bytes_per_pixel = rs.row_bytes_per_pixel = static_cast<uint8_t>((rs.bits_per_pixel + 7) / 8);
    rs.row_bytes = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{rs.bytes_per_pixel} * width, 0xFFFF));
    rs.plane_bytes = static_cast<uint16_t>((rs.row_bytes + rs.pixels_per_byte - 1) / rs.pixels_per_byte);
    rs.source_kind = t.samples == 4 ? KIND_32BIT : t.samples == 3 ? KIND_24BIT : KIND_256;
    rs.rgb_order = ORDER_RGB;
    rs.rows_per_strip = static_cast<uint16_t>(t.rows_per_strip);
    rs.strip_count = static_cast<uint16_t>(t.strip_offsets.size());
}

}  // namespace

int16_t tiff_header(DecodeContext& ctx) {
    TiffState& t = ctx.state<TiffState>();
    t = TiffState{};
    row_source = RowSource{};
    image_header.palette_source = kPaletteNone;
    image_header.color_count = 0;

    std::array<uint8_t, 8> h{};
    if (ctx.read_exact(h) < 0) return FILE_ERROR;
    t.big_endian = h[0] == 'M' && h[1] == 'M';
    if (u16(t, &h[2]) != kMagic) return NOT_VALID;

    Directory d;
    if (const int16_t r = read_directory(ctx, t, d, u32(t, &h[4])); is_error(r)) return r;
    if (d.width > 0xFFFF || d.height > 0xFFFF) return SIZE_CONFLICT;
    const auto width = static_cast<uint16_t>(d.width);
    const auto height = static_cast<uint16_t>(d.height);
    image_header.width = width;
    image_header.height = height;
    if (!layout_supported(t)) return NOT_VALID;

    if (t.rows_per_strip == 0 || t.rows_per_strip > height) t.rows_per_strip = height;
    const uint32_t strips = height == 0 ? 0 : (uint32_t{height} + t.rows_per_strip - 1) / t.rows_per_strip;
    if (strips > 0 && !d.has_strip_offsets) return NOT_VALID;
    t.strip_offsets.resize(strips);
    if (strips > 0) {
        if (const int16_t r = read_values(ctx, t, d.strip_offsets, t.strip_offsets); is_error(r)) return r;
    }

    if (t.planar == 1) {
        if (t.samples == 1) image_header.color_count = static_cast<uint16_t>(1u << t.bits_per_sample);
        if (d.has_color_map && image_header.color_count > 0) {
            if (const int16_t r = read_color_map(ctx, t, d.color_map_offset, image_header.color_count); is_error(r)) {
                return r;
            }
            image_header.palette_source = kPaletteFile;
        } else if (image_header.color_count > 0) {
            make_grey_ramp(image_header.color_count, d.photometric);
            image_header.palette_source = kPaletteFile;
        }
    }
    describe_rows(t, width, height, d.photometric);
    describe(t, d.has_color_map && image_header.palette_source == kPaletteFile);
    if (!rows_fit_line_buffer(row_source, KIND_256, false)) return SIZE_CONFLICT;

    ctx.lzw_work = t.compression == kLzw;
    image_header.map_count = 1;
    row_source.translate = d.has_color_map ? 1 : 0;
    row_source.mode = static_cast<uint16_t>(image_header.palette_source);
    return image_header.palette_source;
}

namespace {

// The decode whose rows the row decoder reads.
TiffState* decoding = nullptr;

// The read buffer filled from a strip's offset; false when nothing is there.
bool start_strip(uint32_t offset) { return restart_input_at(offset) && read_buffer.count > 0; }

// The bytes of one row out of PackBits packets. Every row begins with a
// packet of its own: what is left of the last packet past the row is
// dropped. False when the data ends first.
bool unpack_packbits(std::span<uint8_t> row) {
    PackBitsInput runs;
    return runs.read(row) && runs.end_run();
}

// The kind-12 row decoder: the next row of the strips, each strip read from
// its own offset.
int16_t tiff_row(RowSource& rs) {
    TiffState& t = *decoding;
    if (rs.restart) {
        rs.restart = 0;
        rs.rows_left = rs.height;
        rs.rgb_order = ORDER_RGB;
        t.next_strip = 0;
        t.strip_rows_left = 0;
    }
    if (rs.rows_left == 0) return 0;
    if (t.strip_rows_left == 0) {
        if (t.next_strip >= t.strip_offsets.size() || !start_strip(t.strip_offsets[t.next_strip])) return -1;
        ++t.next_strip;
        t.strip_rows_left = t.rows_per_strip;
    }
    --t.strip_rows_left;
    const std::span<uint8_t> row = row_span(rs);
    const std::span<uint8_t> packed = row.first(rs.plane_bytes);
    const bool read = rs.compression == kRowPackBits ? unpack_packbits(packed)
                                                     : read_bytes(packed) == packed.size();
    if (!read) return -1;
    unpack_pixels(row, rs.plane_bytes, rs.pixels_per_byte);
    return static_cast<int16_t>(rs.row_bytes);
}

// LZW: every strip is a stream of its own, decoded from its own offset
// into its own rows.
int16_t decode_lzw(DecodeContext& ctx, const TiffState& t) {
    const RowSource& rs = row_source;
    bool quantize = false;  // rows of three or four samples go to the colour cube instead
    const int16_t b = set_row_screen(quantize);
    if (b < 0) return b;
    lzw.output = ctx.output;
    lzw.row = {};
    lzw.interlaced = 0;
    lzw.bits_per_sample = t.bits_per_sample;
    lzw.samples = t.samples;
    lzw.predictor = t.predictor;
    lzw.bytes_per_pixel = static_cast<uint16_t>(b);
    int16_t result = 0;
    for (std::size_t s = 0; s < t.strip_offsets.size(); ++s) {
        const uint32_t first = static_cast<uint32_t>(s) * t.rows_per_strip;
        const auto rows = static_cast<uint16_t>(std::min<uint32_t>(t.rows_per_strip, rs.height - first));
        if (!start_strip(t.strip_offsets[s])) {
            result = FILE_ERROR;
            break;
        }
        lzw.row_count = rows;
        const int16_t r = lzw_decode(rs.width, image_header.origin_x,
                                     static_cast<uint16_t>(std::min<uint32_t>(image_header.origin_y + first, 0xFFFF)),
                                     kLzwTiff);
        if (is_escape(r)) {
            result = KEY_ESCAPE;
            break;
        }
        // A bad code, or data that ends before the strip's last row.
        if (r != 0 || lzw.rows_done < rows) {
            result = FILE_ERROR;
            break;
        }
    }
    lzw.output = RowOutput{};
    lzw.predictor = 1;
    return result;
}

}  // namespace

int16_t tiff_decode(DecodeContext& ctx) {
    TiffState& t = ctx.state<TiffState>();
    ctx.attach_input();
    if (t.planar != 1) {
        // Planes stored one after the other are not drawn.
        ctx.prepare();
        return 0;
    }
    if (t.compression == kLzw) {
        ctx.prepare();
        return decode_lzw(ctx, t);
    }
    decoding = &t;
    const int16_t result = show_true_color(ctx, tiff_row);
    decoding = nullptr;
    return result;
}

}  // namespace kavo
