#include "viewer/writers/iff_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

namespace {

constexpr std::size_t kLongestPiece = 127;
constexpr uint32_t kFormLengthAt = 4;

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

int16_t write_iff_file(const IffShape& s) {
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
    std::vector<uint8_t> packed;
    const auto put = [&](std::span<const uint8_t> piece) {
        if (s.compressed) {
            packed.clear();
            byterun1_pack(piece, packed);
            piece = packed;
        }
        body += static_cast<uint32_t>(piece.size());
        return buffered_write(piece, 0, kIffWriteLimit) >= 0;
    };
    const uint16_t plane_bytes = s.plane_bytes();
    std::vector<uint8_t> pixels(std::size_t{s.width} + 1);
    std::vector<uint8_t> plane(std::size_t{plane_bytes} + 1);
    const auto left = static_cast<uint16_t>(settings.left_margin);
    for (uint16_t r = 0; r < s.height; ++r) {
        read_index_pixels(static_cast<uint16_t>(settings.top_margin + r), left, ALONG_ROW, s.width, pixels);
        const auto row = std::span<const uint8_t>(pixels).first(s.width);
        if (s.pbm) {
            // A plain row of odd length gets its pad byte.
            pixels[s.width] = 0;
            if (!put(s.compressed ? row : std::span<const uint8_t>(pixels).first((s.width + 1u) & ~1u))) {
                return WRITE_DISK_FULL;
            }
            continue;
        }
        for (uint8_t p = 0; p < s.planes; ++p) {
            std::fill(plane.begin(), plane.end(), uint8_t{0});
            extract_bit_plane(static_cast<uint8_t>(1u << p), row, plane);
            if (!put(std::span<const uint8_t>(plane).first(plane_bytes))) return WRITE_DISK_FULL;
        }
    }
    if (buffered_write({}, 1, kIffWriteLimit) < 0) return WRITE_DISK_FULL;
    const bool odd = (body & 1) != 0;
    if (odd && write_output(std::array<uint8_t, 1>{0}) < 0) return WRITE_DISK_FULL;
    if (write_length_at(s.body_start() - 4, body) < 0) return WRITE_DISK_FULL;
    return write_length_at(kFormLengthAt, body + s.body_start() - 8 + (odd ? 1 : 0));
}

}  // namespace

void byterun1_pack(std::span<const uint8_t> source, std::vector<uint8_t>& out) {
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
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(c);
            continue;
        }
        if (literal == 0) {
            literal_at = out.size();
            out.push_back(0);
        }
        out.push_back(c);
        if (++literal == kLongestPiece) close_literal();
    }
    close_literal();
}

int16_t write_iff(std::span<char> name) {
    // ILBM and PBM hold palette indices only.
    if (!begin_palette_save(name.data())) return 0;
    if (!begin_save(name, EXT_LBM, kIffBufferRequest)) return 0;
    IffShape shape;
    const int16_t row = message_row();
    shape.pbm = ask_yes_no(static_cast<int16_t>(row + 3), 0, "Do you want a DP2 enhanced file? ").key == 'Y';
    shape.compressed = ask_yes_no(static_cast<int16_t>(row + 4), 0, "Do you want a compressed file? ").key == 'Y';
    const auto [w, h] = saved_area();
    shape.planes = settings.color256 ? 8 : 4;
    // ILBM from a 16-colour screen: whole bytes of the screen's planes, the
    // extra pixels from the screen to the right.
    shape.width = static_cast<uint16_t>(!shape.pbm && !settings.color256 ? (w + 7u) & ~7u : w);
    shape.height = h;
    write_and_end(name.data(), shape.pbm ? "DP2e" : "DP2", [&] { return write_iff_file(shape); });
    return 0;
}

}  // namespace kavo
