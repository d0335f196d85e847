/*
 * Turns Targa files into rows for the shared display code, or into a raw 16-bit copy on disk. The
 * header phase checks the file, fills row_source and image_header, reads or builds a palette and
 * records where the pixels start; the decode phase then draws or expands. Both paths take their
 * rows from targa_row, which keeps its place inside a run-length packet in targa_rows. What has to
 * survive from one showing to the next, the compressed mark, header and expand request, is kept in
 * targa_file. begin_targa_rows must run before the first row is asked for.
 */
#include "viewer/readers/targa.h"

#include <algorithm>
#include <string>

#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/show_file.h"
#include "viewer/readers/true_color.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/little_endian.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/writer.h"

namespace kavo {

TargaRows targa_rows;
TargaFile targa_file;

namespace {

// Header offsets.
constexpr std::size_t kIdLength = 0, kMapType = 1, kImageType = 2, kMapFirst = 3, kMapLength = 5, kEntryBits = 7,
                      kWidth = 12, kHeight = 14, kDepth = 16, kDescriptor = 17;
constexpr uint8_t kCompressedTypes = 7;  // types above are run-length encoded
constexpr uint8_t kGreyType = 3;         // (type & 3) == 3
constexpr uint8_t kRawTrueColor = 2;
constexpr uint8_t kTopFirst = 0x20;
constexpr uint8_t kRightFirst = 0x10;
constexpr uint8_t kAttributeBits = 0x0F;
constexpr uint8_t kPacketRepeat = 0x80;
constexpr uint8_t kPacketCount = 0x7F;
// Clears the two low bits, leaving 64 grey levels: pixel values 252 to 255 all show as 252.
constexpr uint8_t kGreyLevels = 0xFC;


// Besides refusing odd depths, this keeps 0 away from the 8 / depth division in targa_header.
bool valid_depth(uint8_t depth) {
    constexpr std::array<uint8_t, 8> depths{1, 2, 4, 8, 15, 16, 24, 32};
    return std::find(depths.begin(), depths.end(), depth) != depths.end();
}

// The index is bytes a pixel, so 15 and 16 bits (two bytes) both give KIND_15BIT; sizes above 4
// are held to the last kind.
uint16_t pixel_kind(unsigned bytes_per_pixel) {
    constexpr std::array<uint16_t, 5> kinds{KIND_256, KIND_256, KIND_15BIT, KIND_24BIT, KIND_32BIT};
    return kinds[std::min<std::size_t>(bytes_per_pixel, kinds.size() - 1)];
}

// Reads up to 256 map entries of `entry` bytes (blue, green, red, ...) into
// file_palette. False when the file ends inside them.
bool read_map(DecodeContext& ctx, uint32_t offset, unsigned entry, uint16_t length) {
    // The caller admits only 3- or 4-byte entries, so 256 of them fit the buffer and e[2] below
    // stays inside its entry. A longer map is cut here; targa_header still skips its full length.
    const std::size_t count = std::min<uint16_t>(length, 256);
    std::array<uint8_t, 4 * 256> map{};
    const std::span<uint8_t> bytes = std::span(map).first(count * entry);
    if (!ctx.seek(offset) || ctx.read_exact(bytes) < 0) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* e = &bytes[i * entry];
        image_header.file_palette[i] = {e[2], e[1], e[0]};
    }
    return true;
}

void grey_palette() {
    for (std::size_t i = 0; i < image_header.file_palette.size(); ++i) {
        const auto v = static_cast<uint8_t>(i & kGreyLevels);
        image_header.file_palette[i] = {v, v, v};
    }
}

// Run-length packets for `n` pixels of `size` bytes at dst, going on with
// the packet the previous row left open. False when the file ended.
bool decode_packets(uint8_t* dst, std::size_t n, std::size_t size) {
    // The packet state lives outside this call because a row may end in mid-packet. With rows of
    // 10 pixels and a packet of 16, this row takes 10 and leaves run_count at 6, so the next row
    // starts with those 6 and reads no packet byte first.
    TargaRows& k = targa_rows;
    CheckedInput in;
    std::size_t i = 0;
    while (i < n) {
        if (k.run_count == 0) {
            const uint8_t h = in.byte();
            // The stored count is one less than the real one: 0x83 is one value repeated 4 times,
            // 0x02 is 3 separate pixels.
            k.run_count = static_cast<uint16_t>((h & kPacketCount) + 1);
            k.run_repeat = (h & kPacketRepeat) != 0;
            if (k.run_repeat) in.read(std::span(k.run_value).first(size));
            // One test covers both the packet byte and the repeated value, before either is used.
            if (in.ended()) return false;
        }
        const std::size_t take = std::min<std::size_t>(k.run_count, n - i);
        if (k.run_repeat) {
            for (std::size_t p = 0; p < take; ++p) std::copy_n(k.run_value.begin(), size, dst + (i + p) * size);
        } else {
            in.read({dst + i * size, take * size});
            if (in.ended()) return false;
        }
        i += take;
        k.run_count = static_cast<uint16_t>(k.run_count - take);
    }
    return true;
}

// Puts the row's `n` pixels of `size` bytes in the opposite order.
void reverse_pixels(std::span<uint8_t> row, std::size_t n, std::size_t size) {
    // The ends close in until they meet: 5 pixels swap 0 with 4 and 1 with 3, and the middle one
    // stays. The test comes before b is lowered, so n = 0 does nothing and b can't wrap.
    for (std::size_t a = 0, b = n; a + 1 < b; ++a) {
        --b;
        std::swap_ranges(row.begin() + static_cast<std::ptrdiff_t>(a * size),
                         row.begin() + static_cast<std::ptrdiff_t>((a + 1) * size),
                         row.begin() + static_cast<std::ptrdiff_t>(b * size));
    }
}

void describe(uint8_t depth, bool compressed, bool has_map) {
    const std::string text = std::string(compressed ? "" : "un") + "compressed Targa " + std::to_string(depth) +
                             (has_map ? " with a color map" : "");
    set_text_cut(image_header.description, text);
}

// ---- Expansion ----

// The header of the raw 16-bit copy: no identification and no map, type 2,
// 16 bits a pixel. Rows are written left to right whatever the file's
// order, so bit 4 goes; pixels keep an attribute bit only from a 16-bit file.
std::array<uint8_t, kTargaHeaderSize> expanded_header(const std::array<uint8_t, kTargaHeaderSize>& source) {
    // Starting from the file's header keeps the size, origin and row-order bit, which must stay
    // because the rows are copied in file order.
    std::array<uint8_t, kTargaHeaderSize> h = source;
    h[kIdLength] = h[kMapType] = h[kEntryBits] = 0;
    // Four bytes clear both the first map entry and the map length.
    std::fill_n(h.begin() + kMapFirst, 4, uint8_t{0});
    h[kImageType] = kRawTrueColor;
    h[kDepth] = 16;
    h[kDescriptor] = static_cast<uint8_t>(h[kDescriptor] & ~kRightFirst);
    if (source[kDepth] != 16) h[kDescriptor] = static_cast<uint8_t>(h[kDescriptor] & ~kAttributeBits);
    return h;
}

// How the copy's rows ended.
enum class Copied { All, SourceEnded, WriteFailed };

// The rows as 15-bit words after the header.
Copied write_expanded_rows(const std::array<uint8_t, kTargaHeaderSize>& header) {
    if (is_error(write_output(header))) return Copied::WriteFailed;
    RowSource& rs = row_source;
    rs.row_buffer = surface.line_buffer.data();
    // Makes targa_row go back to the start of the pixel data with no packet open.
    rs.restart = 1;
    rs.rows_left = source_height(rs);
    rs.mode = ROW_MODE_15BIT;
    rs.screen_row = 0;
    const std::size_t bytes = std::size_t{2} * source_width(rs);
    while (rs.rows_left != 0) {
        const int16_t got = fetch_row(rs);
        if (got < 0) return Copied::SourceEnded;
        if (got == 0) break;
        if (is_error(write_output(std::span(surface.line_buffer).first(bytes)))) return Copied::WriteFailed;
    }
    return Copied::All;
}

// Returns 0 once the naming dialog has been reached, even when the copy fails; the outcome goes to
// the user through writer_end and the messages.
int16_t write_expansion() {
    surface.bank_set = kBankUnknown;
    // Tested before a name is asked for, so a refusal leaves no output file. The copy's rows can
    // be longer than the source's: an 8-bit pixel grows from one byte to two.
    if (!rows_fit_line_buffer(row_source, KIND_15BIT, true)) return SIZE_CONFLICT;
    const std::array<uint8_t, kTargaHeaderSize> header = expanded_header(targa_file.header);

    // The dialog works on this local copy, so the stem in targa_file is left as it was.
    std::array<char, kOutputNameSize> name{};
    set_text_cut(name, text_of(targa_file.output_stem));
    writer.expand_dialog = 1;
    const int16_t answer = ask_output_name(name, EXT_TGA);
    writer.expand_dialog = 0;
    if (answer == WRITE_CANCELLED) {
        restore_all_areas();
        return 0;
    }
    const std::string source(text_of(settings.file_spec));
    if (create_output(name.data()) == 0) {
        restore_all_areas();
        writer_end(WRITE_CANT_OPEN, name.data());
        return 0;
    }
    show_area_message(static_cast<int16_t>(message_row() + 3), 0,
                      "Expanding " + source + " into " + std::string(text_of(name)));
    const Copied copied = write_expanded_rows(header);
    // Comes before the error message below, which would otherwise be cleared with the progress
    // line.
    restore_all_areas();
    int16_t result = copied == Copied::WriteFailed ? WRITE_DISK_FULL : WRITE_SAVED;
    if (copied == Copied::SourceEnded) {
        // The picture file ended early: the copy would be incomplete.
        show_area_message(message_row(), 0, "File error in " + source);
        result = NOT_VALID;
    }
    writer_end(result, name.data());
    return 0;
}

}  // namespace

// Clears the whole state, so a packet left open by an earlier picture can't leak into this one.
void begin_targa_rows(uint32_t data_offset) {
    targa_rows = TargaRows{};
    targa_rows.data_offset = data_offset;
}

// rows_left is tested here but not counted down; that is left to the caller.
int16_t targa_row(RowSource& rs) {
    TargaRows& k = targa_rows;
    if (rs.restart) {
        rs.restart = 0;
        k.run_count = 0;
        rs.rows_left = source_height(rs);
        if (!restart_input_at(k.data_offset)) return FILE_ERROR;
    }
    if (rs.rows_left == 0) return 0;
    const std::span<uint8_t> row = row_span(rs);
    const std::size_t size = std::max<std::size_t>(rs.bytes_per_pixel, 1);
    const bool packed = rs.pixels_per_byte > 1;
    // Pixels of fewer than 8 bits are read a byte at a time and unpacked.
    const std::size_t elements = packed ? rs.plane_bytes : source_width(rs);
    // Both the bytes read and the unpacked row must fit, since unpacking widens the row in place.
    if (elements * size > row.size() || rs.row_bytes > row.size()) return SIZE_CONFLICT;

    if (rs.compression == 0) {
        if (read_bytes(row.first(elements * size)) < elements * size) return FILE_ERROR;
    } else if (!decode_packets(row.data(), elements, size)) {
        return FILE_ERROR;
    }
    // Unpacking has to come before the reversal, which moves whole bytes: swapping packed bytes
    // would leave the pixels inside each one in the old order.
    if (packed) unpack_pixels(row, rs.plane_bytes, rs.pixels_per_byte);
    if (rs.column_step < 0) reverse_pixels(row, source_width(rs), std::max<std::size_t>(rs.row_bytes_per_pixel, 1));
    if (rs.six_bit) {
        for (uint8_t& b : row.first(rs.row_bytes)) b = static_cast<uint8_t>(b << 2);
    }
    return static_cast<int16_t>(rs.row_bytes);
}

int16_t targa_header(DecodeContext& ctx) {
    // Cleared first and set again only at the end, so a file refused on the way isn't taken for a
    // run-length one. expand_request is left alone, as targa_decode still needs it.
    targa_file.compressed = 0;
    RowSource& rs = row_source;
    rs = RowSource{};
    rs.kind = ROW_SOURCE_TARGA;
    rs.rgb_order = ORDER_BGR;
    std::array<uint8_t, kTargaHeaderSize> h{};
    if (ctx.read_exact(h) < 0) return FILE_ERROR;

    const uint16_t width = get_le16(h, kWidth), height = get_le16(h, kHeight);
    const uint8_t depth = h[kDepth], type = h[kImageType], descriptor = h[kDescriptor];
    if (width == 0 || height == 0 || !valid_depth(depth)) return NOT_VALID;
    const bool compressed = type > kCompressedTypes;

    image_header.width = rs.width = width;
    image_header.height = rs.height = height;
    rs.rows_left = height;
    rs.compression = compressed ? 1 : 0;
    rs.bits_per_plane = rs.bits_per_pixel = depth;
    rs.pixels_per_byte = static_cast<uint8_t>(depth < 8 ? 8 / depth : 1);
    rs.bytes_per_pixel = rs.row_bytes_per_pixel = static_cast<uint8_t>((depth + 7) / 8);
    rs.planes = 1;
    const uint32_t row_bytes = uint32_t{rs.bytes_per_pixel} * width;
    // The field holds 16 bits, so the true length stays in row_bytes for the size test below:
    // 20000 pixels of 4 bytes make 80000, stored as 65535 but refused as 80000.
    rs.row_bytes = static_cast<uint16_t>(std::min<uint32_t>(row_bytes, 0xFFFF));
    // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2.
    rs.plane_bytes = static_cast<uint16_t>((rs.row_bytes + rs.pixels_per_byte - 1) / rs.pixels_per_byte);
    rs.source_kind = pixel_kind(rs.bytes_per_pixel);
    rs.row_buffer = surface.line_buffer.data();
    rs.six_bit = 0;
    if (row_bytes > kLineBufferSize || !rows_fit_line_buffer(rs, KIND_256, false)) return SIZE_CONFLICT;

    image_header.palette_source = kPaletteNone;
    image_header.color_count = static_cast<uint16_t>(rs.bytes_per_pixel == 1 ? std::min(1u << depth, 256u) : 0);
    uint32_t offset = kTargaHeaderSize + h[kIdLength];
    if (h[kMapType] != 0) {
        const unsigned entry = (h[kEntryBits] + 7u) / 8;
        const uint16_t length = get_le16(h, kMapLength);
        // Only pixels of one byte or less index the map; for others it is skipped unread.
        if ((entry == 3 || entry == 4) && rs.bytes_per_pixel == 1 && length > 0) {
            if (!read_map(ctx, offset, entry, length)) return FILE_ERROR;
            image_header.color_count = std::min<uint16_t>(length, 256);
            image_header.palette_source = kPaletteFile;
        }
        // Uses the uncut length, because the pixels follow the whole map: 300 entries of 3 bytes
        // move the offset by 900 though only 256 are loaded.
        offset += entry * length;
    }
    // Runs after the map is read, so a grey picture's ramp replaces any map the file carries.
    if ((type & 3) == kGreyType) {
        grey_palette();
        image_header.palette_source = kPaletteFile;
    }
    image_header.map_count = 1;
    rs.mode = static_cast<uint16_t>(image_header.palette_source);
    if (image_header.palette_source == kPaletteFile) rs.palette = image_header.file_palette.data();

    const bool top_first = (descriptor & kTopFirst) != 0;
    // last_row lies one step past the final row: 200 rows stored bottom first run from 199 down to
    // a bound of -1, top first from 0 up to 200.
    rs.first_row = top_first ? 0 : static_cast<uint16_t>(height - 1);
    rs.row_step = top_first ? 1 : -1;
    rs.last_row = top_first ? static_cast<int16_t>(height) : -1;
    const bool right_first = (descriptor & kRightFirst) != 0;
    rs.first_column = right_first ? static_cast<uint16_t>(width - 1) : 0;
    rs.column_step = right_first ? -1 : 1;

    describe(depth, compressed, h[kMapType] != 0);
    begin_targa_rows(offset);
    rs.decode = targa_row;
    targa_file.compressed = compressed ? 1 : 0;
    targa_file.header = h;
    return image_header.palette_source;
}

int16_t targa_decode(DecodeContext& ctx) {
    // Needed on both paths, since targa_row reads through the buffered input.
    ctx.attach_input();
    if (targa_file.expand_request && targa_file.compressed) return write_expansion();
    return show_true_color(ctx, targa_row);
}

int16_t expand_targa(const char* file_name, std::span<const char> stem) {
    if (!targa_file.compressed) return 0;
    // Must be set before show_file, whose decode phase looks at it, and is cleared whatever the
    // status, so that the next showing draws again.
    targa_file.expand_request = 1;
    set_text_cut(targa_file.output_stem, text_of(stem));
    targa_expansion_running = 1;
    const int16_t status = show_file(file_name, SHOW_ON_SCREEN, 0);
    targa_expansion_running = 0;
    targa_file.expand_request = 0;
    // A second call returns 0 until targa_header has accepted a run-length file again.
    targa_file.compressed = 0;
    return status;
}

}  // namespace kavo
