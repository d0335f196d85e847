/*
 * Turns the saved screen area into a bitmap, reading one row at a time from the bottom up. The
 * name and compression answers settle the shape, and the run table is reserved before writing
 * starts. Headers and palette go out directly, then rows pass through the shared write buffer,
 * packed and optionally run-length encoded. The file size is known only once the rows are counted,
 * so the first header is written twice: with size 0, then again over itself.
 */
#include "viewer/writers/bmp_writer.h"

#include <algorithm>
#include <array>

#include "pc/services/dos.h"
#include "viewer/display/modes.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

// Even, so that at two pixels a byte it is exactly 127 bytes, and small enough for a one-byte
// count.
constexpr uint16_t kLargestPiecePixels = 254;
constexpr uint16_t kShortestLiteral = 3;  // counts 0 to 2 are escapes, not literals

// The defaults describe a 256-colour screen; row_bytes leaves out the padding of plain rows.
struct BmpShape {
    uint16_t width = 0;            // W: on 16-colour screens a multiple of 8
    uint16_t height = 0;
    uint16_t pixels_per_byte = 1;
    uint16_t palette_entries = 256;
    uint16_t row_bytes = 0;        // packed pixels of one row
    bool compressed = false;
};

// On a 16-colour screen a width of 645 becomes 640 and 320 bytes a row; a width of 5 rounds down
// to 0 and is raised to 8, or 4 bytes.
BmpShape bmp_shape(bool compressed) {
    BmpShape s;
    const auto [w, h] = saved_area();
    s.height = h;
    s.compressed = compressed;
    if (settings.color256) {
        s.width = w;
    } else {
        // Two pixels a byte, whole bytes of eight pixels; a picture narrower
        // than 8 pixels is written 8 wide rather than empty.
        s.width = std::max<uint16_t>(static_cast<uint16_t>(w & ~7u), 8);
        s.pixels_per_byte = 2;
        s.palette_entries = 16;
    }
    s.row_bytes = static_cast<uint16_t>(s.width / s.pixels_per_byte);
    return s;
}

// The pixel data starts at 54 + 4 * 256 = 1078 with 256 colours and at 54 + 64 = 118 with 16. The
// length is fixed, so the second call's bytes exactly replace the first's.
std::array<uint8_t, 14> file_header(const BmpShape& s, uint32_t file_size) {
    std::array<uint8_t, 14> h{'B', 'M'};
    put_le32(h, 2, file_size);
    put_le32(h, 10, kBmpHeadersSize + 4u * s.palette_entries);
    return h;
}

// Fields not set here stay 0. The bit count comes from the packing: 8 / 1 = 8 or 8 / 2 = 4.
std::array<uint8_t, 40> information_header(const BmpShape& s) {
    std::array<uint8_t, 40> h{};
    put_le32(h, 0, 40);
    put_le32(h, 4, s.width);
    put_le32(h, 8, s.height);
    put_le16(h, 12, 1);
    put_le16(h, 14, static_cast<uint16_t>(8 / s.pixels_per_byte));
    put_le32(h, 16, s.compressed ? (s.pixels_per_byte == 1 ? 1u : 2u) : 0u);
    return h;
}

// Headers with a provisional file size, and the palette.
int16_t write_headers(const BmpShape& s) {
    if (write_output(file_header(s, 0)) < 0 || write_output(information_header(s)) < 0) return WRITE_DISK_FULL;
    const ColorMap colors = screen_colors();
    std::array<uint8_t, 4 * 256> palette{};
    for (std::size_t i = 0; i < s.palette_entries; ++i) {
        palette[4 * i] = colors[i].blue;
        palette[4 * i + 1] = colors[i].green;
        palette[4 * i + 2] = colors[i].red;
    }
    return write_output(std::span<const uint8_t>(palette).first(4u * s.palette_entries));
}

int16_t write_bmp_file(const BmpShape& s, std::span<RunPiece> table) {
    if (const int16_t r = write_headers(s); is_error(r)) return r;
    uint32_t file_size = kBmpHeadersSize + 4u * s.palette_entries;
    // Rounds up to a multiple of 4, so 321 bytes are stored as 324. Encoded rows do not use this
    // length.
    const std::size_t stored = (s.row_bytes + 3u) & ~3u;
    // The row first holds one byte per pixel and is then packed in place, so it must fit both the
    // unpacked width and the padded length.
    std::vector<uint8_t> row(std::max<std::size_t>(s.width, stored));
    std::vector<uint8_t> encoded;
    const auto bound = static_cast<uint16_t>(std::min<std::size_t>(writer.buffer.size(), 0xFFFF));
    const auto left = static_cast<uint16_t>(settings.left_margin);
    for (uint16_t r = 0; r < s.height; ++r) {
        // With a top margin of 10 and a height of 200, r = 0 reads screen row 209 and the last
        // pass reads row 10.
        const auto y = static_cast<uint16_t>(settings.top_margin + s.height - 1 - r);
        std::fill(row.begin(), row.end(), uint8_t{0});
        read_index_pixels(y, left, ALONG_ROW, s.width, row);
        pack_pixels(row, static_cast<int16_t>(s.pixels_per_byte), s.row_bytes);
        std::fill(row.begin() + s.row_bytes, row.end(), uint8_t{0});
        std::span<const uint8_t> out = std::span<const uint8_t>(row).first(stored);
        if (s.compressed) {
            encoded.clear();
            bmp_encode_row(std::span<const uint8_t>(row).first(s.row_bytes), s.pixels_per_byte, table, encoded);
            // The end-of-bitmap mark follows the last row's own 0, 0; the row encoder cannot add
            // it because it does not know which row it has.
            if (r + 1 == s.height) encoded.insert(encoded.end(), {0, 1});
            out = encoded;
        }
        if (buffered_write(out, 0, bound) < 0) return WRITE_DISK_FULL;
        file_size += static_cast<uint32_t>(out.size());
    }
    // Empties the buffer. This must come before the seek, or the remaining rows would be written
    // over the start of the file.
    if (buffered_write({}, 1, bound) < 0) return WRITE_DISK_FULL;
    uint32_t position = 0;
    if (pc::dos::seek(writer.handle, 0, 0, position) != pc::dos::kOk) return WRITE_DISK_FULL;
    return write_output(file_header(s, file_size));
}

}  // namespace

// A run of four 5s followed by the literal 7 8 9 at one pixel a byte gives 4 5, then 0 3 7 8 9 0,
// then 0 0.
void bmp_encode_row(std::span<const uint8_t> bytes, uint16_t pixels_per_byte, std::span<RunPiece> table,
                    std::vector<uint8_t>& out) {
    // Pieces are measured in bytes here, 254 or 127, so the pixel count computed below never
    // exceeds 254.
    const auto largest = static_cast<uint16_t>(kLargestPiecePixels / pixels_per_byte);
    const std::size_t pieces = split_runs(bytes, 1, largest, kShortestLiteral, table);
    const auto pixels = [pixels_per_byte](std::size_t n) { return static_cast<uint8_t>(n * pixels_per_byte); };
    for (const RunPiece& p : table.first(pieces)) {
        const auto first = bytes.begin() + p.start;
        // After a 0, a count of 1 or 2 would be read as end of bitmap or as a move. At two pixels
        // a byte, the single byte 0x12 goes out as 2 0x12, which still paints pixels 1 and 2.
        if (p.run || p.length < kShortestLiteral) {
            // A short literal is only left at the end of a row: one-byte runs.
            const std::size_t repeats = p.run ? 1 : p.length;
            for (std::size_t i = 0; i < repeats; ++i) {
                out.push_back(pixels(p.run ? p.length : 1));
                out.push_back(first[static_cast<std::ptrdiff_t>(i)]);
            }
            continue;
        }
        out.push_back(0);
        out.push_back(pixels(p.length));
        out.insert(out.end(), first, first + p.length);
        // Literals are padded to whole 16-bit words. The test is on bytes, not pixels: 3 packed
        // bytes hold 6 pixels and still need the extra 0.
        if (p.length % 2 != 0) out.push_back(0);
    }
    out.insert(out.end(), {0, 0});
}

int16_t write_bmp(std::span<char> name) {
    // Only 16- and 256-colour screens have a palette to write.
    if (!begin_palette_save(name.data())) return 0;
    if (!begin_save(name, EXT_BMP, kBmpBufferRequest)) return 0;
    const bool compressed =
        ask_yes_no(static_cast<int16_t>(message_row() + 2), 0, "Do you want a compressed file?  ").key == 'Y';
    const BmpShape shape = bmp_shape(compressed);
    // The run table is taken before the file is made, so a save without it
    // leaves no file behind.
    const WorkArea<RunPiece> table(compressed ? shape.row_bytes : 0);
    // A plain save asks for a table of 0 entries, so a null pointer counts as a failure only when
    // compressing.
    if (compressed && table.get() == nullptr) {
        writer_end(WRITE_NO_MEMORY, name.data());
        return 0;
    }
    write_and_end(name.data(), EXT_BMP, [&] { return write_bmp_file(shape, table.span()); });
    return 0;
}

}  // namespace kavo
