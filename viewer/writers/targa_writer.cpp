/*
 * Turns the displayed picture into a Targa file by reading it back from display memory row by row.
 * write_targa runs the dialog and settles size, depth and compression in a TargaShape;
 * write_targa_file then sends the header and the rows through the shared writer, encoding each row
 * first when compression is on. The header goes straight to the file, so it must come before the
 * first buffered row, and the last buffered bytes reach the file only with the closing flush.
 */
#include "viewer/writers/targa_writer.h"

#include <array>
#include <string>

#include "viewer/color/convert.h"
#include "viewer/readers/targa.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr uint16_t kLongestPacket = 128;
constexpr uint8_t kRunFlag = 0x80;
constexpr uint8_t kPlainType = 2;
constexpr uint8_t kRunLengthType = 10;

struct TargaShape {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pixel_size = 2;  // bytes: 2 or 3
    bool compressed = false;
};

// The bytes left at 0 count too: no identification text, no colour map, and a descriptor (byte 17)
// that puts the first stored row at the bottom.
std::array<uint8_t, kTargaHeaderSize> targa_header(const TargaShape& s) {
    std::array<uint8_t, kTargaHeaderSize> h{0, 0, s.compressed ? kRunLengthType : kPlainType};
    put_le16(h, 12, s.width);
    put_le16(h, 14, s.height);
    h[16] = static_cast<uint8_t>(8 * s.pixel_size);
    return h;
}

int16_t write_targa_file(const TargaShape& s, std::span<RunPiece> table) {
    if (write_output(targa_header(s)) < 0) return WRITE_DISK_FULL;
    const ColorMap colors = screen_colors();
    // read_color_pixels needs room for four bytes a pixel, although it leaves three.
    std::vector<uint8_t> row(4u * s.width + 4);
    std::vector<uint8_t> encoded;
    const auto left = static_cast<uint16_t>(settings.left_margin);
    for (uint16_t r = 0; r < s.height; ++r) {
        // With top_margin 10 and height 200, r = 0 reads screen row 209 and r = 199 reads row 10.
        const auto y = static_cast<uint16_t>(settings.top_margin + s.height - 1 - r);
        read_color_pixels(y, left, s.width, row, ORDER_BGR, colors);
        const std::size_t length =
            s.pixel_size == 3 ? 3u * s.width : convert_row(row, KIND_15BIT, KIND_24BIT, s.width, ORDER_BGR, ORDER_BGR);
        std::span<const uint8_t> out = std::span<const uint8_t>(row).first(length);
        if (s.compressed) {
            encoded.clear();
            targa_encode_row(out, s.pixel_size, table, encoded);
            out = encoded;
        }
        if (buffered_write(out, 0, kTargaWriteLimit) < 0) return WRITE_DISK_FULL;
    }
    return buffered_write({}, 1, kTargaWriteLimit) < 0 ? WRITE_DISK_FULL : WRITE_SAVED;
}

}  // namespace

void targa_encode_row(std::span<const uint8_t> row, uint16_t pixel_size, std::span<RunPiece> table,
                      std::vector<uint8_t>& out) {
    const std::size_t pieces = split_runs(row, pixel_size, kLongestPacket, 1, table);
    for (const RunPiece& p : table.first(pieces)) {
        const auto first = row.begin() + static_cast<std::ptrdiff_t>(p.start) * pixel_size;
        const std::size_t pixels = p.run ? 1 : p.length;
        // A run of 5 pixels gives 0x84 and one pixel, a raw packet of 3 gives 0x02 and three
        // pixels; 128 pixels still fit, as 127 in the low seven bits.
        out.push_back(static_cast<uint8_t>((p.run ? kRunFlag : 0) + p.length - 1));
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(pixels * pixel_size));
    }
}

int16_t write_targa(std::span<char> name) {
    writer_release();
    if (!begin_save(name, EXT_TGA, kTargaBufferRequest)) return 0;
    const int16_t row = message_row();
    TargaShape shape;
    const auto [w, h] = saved_area();
    shape.width = w;
    shape.height = h;
    // Only 'Y' is tested here and below, so Escape means no and does not cancel the save.
    shape.pixel_size = ask_yes_no(static_cast<int16_t>(row + 3), 0, "Do you want a Targa 24 file? ").key == 'Y' ? 3 : 2;
    shape.compressed = ask_yes_no(static_cast<int16_t>(row + 4), 0, "Do you want a compressed file? ").key == 'Y';
    std::string format = shape.pixel_size == 3 ? "Targa 24" : "Targa 16";
    if (shape.compressed) format += " compressed";
    // The run table is taken before the file is made, so a save without it
    // leaves no file behind.
    const WorkArea<RunPiece> table(shape.compressed ? shape.width : 0);
    if (shape.compressed && table.get() == nullptr) {
        writer_end(WRITE_NO_MEMORY, name.data());
        return 0;
    }
    write_and_end(name.data(), format, [&] { return write_targa_file(shape, table.span()); });
    return 0;
}

}  // namespace kavo
