#include "viewer/readers/ilbm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/row_source.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/status.h"

namespace kavo {

namespace {

constexpr uint8_t kMaxPlanes = 8;
constexpr uint8_t kMaskPlane = 1;  // masking value of a stored mask plane
constexpr std::size_t kChunkHeader = 8;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t{be16(p)} << 16 | be16(p + 2); }

// A work area reserved from the near heap for a scope.
class NearArea {
public:
    NearArea() = default;
    NearArea(const NearArea&) = delete;
    NearArea& operator=(const NearArea&) = delete;
    ~NearArea() { release_near(bytes_); }
    bool take(std::size_t size) { return reserve_near(bytes_, size); }
    std::span<uint8_t> span() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// ---- Header phase ----

// The CMAP chunk at `at` (its id): at most one entry a colour of the picture
// is copied (a short map leaves the other entries black); returns where the
// chunk ends, by its own length rounded up to even.
std::size_t read_color_map(std::span<const uint8_t> scan, std::size_t at) {
    const std::size_t start = at + kChunkHeader;
    if (start > scan.size()) return scan.size();
    const uint32_t length = be32(&scan[at + 4]);
    const std::size_t wanted = std::size_t{3} * image_header.color_count;
    const std::size_t copied = std::min<std::size_t>({length, wanted, scan.size() - start});
    auto* palette = reinterpret_cast<uint8_t*>(image_header.file_palette.data());
    std::memset(palette, 0, wanted);
    std::memcpy(palette, &scan[start], copied);
    image_header.palette_source = kPaletteFile;
    image_header.map_count = 1;
    return static_cast<std::size_t>(std::min<uint64_t>(start + uint64_t{length} + (length & 1), scan.size()));
}

bool chunk_at(std::span<const uint8_t> scan, std::size_t at, std::string_view id) {
    return at + id.size() <= scan.size() && std::memcmp(&scan[at], id.data(), id.size()) == 0;
}

// Looks for CMAP and BODY, one position at a time; the offset in `scan` of
// the BODY chunk, or -1 when it is not there whole.
int64_t scan_chunks(std::span<const uint8_t> scan) {
    for (std::size_t at = 0; at + 4 <= scan.size();) {
        if (chunk_at(scan, at, "CMAP")) {
            at = read_color_map(scan, at);
            if (!chunk_at(scan, at, "BODY")) continue;
        }
        if (chunk_at(scan, at, "BODY")) {
            return at + kChunkHeader <= scan.size() ? static_cast<int64_t>(at) : -1;
        }
        ++at;
    }
    return -1;
}

// How the plane rows lie in the body. ILBM plane rows are 2 x ceil(width /
// 16) bytes; a plain body too short for that but long enough for width / 8
// bytes a plane row (and a pad byte after an odd count) is read that way.
void choose_row_layout(IlbmState& s) {
    const uint32_t width = image_header.width;
    if (s.pbm) {
        s.row_bytes = width;
        s.pad = s.compressed ? 0 : (width & 1);
        return;
    }
    s.row_bytes = (width + 15) / 16 * 2;
    s.pad = 0;
    if (s.compressed) return;
    const uint64_t rows = uint64_t{image_header.height} * s.stored_planes;
    const uint32_t narrow = width / 8;
    if (s.body_length < rows * s.row_bytes && s.body_length >= rows * (narrow + (narrow & 1))) {
        s.row_bytes = narrow;
        s.pad = narrow & 1;
    }
}

void set_description(const IlbmState& s) {
    const std::string text = std::string(s.compressed ? "compressed " : "") + "DPII" + (s.pbm ? "e" : "") +
                             (image_header.palette_source == kPaletteFile ? " with a color map" : "");
    set_text_cut(image_header.description, text);
}

// ---- Decode phase ----

// Takes `keep.size() + drop` bytes of the body, keeping the first ones.
class BodyInput {
public:
    explicit BodyInput(bool compressed) : compressed_(compressed) {}
    bool take(std::span<uint8_t> keep, uint32_t drop) {
        if (compressed_) return runs_.read(keep, drop);
        if (read_bytes(keep) < keep.size()) return false;
        return skip_bytes(drop);
    }

private:
    bool compressed_;
    PackBitsInput runs_;
};

}  // namespace

int16_t ilbm_header(DecodeContext& ctx) {
    IlbmState& s = ctx.state<IlbmState>();
    std::array<uint8_t, kIffHeaderSize> h{};
    if (ctx.read(h) < h.size()) return FILE_ERROR;
    if (std::memcmp(h.data(), "FORM", 4) != 0) return NOT_VALID;
    s.compressed = h[30] != 0;
    s.pbm = std::memcmp(&h[8], "PBM BMHD", 8) == 0;
    image_header.width = be16(&h[20]);
    image_header.height = be16(&h[22]);
    s.planes = h[28];
    s.stored_planes = static_cast<uint8_t>(s.planes + (!s.pbm && h[29] == kMaskPlane ? 1 : 0));
    // Deeper pictures (24-bit ILBMs, Amiga display modes) are not read.
    if (s.planes == 0 || s.planes > kMaxPlanes) return NOT_VALID;
    image_header.color_count = static_cast<uint16_t>(1u << s.planes);

    NearArea work;
    if (!work.take(kIffScanSize)) return NO_MEMORY;
    image_header.palette_source = kPaletteNone;
    const std::span<const uint8_t> scan = work.span().first(ctx.read(work.span()));
    const int64_t body = scan_chunks(scan);
    set_description(s);
    if (body < 0) return NOT_VALID;
    s.body_length = be32(&scan[static_cast<std::size_t>(body) + 4]);
    choose_row_layout(s);
    if (!ctx.seek(static_cast<uint32_t>(kIffHeaderSize + body + kChunkHeader))) return FILE_ERROR;
    return image_header.palette_source;
}

int16_t ilbm_decode(DecodeContext& ctx) {
    const IlbmState& s = ctx.state<IlbmState>();
    ctx.attach_input();
    std::span<uint8_t> line(surface.line_buffer);
    // Only the pixels that fit the line buffer are kept; rows are read whole.
    const uint32_t kept = std::min<uint32_t>(s.row_bytes, s.pbm ? kLineBufferSize : kLineBufferSize / 8);
    NearArea planes;
    if (!s.pbm && !planes.take(std::size_t{kept} * s.planes)) return NO_MEMORY;
    ctx.prepare();

    const std::size_t width = std::min<std::size_t>(image_header.width, kLineBufferSize);
    BodyInput body(s.compressed);
    int16_t result = 0;
    for (uint32_t row = 0; row < image_header.height; ++row) {
        bool whole = true;
        if (s.pbm) {
            whole = body.take(line.first(kept), s.row_bytes - kept);
        } else {
            for (uint32_t p = 0; p < s.stored_planes && whole; ++p) {
                // The mask plane is read and dropped.
                const std::span<uint8_t> keep = p < s.planes ? planes.span().subspan(p * kept, kept) : std::span<uint8_t>{};
                whole = body.take(keep, s.row_bytes - static_cast<uint32_t>(keep.size()));
                if (s.pad != 0) skip_bytes(s.pad);
            }
            planes_to_pixels(planes.span(), line, s.planes, static_cast<uint16_t>(kept));
            // A width / 8 layout leaves the last few pixels without bits.
            if (const std::size_t done = std::size_t{8} * kept; done < width) {
                std::fill(line.begin() + static_cast<std::ptrdiff_t>(done), line.begin() + static_cast<std::ptrdiff_t>(width), uint8_t{0});
            }
        }
        if (s.pbm && s.pad != 0) skip_bytes(s.pad);
        if (!whole) return FILE_ERROR;
        if (const int16_t key = ctx.put_picture_row(row); key != 0) {
            result = key;
            if (key == KEY_ESCAPE) return key;
        }
    }
    return result;
}

}  // namespace kavo
