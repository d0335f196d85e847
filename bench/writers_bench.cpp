// Writes a 1024 x 768 screen of 256 colours as RLE8 BMP, PCX, run-length
// 24-bit Targa, ByteRun1 ILBM, TIFF, Pictor and ColoRIX with the viewer's
// writer paths (rows read back from banked display memory and encoded into
// memory), and the same picture with the peer tools where there is one
// (ImageMagick -compress RLE, ppmtopcx, pamtotga -rgb, ppmtoilbm -compress,
// ImageMagick's TIFF writer, from a PPM file); prints both times, their
// ratio and the file sizes. The peer times include starting the tool and
// reading its input. No tool writes Pictor or ColoRIX files: their
// throughput stands alone.
//
//   writers_bench [repeats]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/screen_setup.h"
#include "bench/timing.h"
#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/writers/bmp_writer.h"
#include "viewer/writers/iff_writer.h"
#include "viewer/writers/pcx_writer.h"
#include "viewer/writers/pictor_writer.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/targa_writer.h"

namespace {

using kavo::bench::kHeight;
using kavo::bench::kWidth;

// Shared by all the encoders. Clearing it keeps the capacity, so after the first run the timings
// hold little or no memory growth.
std::vector<uint8_t> g_out;

// BMP stores the bottom row first, so y = 0 reads screen row 767. The row and the table of runs
// are allocated once and reused for every row.
size_t bmp_rle8() {
    g_out.clear();
    std::vector<uint8_t> row(kWidth);
    std::vector<kavo::RunPiece> table(kWidth);
    for (uint16_t y = 0; y < kHeight; ++y) {
        kavo::read_index_pixels(static_cast<uint16_t>(kHeight - 1 - y), 0, kavo::ALONG_ROW, kWidth, row);
        kavo::bmp_encode_row(row, 1, table, g_out);
    }
    return g_out.size();
}

size_t pcx_8bit() {
    g_out.clear();
    std::vector<uint8_t> row(kWidth);
    for (uint16_t y = 0; y < kHeight; ++y) {
        kavo::read_index_pixels(y, 0, kavo::ALONG_ROW, kWidth, row);
        kavo::pcx_encode(row, kWidth, 1, g_out);
    }
    return g_out.size();
}

size_t targa_rle24() {
    g_out.clear();
    // The palette stays the same during the run, so the colours are fetched once and not per row.
    const kavo::ColorMap colors = kavo::screen_colors();
    // The buffer has four bytes for each pixel, but only the first 3 x 1024 = 3072, the BGR
    // triples, go to the encoder.
    std::vector<uint8_t> row(4u * kWidth);
    std::vector<kavo::RunPiece> table(kWidth);
    for (uint16_t y = 0; y < kHeight; ++y) {
        kavo::read_color_pixels(static_cast<uint16_t>(kHeight - 1 - y), 0, kWidth, row, kavo::ORDER_BGR, colors);
        kavo::targa_encode_row(std::span<const uint8_t>(row).first(3u * kWidth), 3, table, g_out);
    }
    return g_out.size();
}

// ILBM keeps each row as separate bit planes. A row of 1024 pixels becomes eight planes of 128
// bytes, each packed on its own.
size_t ilbm_byterun1() {
    g_out.clear();
    std::vector<uint8_t> row(kWidth);
    std::vector<uint8_t> plane(kWidth / 8 + 1);
    for (uint16_t y = 0; y < kHeight; ++y) {
        kavo::read_index_pixels(y, 0, kavo::ALONG_ROW, kWidth, row);
        for (int p = 0; p < 8; ++p) {
            // Plane p collects bit p of every pixel, lowest bit first, which is the plane order of
            // the format.
            kavo::extract_bit_plane(static_cast<uint8_t>(1u << p), row, plane);
            const std::size_t at = g_out.size();
            // Grown to the worst case, packed in place, then cut back to the length byterun1_pack
            // returns, which saves a copy. The span is taken after the growth because resize may
            // move the bytes.
            g_out.resize(at + kavo::byterun1_bound(kWidth / 8));
            g_out.resize(at + kavo::byterun1_pack(std::span<const uint8_t>(plane).first(kWidth / 8),
                                                  std::span<uint8_t>(g_out).subspan(at)));
        }
    }
    return g_out.size();
}

// Uncompressed rows as they leave display memory (TIFF and ColoRIX alike).
size_t plain_rows() {
    // No clear is needed, since every one of the 786432 bytes is overwritten: row y goes to y x
    // 1024.
    g_out.resize(size_t{kWidth} * kHeight);
    for (uint16_t y = 0; y < kHeight; ++y) {
        kavo::read_screen_pixels(y, 0, kavo::ALONG_ROW, kWidth,
                                 std::span<uint8_t>(g_out).subspan(size_t{y} * kWidth, kWidth));
    }
    return g_out.size();
}

// Rows are gathered from the bottom up and packed into a block once enough have come together, so
// a block spans several rows where the other encoders work row by row.
size_t pictor_blocks() {
    g_out.clear();
    std::vector<uint8_t> gathered;
    std::vector<uint8_t> row(kWidth);
    // A signed counter, because the loop ends when y falls below 0, which an unsigned one never
    // does.
    for (int y = kHeight - 1; y >= 0; --y) {
        kavo::read_index_pixels(static_cast<uint16_t>(y), 0, kavo::ALONG_ROW, kWidth, row);
        gathered.insert(gathered.end(), row.begin(), row.end());
        // Tested after a whole row is added, so blocks end on row boundaries. The y == 0 case
        // writes out what is left at the top row.
        if (gathered.size() > kavo::kPictorBlockAt || y == 0) {
            const auto block = kavo::pack_pic_block(gathered);
            g_out.insert(g_out.end(), block.begin(), block.end());
            gathered.clear();
        }
    }
    return g_out.size();
}

// Asks the shell whether the tool is on the path and throws the output away. Status 0 means it was
// found.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // atoi gives 0 for text that is no number, and the max turns that into one run, since
    // best_seconds needs at least one to give a real time.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto picture = kavo::bench::make_picture();
    // The encoders read the screen and not this vector, so the picture must be on display memory
    // before any of them runs.
    if (!kavo::bench::setup_screen(picture)) return 1;
    // Red equals the index, so all 256 colours differ. Index 10 becomes 10, 245, 114, as 370 &
    // 0xFF is 114.
    for (int i = 0; i < 256; ++i) {
        kavo::palette_state.current_palette[static_cast<size_t>(i)] =
            kavo::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>((i * 37) & 0xFF)};
    }
    // The process number keeps two benchmarks running at once out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("kavo-rle-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // The enclosing block closes the stream, so the file is complete before a tool opens it.
        std::ofstream ppm(dir / "pic.ppm", std::ios::binary);
        ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (const uint8_t v : picture) {
            const kavo::Rgb c = kavo::palette_state.current_palette[v];
            ppm.put(static_cast<char>(c.red)).put(static_cast<char>(c.green)).put(static_cast<char>(c.blue));
        }
    }
    // A null tool means there is no peer, and command and output are then not used. Output is a
    // file name inside dir, needed for the size.
    struct Row {
        const char* what;
        std::function<size_t()> viewer;
        const char* tool;
        std::string command;
        const char* output;
    };
    // Quoted for the shell, so a temporary directory with blanks in its name still works.
    const std::string in = "'" + (dir / "pic.ppm").string() + "'";
    const auto out = [&](const char* name) { return "'" + (dir / name).string() + "'"; };
    const Row rows[] = {
        {"BMP RLE8", bmp_rle8, "convert-im6.q16",
         "convert-im6.q16 " + in + " -type Palette -compress RLE bmp3:" + out("im.bmp"), "im.bmp"},
        {"PCX 8-bit", pcx_8bit, "ppmtopcx", "ppmtopcx " + in + " > " + out("peer.pcx") + " 2>/dev/null", "peer.pcx"},
        {"Targa RLE 24", targa_rle24, "pamtotga", "pamtotga -rgb " + in + " > " + out("peer.tga") + " 2>/dev/null",
         "peer.tga"},
        {"ILBM ByteRun1", ilbm_byterun1, "ppmtoilbm",
         "ppmtoilbm -maxplanes 8 -compress " + in + " > " + out("peer.lbm") + " 2>/dev/null", "peer.lbm"},
        {"TIFF 8-bit", plain_rows, "convert-im6.q16",
         "convert-im6.q16 " + in + " -type Palette -compress None tiff:" + out("im.tif"), "im.tif"},
        {"Pictor 8-bit", pictor_blocks, nullptr, "", nullptr},
        {"ColoRIX SCO", plain_rows, nullptr, "", nullptr},
    };
    const double megapixels = double{kWidth} * kHeight / 1e6;
    std::printf("Writers, %ux%u, 256 colours, best of %d\n", kWidth, kHeight, repeats);
    for (const Row& r : rows) {
        size_t bytes = 0;
        const double viewer = kavo::bench::best_seconds(repeats, [&] { bytes = r.viewer(); });
        std::printf("  %-13s viewer: %8.2f ms  %7.1f Mpixel/s  %8zu bytes of rows\n", r.what, viewer * 1e3,
                    megapixels / viewer, bytes);
        if (r.tool == nullptr) continue;
        if (!have(r.tool)) {
            std::printf("  %-13s %s not installed\n", "", r.tool);
            continue;
        }
        const double peer = kavo::bench::best_seconds(repeats, [&] { (void)std::system(r.command.c_str()); });
        // With an error code a missing output file prints as 0 bytes and does not throw.
        std::error_code ec;
        const auto peer_bytes = fs::file_size(dir / r.output, ec);
        std::printf("  %-13s %-16s %8.2f ms  %7.1f Mpixel/s  %8ju bytes of file\n", "", r.tool, peer * 1e3,
                    megapixels / peer, static_cast<uintmax_t>(ec ? 0 : peer_bytes));
        // Below 1 the viewer is faster: 2 ms against 40 ms prints 0.050.
        std::printf("  %-13s ratio viewer / %s time: %.3f\n", "", r.tool, viewer / peer);
    }
    fs::remove_all(dir);
    return 0;
}
