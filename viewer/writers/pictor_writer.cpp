/*
 * Writes the screen as a Pictor or PC Paint file, taking rows from the bottom up into a gathering
 * area that is packed and written block by block. The kind of file fixes a PicShape, from which
 * header, palette and row size follow. The number of blocks is known only at the end, so two zero
 * bytes hold its place after the palette and are overwritten by seeking back. Buffered output has
 * to be drained before that seek.
 */
#include "viewer/writers/pictor_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr std::size_t kHeaderSize = 17;
constexpr uint16_t kSignature = 0x1234;
// Least sizes of the two work areas; write_pictor asks for more when a row is too wide for them.
constexpr std::size_t kRowArea = 2000;
constexpr std::size_t kGatherArea = 10000;
constexpr uint16_t kPaletteEga = 3;  // 16 EGA palette register values
constexpr uint16_t kPaletteRgb = 4;  // red, green, blue, 0 to 63

enum class PicKind { Pictor256, Pictor16, PcPaint };

// The defaults are those of the 256-colour file, so pictor_shape sets just what differs for the
// other kinds.
struct PicShape {
    PicKind kind = PicKind::Pictor256;
    uint16_t width = 0;  // W_p
    uint16_t height = 0;
    uint8_t plane_byte = 0x08;
    char mode_letter = 'L';
    uint16_t palette_type = kPaletteRgb;
    std::vector<uint8_t> palette;

    // Bytes of one row as the file holds it (of one plane row for Pictor16).
    uint16_t row_bytes() const {
        // For 640 pixels this gives 640, 320 or 80 bytes. The divisions are exact because
        // pictor_shape has already cut the width to a multiple of 2 or 8.
        switch (kind) {
            case PicKind::Pictor256: return width;
            case PicKind::PcPaint: return static_cast<uint16_t>(width / 2);
            case PicKind::Pictor16: return static_cast<uint16_t>(width / 8);
        }
        return width;
    }
};

std::vector<uint8_t> ega_values() {
    const std::array<uint8_t, 16> values = ega_register_values();
    return {values.begin(), values.end()};
}

PicShape pictor_shape(PicKind kind) {
    const auto [w, h] = saved_area();
    PicShape s;
    s.kind = kind;
    s.height = h;
    switch (kind) {
        case PicKind::Pictor256:
            s.width = w;
            s.palette = six_bit_palette(256);
            break;
        case PicKind::Pictor16:
            // Whole plane bytes; the pixels right of them are not written.
            s.width = static_cast<uint16_t>(w & ~7u);
            s.plane_byte = 0x31;
            // A register palette is stored as its 16 register values; otherwise the 16 colours go
            // out as 48 bytes of red, green and blue.
            if (palette_state.register_palette) {
                s.mode_letter = 'G';
                s.palette_type = kPaletteEga;
                s.palette = ega_values();
            } else {
                s.mode_letter = 'M';
                s.palette = six_bit_palette(16);
            }
            break;
        case PicKind::PcPaint:
            // Whole bytes of two pixels: the header's width is what the
            // rows hold.
            s.width = static_cast<uint16_t>(w & ~1u);
            s.plane_byte = 0x04;
            s.mode_letter = 'G';
            s.palette_type = kPaletteEga;
            s.palette = ega_values();
            break;
    }
    return s;
}

// Bytes 6 to 9 are left 0. The palette size at 15 is 16, 48 or 768, and the same vector is written
// right after the header, so the two cannot disagree.
std::array<uint8_t, kHeaderSize> pictor_header(const PicShape& s) {
    std::array<uint8_t, kHeaderSize> h{};
    put_le16(h, 0, kSignature);
    put_le16(h, 2, s.width);
    put_le16(h, 4, s.height);
    h[10] = s.plane_byte;
    h[11] = 0xFF;
    h[12] = static_cast<uint8_t>(s.mode_letter);
    put_le16(h, 13, s.palette_type);
    put_le16(h, 15, static_cast<uint16_t>(s.palette.size()));
    return h;
}

// Gathers the unpacked bytes and writes them as blocks.
class BlockWriter {
public:
    explicit BlockWriter(std::span<uint8_t> area) : area_(area) {}

    // A block is written when more than kPictorBlockAt bytes are gathered.
    bool add(std::span<const uint8_t> bytes) {
        // The bytes are copied before the limit is checked, so the area must hold kPictorBlockAt
        // bytes plus one whole row. With rows of 640 bytes, twelve make 7680 and stay; the
        // thirteenth makes 8320 and the block goes out.
        std::copy(bytes.begin(), bytes.end(), area_.begin() + static_cast<std::ptrdiff_t>(fill_));
        fill_ += bytes.size();
        return fill_ <= kPictorBlockAt || flush();
    }

    bool flush() {
        // An empty area writes and counts nothing, so a flush right after a full block adds no
        // empty block to the count.
        if (fill_ == 0) return true;
        const std::vector<uint8_t> block = pack_pic_block(area_.first(fill_));
        fill_ = 0;
        ++blocks_;
        return buffered_write(block, 0, kPictorBufferRequest) >= 0;
    }

    uint16_t blocks() const { return blocks_; }

private:
    std::span<uint8_t> area_;
    std::size_t fill_ = 0;
    uint16_t blocks_ = 0;
};

// Rows from the bottom one up: `row(y)` gathers screen row y.
template <class Row>
bool bottom_up(const PicShape& s, Row row) {
    // A signed counter, since the loop ends by going below 0.
    for (int r = s.height - 1; r >= 0; --r) {
        if (!row(static_cast<uint16_t>(settings.top_margin + r))) return false;
    }
    return true;
}

bool write_pixels(const PicShape& s, BlockWriter& blocks, std::span<uint8_t> row) {
    const auto left = static_cast<uint16_t>(settings.left_margin);
    // A view of the start of `row`, taken once: whatever the readers below leave there is what
    // gets added.
    const auto bytes = row.first(s.row_bytes());
    if (s.kind == PicKind::Pictor16) {
        for (int16_t plane = 0; plane < 4; ++plane) {
            const bool whole = bottom_up(s, [&](uint16_t y) {
                // A plane byte holds eight columns, so the read starts on a byte boundary: a left
                // margin of 13 reads from column 8.
                read_plane_bytes(y, row, static_cast<uint16_t>(left & ~7u), s.width, plane);
                return blocks.add(bytes);
            });
            // The area must be empty before the next plane's rows are added, or one block would
            // mix two planes.
            if (!whole || !blocks.flush()) return false;
        }
        return true;
    }
    return bottom_up(s, [&](uint16_t y) {
               read_index_pixels(y, left, ALONG_ROW, s.width, row);
               // The row is read as one index a pixel and then packed in place, so 640 indices
               // become the 320 bytes that `bytes` covers.
               if (s.kind == PicKind::PcPaint) pack_pixels(row, 2, s.row_bytes());
               return blocks.add(bytes);
           }) &&
           blocks.flush();
}

int16_t write_pictor_file(const PicShape& s, std::span<uint8_t> gather, std::span<uint8_t> row) {
    if (write_output(pictor_header(s)) < 0 || write_output(s.palette) < 0 ||
        write_output(std::array<uint8_t, 2>{}) < 0) {
        return WRITE_DISK_FULL;
    }
    BlockWriter blocks(gather);
    // The last buffered bytes must reach the file before the seek; written later, they would land
    // at the block count.
    if (!write_pixels(s, blocks, row) || buffered_write({}, 1, kPictorBufferRequest) < 0) return WRITE_DISK_FULL;
    uint32_t position = 0;
    // The count lies at 17 + 16 = 33, 17 + 48 = 65 or 17 + 768 = 785.
    const auto count_at = static_cast<int32_t>(kHeaderSize + s.palette.size());
    if (pc::dos::seek(writer.handle, count_at, 0, position) != pc::dos::kOk) return WRITE_DISK_FULL;
    std::array<uint8_t, 2> count{};
    put_le16(count, 0, blocks.blocks());
    return write_output(count);
}

// The marker of a block: the least frequent value, the first absent one
// ending the search.
uint8_t least_frequent(std::span<const uint8_t> bytes) {
    std::array<std::size_t, 256> counts{};
    for (uint8_t b : bytes) ++counts[b];
    std::size_t best = 0;
    for (std::size_t v = 0; v < counts.size(); ++v) {
        if (counts[v] == 0) return static_cast<uint8_t>(v);
        // The strict comparison keeps the lower value on equal counts.
        if (counts[v] < counts[best]) best = v;
    }
    return static_cast<uint8_t>(best);
}

}  // namespace

std::vector<uint8_t> pack_pic_block(std::span<const uint8_t> bytes) {
    const uint8_t marker = least_frequent(bytes);
    // Five bytes are kept for the block's head, which is filled in once the coded size is known.
    std::vector<uint8_t> out(5);
    for (std::size_t i = 0; i < bytes.size();) {
        const uint8_t v = bytes[i];
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == v) ++run;
        i += run;
        // The marker value is coded even when it stands alone, so a marker in the data always
        // opens a code. With marker 0, the bytes 5 5 5 9 9 become 0 3 5 9 9, and the block is 10
        // bytes long with its head.
        if (run <= 2 && v != marker) {
            out.insert(out.end(), run, v);
            continue;
        }
        out.push_back(marker);
        // A run is at least 1 long, so a length byte of 0 is free to announce the 16-bit form: 300
        // copies of v become marker, 0, 44, 1, v.
        if (run <= 255) {
            out.push_back(static_cast<uint8_t>(run));
        } else {
            out.insert(out.end(), {0, static_cast<uint8_t>(run), static_cast<uint8_t>(run >> 8)});
        }
        out.push_back(v);
    }
    put_le16(out, 0, static_cast<uint16_t>(out.size()));
    put_le16(out, 2, static_cast<uint16_t>(bytes.size()));
    out[4] = marker;
    return out;
}

int16_t write_pictor(std::span<char> name) {
    // Pictor files hold palette indices only.
    if (!begin_palette_save(name.data())) return 0;
    if (!begin_save(name, EXT_PIC, kPictorBufferRequest)) return 0;
    PicKind kind = PicKind::Pictor256;
    std::string_view format = "Pictor";
    if (!settings.color256) {
        kind = PicKind::Pictor16;
        const int16_t row = static_cast<int16_t>(message_row() + 3);
        // Any key but N keeps the Pictor file.
        if (ask_yes_no(row, 0, "Do you want a Pictor file?  ").key == 'N') {
            kind = PicKind::PcPaint;
            format = "PC Paint";
        }
    }
    const PicShape shape = pictor_shape(kind);
    // Room for the fullest area that still waits plus one more row; rows of more than 2000 bytes
    // make this larger than kGatherArea.
    const WorkArea<uint8_t> gather(std::max<std::size_t>(kGatherArea, kPictorBlockAt + 1 + shape.row_bytes()));
    // Sized by pixels and not by row_bytes, because PC Paint rows are read as one index a byte
    // before they are packed.
    const WorkArea<uint8_t> row(std::max<std::size_t>(kRowArea, std::size_t{shape.width} + 1));
    if (gather.get() == nullptr || row.get() == nullptr) {
        writer_end(WRITE_NO_MEMORY, name.data());
        return 0;
    }
    // The packed 16-colour layout cannot be read back plane by plane.
    if (kind == PicKind::Pictor16 && surface.packed16) {
        stand_by_notice(format);
        refuse_save(name.data());
        return 0;
    }
    write_and_end(name.data(), format, [&] { return write_pictor_file(shape, gather.span(), row.span()); });
    return 0;
}

}  // namespace kavo
