// Decodes the LZW strips of large TIFF files with the viewer's LZW decoder
// in its TIFF mode (each strip from its own offset, rows handed on as the
// screen output would get them) and with libtiff's TIFFReadEncodedStrip, and
// prints both throughputs and their ratio.
//
//   tiff_lzw_bench
//
// The pictures (8-bit palette 4000 x 3000, RGB 1300 x 1200 (rows of 3900 bytes fit the 4096-byte line buffer), each in one strip
// and in strips of 16 rows) are made once with ImageMagick and tiffcp and
// kept beside the program.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/readers/row_source.h"

namespace {

using kavo::bench::best_seconds;


// What decode_ours needs to find and size each strip without libtiff's help.
struct Layout {
    uint32_t width = 0, height = 0, rows_per_strip = 0;
    uint16_t samples = 1;
    std::vector<uint64_t> offsets;
};

// The decoded picture, filled row by row as the screen would be.
struct Picture {
    // Rows packed without padding, the same form as decode_libtiff's result, so the two can be
    // compared directly.
    std::vector<uint8_t> pixels;
    std::size_t row_bytes = 0;
    // The decoder writes each row here, since lzw.row points at it, and put_row copies it out
    // before the next one.
    std::array<uint8_t, 4096> line{};
};
// Global because put_row is handed over as a plain function pointer and has no other way to reach
// it.
Picture picture;

// x and count are bytes here. In the RGB picture, with 3900 bytes a row, row 2 starts at byte
// 7800. A row that would pass the end of the picture is dropped.
void put_row(uint16_t x, uint16_t y, uint16_t count, int16_t) {
    const std::size_t at = std::size_t{y} * picture.row_bytes + x;
    if (at + count <= picture.pixels.size()) std::memcpy(picture.pixels.data() + at, picture.line.data(), count);
}
int16_t no_key() { return 0; }

bool read_layout(const std::string& path, Layout& layout) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return false;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    // The Defaulted calls fill in TIFF's default where a tag is absent. For rows per strip that is
    // the largest 32-bit number, which the clamp to the height below turns into one strip.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &layout.rows_per_strip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    uint64_t* offsets = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
    // The array belongs to the TIFF handle and goes with TIFFClose, so it is copied first.
    layout.offsets.assign(offsets, offsets + TIFFNumberOfStrips(tif));
    layout.rows_per_strip = std::min(layout.rows_per_strip, layout.height);
    TIFFClose(tif);
    return true;
}

// Gives 0, or -3 when the input cannot be moved to a strip, or the first nonzero code of
// lzw_decode. The decoder's settings are global, so each call sets them again.
int16_t decode_ours(const std::vector<uint8_t>& file, const Layout& layout) {
    // The source and the read buffer must outlive the whole strip loop, as the input reads through
    // them.
    kavo::MemorySource source(file);
    std::vector<uint8_t> buffer(kavo::kReadBufferMax);
    kavo::attach_read_buffer(buffer, source.source());
    kavo::lzw.bits_per_sample = 8;
    kavo::lzw.samples = layout.samples;
    // 1 is TIFF's value for no prediction.
    kavo::lzw.predictor = 1;
    kavo::lzw.interlaced = 0;
    kavo::lzw.bytes_per_pixel = 1;
    kavo::lzw.output = kavo::RowOutput{&put_row, &no_key, nullptr};
    kavo::lzw.row = picture.line;
    // Direct-colour rows stay 24-bit, red first.
    kavo::row_source.target_kind = kavo::KIND_24BIT;
    kavo::screen_mode.order_321 = 1;
    for (std::size_t s = 0; s < layout.offsets.size(); ++s) {
        const uint32_t first = static_cast<uint32_t>(s) * layout.rows_per_strip;
        // The last strip may be short: 3000 rows in strips of 16 make 188 strips, and the last
        // starts at row 2992 with 8 rows left.
        kavo::lzw.row_count = static_cast<uint16_t>(std::min(layout.rows_per_strip, layout.height - first));
        if (!kavo::restart_input_at(static_cast<uint32_t>(layout.offsets[s]))) return -3;
        const int16_t r = kavo::lzw_decode(static_cast<uint16_t>(layout.width), 0, static_cast<uint16_t>(first),
                                           kavo::kLzwTiff);
        if (r != 0) return r;
    }
    return 0;
}

// Opening and reading the file are part of this time, while decode_ours works from bytes already
// in memory.
std::vector<uint8_t> decode_libtiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return {};
    // Room for every strip at full size: 188 strips of 64000 bytes make 12032000, and the resize
    // after the loop cuts this to the 12000000 really decoded.
    std::vector<uint8_t> out(static_cast<std::size_t>(TIFFStripSize(tif)) * TIFFNumberOfStrips(tif));
    std::size_t at = 0;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        // A size of -1 asks for the whole strip. An error ends the loop, and the shorter result
        // then fails the comparison in main.
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, out.data() + at, -1);
        if (got < 0) break;
        at += static_cast<std::size_t>(got);
    }
    out.resize(at);
    TIFFClose(tif);
    return out;
}

bool run(const char* command) {
    std::printf("  %s\n", command);
    return std::system(command) == 0;
}

// Makes the bench pictures beside the program once; their paths.
std::vector<std::filesystem::path> bench_pictures(const char* argv0) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(argv0).lexically_normal().parent_path();
    const fs::path palette = dir / "tiff_bench_palette.tif", rgb = dir / "tiff_bench_rgb.tif";
    std::vector<fs::path> out;
    // Files already there are used again. A source that cannot be made gives no targets, while a
    // failed tiffcp loses only its own target.
    const auto make = [&](const fs::path& source, const std::string& source_command) {
        if (!fs::exists(source)) {
            std::printf("making %s...\n", source.c_str());
            if (!run(source_command.c_str())) return;
        }
        for (const char* rows : {"0", "16"}) {
            const fs::path target = dir / (source.stem().string() + "_lzw_r" + rows + ".tif");
            if (!fs::exists(target)) {
                // "0" leaves out -r and "16" adds " -r 16". The value also ends the file name, as
                // in tiff_bench_rgb_lzw_r16.tif.
                const std::string r = std::string(rows) == "0" ? "" : std::string(" -r ") + rows;
                const std::string cmd = "tiffcp -c lzw" + r + " '" + source.string() + "' '" + target.string() + "'";
                if (!run(cmd.c_str())) continue;
            }
            out.push_back(target);
        }
    };
    make(palette, "convert-im6.q16 -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 +dither -colors 256 "
                  "-type Palette -depth 8 -compress None 'TIFF:" + palette.string() + "'");
    make(rgb, "convert-im6.q16 -seed 8 -size 1300x1200 plasma:fractal -blur 0x2 -depth 8 -compress None 'TIFF:" +
                  rgb.string() + "'");
    return out;
}

}  // namespace

int main(int, char** argv) {
    TIFFSetWarningHandler(nullptr);
    const auto pictures = bench_pictures(argv[0]);
    if (pictures.empty()) {
        std::fprintf(stderr, "no pictures (install ImageMagick and libtiff-tools)\n");
        return 1;
    }
    const int runs = 5;
    for (const auto& path : pictures) {
        Layout layout;
        std::ifstream in(path, std::ios::binary);
        // Read before the timing starts, so the disk does not count against the viewer's decoder.
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        if (!read_layout(path.string(), layout)) continue;
        picture.row_bytes = std::size_t{layout.width} * layout.samples;
        // put_row checks against this size, so it must be set before decoding. Rows never
        // delivered stay 0 after the first run and show up in the comparison.
        picture.pixels.assign(picture.row_bytes * layout.height, 0);
        const double pixels = double(layout.width) * layout.height;

        int16_t result = 0;
        const double ours = best_seconds(runs, [&] { result = decode_ours(file, layout); });
        std::vector<uint8_t> theirs_raster;
        const double theirs = best_seconds(runs, [&] { theirs_raster = decode_libtiff(path.string()); });

        std::printf("%s: %u x %u, %u sample(s), %zu strip(s), %zu bytes\n", path.filename().c_str(), layout.width,
                    layout.height, layout.samples, layout.offsets.size(), file.size());
        if (result != 0) std::printf("lzw_decode returned %d\n", result);
        if (theirs_raster != picture.pixels) std::printf("WARNING: the two decodes differ\n");
        std::printf("  lzw_decode:           %8.1f Mpixel/s  (%.3f s, best of %d)\n", pixels / ours / 1e6, ours, runs);
        std::printf("  TIFFReadEncodedStrip: %8.1f Mpixel/s  (%.3f s, best of %d)\n", pixels / theirs / 1e6, theirs,
                    runs);
        // Above 1 the viewer is faster: 0.2 s for libtiff against 0.1 s gives 2.00.
        std::printf("  ratio lzw_decode / libtiff: %.2f\n", theirs / ours);
    }
    return 0;
}
