#include "viewer/writers/iff_writer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr std::size_t kLongestPiece = 127;
constexpr uint32_t kFormLengthAt = 4;
// The smallest work areas: a row of 1250 bytes (and its packed form), a
// plane row of 136; wider screens take what their width needs.
constexpr std::size_t kRowArea = 1250;
constexpr std::size_t kPlaneArea = 136;

struct IffShape {
    uint16_t width = 0;  // u
    uint16_t height = 0;
    uint8_t planes = 8;
    bool pbm = false;
    bool compressed = false;
    uint16_t map_entries() const { return planes == 4 ? 16 : 256; }
    uint32_t body_start() const { return kIffHeaderSize + 8 + 3u * map_entries() + 8; }
    // One plane row: whole 16-bit words.
    uint16_t plane_bytes() const { return static_cast<uint16_t>(2 * ((width + 15u) / 16)); }
};

void put_be16(std::span<uint8_t> out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(std::span<uint8_t> out, std::size_t at, uint32_t v) {
    put_be16(out, at, static_cast<uint16_t>(v >> 16));
    put_be16(out, at + 2, static_cast<uint16_t>(v));
}
void put_id(std::span<uint8_t> out, std::size_t at, std::string_view id) {
    std::copy(id.begin(), id.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

std::array<uint8_t, kIffHeaderSize> iff_header(const IffShape& s) {
    std::array<uint8_t, kIffHeaderSize> h{};
    put_id(h, 0, "FORM");
    put_id(h, 8, s.pbm ? "PBM " : "ILBM");
    put_id(h, 12, "BMHD");
    put_be32(h, 16, 20);
    put_be16(h, 20, s.width);
    put_be16(h, 22, s.height);
    h[28] = s.planes;
    h[30] = s.compressed ? 1 : 0;
    h[34] = 1;  // x aspect
    h[35] = 1;  // y aspect
    put_be16(h, 36, screen_mode.screen_width);
    put_be16(h, 38, screen_mode.screen_height);
    return h;
}

// Writes a chunk header: its id and a length.
int16_t write_chunk_header(std::string_view id, uint32_t length) {
    std::array<uint8_t, 8> h{};
    put_id(h, 0, id);
    put_be32(h, 4, length);
    return write_output(h);
}

// Puts the 32-bit length at `at` in the file.
int16_t write_length_at(uint32_t at, uint32_t length) {
    uint32_t position = 0;
    if (pc::dos::seek(writer.handle, static_cast<int32_t>(at), 0, position) != pc::dos::kOk) return WRITE_DISK_FULL;
    std::array<uint8_t, 4> b{};
    put_be32(b, 0, length);
    return write_output(b);
}

// The save's work memory, taken before the dialog: a row of pixels, one
// plane row, and the packed form of the longer of the two.
struct IffAreas {
    WorkArea<uint8_t> pixels;
    WorkArea<uint8_t> plane;
    WorkArea<uint8_t> packed;

    explicit IffAreas(uint16_t width)
        : pixels(std::max<std::size_t>(kRowArea, std::size_t{width} + 1)),
          plane(std::max<std::size_t>(kPlaneArea, IffShape{.width = width}.plane_bytes() + 1u)),
          packed(byterun1_bound(std::max<std::size_t>(kRowArea, std::size_t{width} + 1))) {}
    bool taken() const { return pixels.get() != nullptr && plane.get() != nullptr && packed.get() != nullptr; }
};

int16_t write_iff_file(const IffShape& s, const IffAreas& areas) {
    const ColorMap colors = screen_colors();
    std::vector<uint8_t> map(3u * s.map_entries());
    for (std::size_t i = 0; i < s.map_entries(); ++i) {
        map[3 * i] = colors[i].red;
        map[3 * i + 1] = colors[i].green;
        map[3 * i + 2] = colors[i].blue;
    }
    if (write_output(iff_header(s)) < 0 || write_chunk_header("CMAP", static_cast<uint32_t>(map.size())) < 0 ||
        write_output(map) < 0 || write_chunk_header("BODY", 0) < 0) {
        return WRITE_DISK_FULL;
    }
    uint32_t body = 0;
    const auto put = [&](std::span<const uint8_t> piece) {
        if (s.compressed) piece = areas.packed.span().first(byterun1_pack(piece, areas.packed.span()));
        body += static_cast<uint32_t>(piece.size());
        return buffered_write(piece, 0, kIffWriteLimit) >= 0;
    };
    const uint16_t plane_bytes = s.plane_bytes();
    const std::span<uint8_t> pixels = areas.pixels.span();
    const std::span<uint8_t> plane = areas.plane.span().first(plane_bytes + 1u);
    const auto left = static_cast<uint16_t>(settings.left_margin);
    for (uint16_t r = 0; r < s.height; ++r) {
        read_index_pixels(static_cast<uint16_t>(settings.top_margin + r), left, ALONG_ROW, s.width, pixels);
        const auto row = pixels.first(s.width);
        if (s.pbm) {
            // A plain row of odd length gets its pad byte.
            pixels[s.width] = 0;
            if (!put(s.compressed ? row : pixels.first((s.width + 1u) & ~1u))) return WRITE_DISK_FULL;
            continue;
        }
        for (uint8_t p = 0; p < s.planes; ++p) {
            std::fill(plane.begin(), plane.end(), uint8_t{0});
            extract_bit_plane(static_cast<uint8_t>(1u << p), row, plane);
            if (!put(plane.first(plane_bytes))) return WRITE_DISK_FULL;
        }
    }
    if (buffered_write({}, 1, kIffWriteLimit) < 0) return WRITE_DISK_FULL;
    const bool odd = (body & 1) != 0;
    if (odd && write_output(std::array<uint8_t, 1>{0}) < 0) return WRITE_DISK_FULL;
    if (write_length_at(s.body_start() - 4, body) < 0) return WRITE_DISK_FULL;
    return write_length_at(kFormLengthAt, body + s.body_start() - 8 + (odd ? 1 : 0));
}

}  // namespace

std::size_t byterun1_bound(std::size_t n) { return n + (n + 2) / 3; }

std::size_t byterun1_pack(std::span<const uint8_t> source, std::span<uint8_t> out) {
    std::size_t used = 0;
    std::size_t literal_at = 0;  // header position of the pending literal group
    std::size_t literal = 0;     // its bytes so far
    const auto close_literal = [&] {
        if (literal != 0) out[literal_at] = static_cast<uint8_t>(literal - 1);
        literal = 0;
    };
    for (std::size_t i = 0; i < source.size();) {
        const uint8_t c = source[i];
        std::size_t run = 1;
        while (i + run < source.size() && run < kLongestPiece && source[i + run] == c) ++run;
        i += run;
        if (run >= 2) {
            close_literal();
            out[used++] = static_cast<uint8_t>(257 - run);
            out[used++] = c;
            continue;
        }
        if (literal == 0) literal_at = used++;
        out[used++] = c;
        if (++literal == kLongestPiece) close_literal();
    }
    close_literal();
    return used;
}

int16_t write_iff(std::span<char> name) {
    // ILBM and PBM hold palette indices only.
    if (!begin_palette_save(name.data())) return 0;
    const auto [w, h] = saved_area();
    // ILBM from a 16-colour screen: whole bytes of the screen's planes, the
    // extra pixels from the screen to the right.
    const auto ilbm16_width = static_cast<uint16_t>(settings.color256 ? w : (w + 7u) & ~7u);
    // The work memory comes first: without it the command ends at once.
    const IffAreas areas(ilbm16_width);
    if (!areas.taken()) return WRITE_NO_MEMORY;
    if (!begin_save(name, EXT_LBM, kIffBufferRequest)) return 0;
    IffShape shape;
    const int16_t row = message_row();
    shape.pbm = ask_yes_no(static_cast<int16_t>(row + 3), 0, "Do you want a DP2 enhanced file? ").key == 'Y';
    shape.compressed = ask_yes_no(static_cast<int16_t>(row + 4), 0, "Do you want a compressed file? ").key == 'Y';
    shape.planes = settings.color256 ? 8 : 4;
    shape.width = shape.pbm ? w : ilbm16_width;
    shape.height = h;
    write_and_end(name.data(), shape.pbm ? "DP2e" : "DP2", [&] { return write_iff_file(shape, areas); });
    return 0;
}

}  // namespace kavo
