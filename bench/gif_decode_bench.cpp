// Decodes one large GIF picture with the viewer's LZW decoder (rows handed
// on as the screen output would get them) and with giflib (DGifSlurp from
// memory), and prints both throughputs and their ratio.
//
//   gif_decode_bench [file.gif]
//
// Without a file, a 4000 x 3000 picture of 256 colours is made once with
// ImageMagick and kept beside the program.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "bench/giflib_memory.h"
#include "bench/screen_setup.h"
#include "bench/timing.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/decode_context.h"
#include "viewer/readers/lzw.h"
#include "viewer/writers/screen_read.h"

namespace {



struct Image {
    size_t data_offset = 0;  // the LZW minimum code size byte
    uint16_t width = 0, height = 0;
    bool interlaced = false;
};

// Finds the first image of a GIF file: passes over the header, the global
// map and any extensions. False when there is none.
bool find_image(const std::vector<uint8_t>& f, Image& image) {
    if (f.size() < 13 || std::memcmp(f.data(), "GIF", 3) != 0) return false;
    size_t p = 13;
    if (f[10] & 0x80) p += 3u * (2u << (f[10] & 7));
    while (p < f.size()) {
        const uint8_t b = f[p++];
        if (b == 0x21) {
            ++p;  // label
            while (p < f.size() && f[p] != 0) p += f[p] + 1u;
            ++p;
        } else if (b == 0x2C) {
            if (p + 9 > f.size()) return false;
            image.width = static_cast<uint16_t>(f[p + 4] | f[p + 5] << 8);
            image.height = static_cast<uint16_t>(f[p + 6] | f[p + 7] << 8);
            image.interlaced = (f[p + 8] & 0x40) != 0;
            p += 9;
            if (f[p - 1] & 0x80) p += 3u * (2u << (f[p - 1] & 7));
            image.data_offset = p;
            return p < f.size();
        } else if (b == 0x3B) {
            return false;
        }
    }
    return false;
}

// The decoded picture, filled row by row as the screen would be.
struct Picture {
    std::vector<uint8_t> pixels;
    uint16_t width = 0;
    std::array<uint8_t, 4096> line{};
};
Picture picture;

void put_row(uint16_t x, uint16_t y, uint16_t count, int16_t) {
    const size_t at = size_t{y} * picture.width + x;
    if (at + count <= picture.pixels.size()) std::memcpy(picture.pixels.data() + at, picture.line.data(), count);
}
int16_t no_key() { return 0; }

// The decoder with rows handed to `output` from `row`.
int16_t decode(const std::vector<uint8_t>& file, const Image& image, const kavo::RowOutput& output,
               std::span<uint8_t> row) {
    kavo::MemorySource source(std::span<const uint8_t>(file).subspan(image.data_offset));
    std::vector<uint8_t> buffer(kavo::kReadBufferMax);
    kavo::attach_read_buffer(buffer, source.source());
    kavo::refill_read_buffer();
    kavo::lzw.code_size = kavo::get_byte();
    kavo::lzw.row_count = image.height;
    kavo::lzw.interlaced = image.interlaced ? 1 : 0;
    kavo::lzw.bytes_per_pixel = 1;
    kavo::lzw.output = output;
    kavo::lzw.row = row;
    return kavo::lzw_decode(image.width, 0, 0, kavo::kLzwGif);
}

int16_t decode_ours(const std::vector<uint8_t>& file, const Image& image) {
    return decode(file, image, kavo::RowOutput{&put_row, &no_key, nullptr}, picture.line);
}

// The viewer's whole path from the file to a 1024 x 768 screen of 256
// colours: rows through put_line into banked display memory, the keyboard
// polled after each. False when the picture does not fit that screen.
bool file_to_screen(const std::vector<uint8_t>& file, const Image& image, const std::string& name, int runs) {
    if (image.width > kavo::bench::kWidth || image.height > kavo::bench::kHeight || !kavo::bench::setup_mode()) {
        return false;
    }
    int16_t result = 0;
    const kavo::bench::PairFigures f = kavo::bench::interleaved_cpu(
        runs, [&] { result = decode(file, image, kavo::screen_row_output(), kavo::surface.line_buffer); },
        [&] { kavo::bench::giflib_decode(file, nullptr); });
    std::vector<uint8_t> theirs;
    bool same = result == 0 && kavo::bench::giflib_decode(file, &theirs);
    std::vector<uint8_t> row(image.width);
    for (uint16_t y = 0; same && y < image.height; ++y) {
        kavo::read_screen_pixels(y, 0, kavo::ALONG_ROW, image.width, row);
        same = std::equal(row.begin(), row.end(), theirs.begin() + static_cast<long>(y) * image.width);
    }
    std::printf("file to the 1024x768x256 screen: %.3f s median, speed / giflib %.2f%s\n", f.ours.median, f.ratio(),
                same ? "" : "  WARNING: the screen differs from giflib's decode");
    kavo::bench::table_row("GIF file to 256-colour screen " + name, "giflib DGifSlurp", f, same);
    return true;
}

std::filesystem::path default_picture(const char* argv0) {
    const auto path = std::filesystem::absolute(argv0).lexically_normal().parent_path() / "gif_bench_4000x3000.gif";
    if (!std::filesystem::exists(path)) {
        std::printf("making %s with ImageMagick...\n", path.c_str());
        const std::string command = "convert-im6.q16 -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 "
                                    "+dither -colors 256 '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path path = argc > 1 ? std::filesystem::path(argv[1]) : default_picture(argv[0]);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        std::fprintf(stderr, "no picture (give a GIF file, or install ImageMagick)\n");
        return 1;
    }
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    Image image;
    if (!find_image(file, image)) {
        std::fprintf(stderr, "%s: no image found\n", path.c_str());
        return 1;
    }
    picture.width = image.width;
    picture.pixels.assign(size_t{image.width} * image.height, 0);
    const double pixels = double(image.width) * image.height;
    const int runs = 7;

    int16_t result = 0;
    const kavo::bench::PairFigures f = kavo::bench::interleaved_cpu(
        runs, [&] { result = decode_ours(file, image); }, [&] { kavo::bench::giflib_decode(file, nullptr); });
    std::vector<uint8_t> theirs_raster;
    const bool same = kavo::bench::giflib_decode(file, &theirs_raster) && result == 0 && theirs_raster == picture.pixels;

    std::printf("%s: %u x %u, %s, %zu bytes\n", path.filename().c_str(), image.width, image.height,
                image.interlaced ? "interlaced" : "not interlaced", file.size());
    if (result != 0) std::printf("lzw_decode returned %d\n", result);
    if (!same) std::printf("WARNING: the two decodes differ\n");
    std::printf("thread CPU time, %d interleaved runs each\n", runs);
    std::printf("lzw_decode: %8.1f Mpixel/s median  (%.3f s median, %.3f s best)\n", pixels / f.ours.median / 1e6,
                f.ours.median, f.ours.best);
    std::printf("giflib:     %8.1f Mpixel/s median  (%.3f s median, %.3f s best)\n", pixels / f.theirs.median / 1e6,
                f.theirs.median, f.theirs.best);
    std::printf("speed lzw_decode / giflib (> 1: kavo faster): %.2f\n", f.ratio());
    kavo::bench::table_row("GIF decode " + path.filename().string(), "giflib DGifSlurp", f, same);
    file_to_screen(file, image, path.filename().string(), runs);
    return 0;
}
