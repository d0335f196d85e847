// Decodes a large ByteRun1 ILBM with the viewer's IFF reader and with
// netpbm's ilbmtoppm, and a large CUT with the viewer's CUT reader and with
// ImageMagick's, and prints the throughputs and their ratios. The peers run
// as programs (their start-up counted; the pictures are large enough for it
// not to matter much) with their output thrown away.
//
//   ilbm_cut_bench
//
// The pictures (4000 x 3000, 256 colours) are made once and kept beside the
// program: the ILBM by ppmtoilbm, the CUT by this program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/services/dos.h"
#include "viewer/display/surface.h"
#include "viewer/readers/cut.h"
#include "viewer/readers/decode_context.h"
#include "viewer/readers/ilbm.h"
#include "viewer/readers/reader_table.h"
#include "viewer/readers/show_file.h"

namespace {

using kavo::bench::best_seconds;
namespace fs = std::filesystem;

// Both sizes must fit 16 bits, because the CUT header stores them through put16, and the width
// must stay within the 4096 limit that decode_ours puts on the visible width.
constexpr uint16_t kWidth = 4000, kHeight = 3000;

// Depends on nothing but x and y, so both pictures hold the same indices and make_cut can ask for
// a pixel again while it looks for runs.
uint8_t pixel(unsigned x, unsigned y) {
    // Smooth bands with some noise: runs and literals both.
    const unsigned noise = (x * 2654435761u ^ y * 40503u) >> 29;
    // Noise counts only in every other cell of a 50 x 40 chequerboard. In row 0, x 0 to 8 all give
    // 0, a run of nine, while x = 50 gives 5 + 7 = 12 and x = 51 gives 5 + 4 = 9.
    return static_cast<uint8_t>((x / 9 + y / 7 + ((x / 50 + y / 40) % 2) * noise) % 256);
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path make_ilbm(const fs::path& dir) {
    const fs::path lbm = dir / "ilbm_bench_4000x3000_8.lbm";
    if (fs::exists(lbm)) return lbm;
    const fs::path ppm = dir / "ilbm_bench_4000x3000.ppm";
    {
        // The inner block closes the stream, so the whole PPM is on disk before ppmtoilbm reads
        // it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
        std::vector<char> row(3u * kWidth);
        for (unsigned y = 0; y < kHeight; ++y) {
            for (unsigned x = 0; x < kWidth; ++x) {
                const unsigned v = pixel(x, y);
                // 67 is odd, so the 256 indices give 256 different reds: the picture never has
                // more colours than eight planes can hold.
                row[3 * x] = static_cast<char>(v * 67 % 256);
                row[3 * x + 1] = static_cast<char>((v * 139 + 40) % 256);
                row[3 * x + 2] = static_cast<char>(255 - v * 29 % 256);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    std::printf("making %s with ppmtoilbm...\n", lbm.c_str());
    const std::string command = "ppmtoilbm -maxplanes 8 -compress '" + ppm.string() + "' > '" + lbm.string() + "' 2>/dev/null";
    const bool made = std::system(command.c_str()) == 0;
    fs::remove(ppm);
    // The shell creates the output file even when the command fails. Left in place, it would pass
    // the exists test on the next run.
    if (!made) fs::remove(lbm);
    return made ? lbm : fs::path{};
}

// Low byte first: 4000 (0x0FA0) becomes A0 0F. Bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// The CUT and its PAL (256 colours, largest values 255).
fs::path make_cut(const fs::path& dir) {
    const fs::path cut = dir / "CUTBENCH.CUT";
    if (fs::exists(cut)) return cut;
    std::vector<uint8_t> f;
    put16(f, kWidth);
    put16(f, kHeight);
    put16(f, 0);
    for (unsigned y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> row;
        for (unsigned x = 0; x < kWidth;) {
            unsigned n = 1;
            while (x + n < kWidth && n < 127 && pixel(x + n, y) == pixel(x, y)) ++n;
            // Three or more equal pixels become a run of two bytes: nine zeros give 0x89, 0.
            // Shorter repeats go into a literal packet.
            if (n >= 3) {
                row.insert(row.end(), {static_cast<uint8_t>(0x80 | n), pixel(x, y)});
            } else {
                // A literal takes up to 127 pixels without looking for runs inside it, and stops
                // at the row's end. The count stays below 0x80, the bit that marks a run.
                n = std::min(kWidth - x, 127u);
                row.push_back(static_cast<uint8_t>(n));
                for (unsigned i = 0; i < n; ++i) row.push_back(pixel(x + i, y));
            }
            x += n;
        }
        row.push_back(0);
        // The length includes the closing 0. It comes before the row's data, so the row is packed
        // in its own vector first.
        put16(f, static_cast<unsigned>(row.size()));
        f.insert(f.end(), row.begin(), row.end());
    }
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    std::vector<uint8_t> pal = {'A', 'H'};
    put16(pal, 0x0300);
    put16(pal, 0);
    pal.insert(pal.end(), {10, 0});
    put16(pal, 0);
    put16(pal, 0);
    put16(pal, 255);
    for (int i = 0; i < 3; ++i) put16(pal, 255);
    pal.resize(40, 0);
    for (unsigned i = 0; i < 256; ++i) {
        // An entry of six bytes may not cross a 512-byte boundary. After the 40-byte header, 78
        // entries reach byte 508; the 4 bytes left are filled with zeros and entry 78 starts at
        // 512.
        if (512 - pal.size() % 512 < 6) pal.resize((pal.size() / 512 + 1) * 512, 0);
        put16(pal, i * 67 % 256);
        put16(pal, (i * 139 + 40) % 256);
        put16(pal, 255 - i * 29 % 256);
    }
    std::ofstream(dir / "CUTBENCH.PAL", std::ios::binary)
        .write(reinterpret_cast<const char*>(pal.data()), static_cast<std::streamsize>(pal.size()));
    return cut;
}

void no_row(uint16_t, uint16_t, uint16_t, int16_t) {}
// Gives 0 at every poll, so no key press can disturb a timed decode.
int16_t no_key() { return 0; }

// One decode by a reader, rows handed on and dropped; its status.
int16_t decode_ours(const std::vector<uint8_t>& file, kavo::ReaderPhase header, kavo::ReaderPhase decode) {
    kavo::MemorySource source(file);
    kavo::DecodeContext ctx(source.source());
    ctx.output = kavo::RowOutput{&no_row, &no_key, nullptr, nullptr};
    // The header phase has to come first, as the width used below is read from image_header. A
    // negative status ends the run before any decoding.
    if (const int16_t r = header(ctx); r < 0) return r;
    kavo::screen_mode.visible_width = std::min<uint16_t>(kavo::image_header.width, 4096);
    return decode(ctx);
}

// Takes seconds. The picture is 12 Mpixel, so 0.1 s against 0.3 s prints 120 and 40 Mpixel/s and a
// ratio of 3.00; above 1 the viewer is faster.
void report(const char* what, const char* peer, double ours, double theirs) {
    const double mpixels = double{kWidth} * kHeight / 1e6;
    std::printf("%-5s kavo %8.1f Mpixel/s   %-14s %8.1f Mpixel/s   ratio %.2f\n", what, mpixels / ours, peer,
                mpixels / theirs, theirs / ours);
}

}  // namespace

int main(int, char* argv[]) {
    const fs::path dir = fs::absolute(argv[0]).lexically_normal().parent_path();
    pc::dos::reset(640);
    // Allocated once, outside the timed calls.
    kavo::work_areas.decode_buffer.assign(kavo::kReadBufferMax, 0);

    const fs::path lbm = make_ilbm(dir);
    // Without an ILBM only this half is skipped; the CUT needs no outside program to make it.
    if (lbm.empty()) {
        std::puts("ppmtoilbm is not available: no ILBM figures");
    } else {
        // Read before timing starts, so the viewer's figure covers decoding from memory, while the
        // peer opens the file itself.
        const auto bytes = read_file(lbm);
        int16_t status = 0;
        const double ours = best_seconds(5, [&] { status = decode_ours(bytes, kavo::ilbm_header, kavo::ilbm_decode); });
        const std::string command = "ilbmtoppm '" + lbm.string() + "' > /dev/null 2>&1";
        const double theirs = best_seconds(3, [&] { (void)std::system(command.c_str()); });
        std::printf("ILBM %ux%u, 8 planes, ByteRun1, %zu bytes (status %d)\n", kWidth, kHeight, bytes.size(), status);
        report("ILBM", "ilbmtoppm", ours, theirs);
    }

    const fs::path cut = make_cut(dir);
    const auto bytes = read_file(cut);
    int16_t status = 0;
    const double ours = best_seconds(5, [&] { status = decode_ours(bytes, kavo::cut_header, kavo::cut_decode); });
    // Raw RGB output spares ImageMagick the work of packing an output format.
    const std::string command = "cd '" + dir.string() + "' && convert-im6.q16 CUTBENCH.CUT rgb:/dev/null 2>/dev/null";
    const double theirs = best_seconds(3, [&] { (void)std::system(command.c_str()); });
    std::printf("CUT %ux%u, 256 colours with its PAL, %zu bytes (status %d)\n", kWidth, kHeight, bytes.size(), status);
    report("CUT", "ImageMagick", ours, theirs);
    return 0;
}
