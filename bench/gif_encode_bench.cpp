// Encodes 1024 x 768 screens of 256 colours as GIF with the viewer's LZW
// encoder (254-byte sub-blocks into the output buffer) and with giflib
// (EGifPutLine into memory) on the same pixels: a photo-like picture with
// noise and a flat one. The viewer's rows come from memory as giflib's do
// (the same work on both sides), and once more read back from banked display
// memory as a save reads them. Runs are interleaved and timed in thread CPU
// time; both files are decoded back with giflib and compared with the picture.
// Each GIF named after the run count (1024 x 768, decoded with giflib) is
// encoded too, such as a dithered photo.
//
//   gif_encode_bench [runs] [picture.gif ...]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/giflib_memory.h"
#include "bench/screen_setup.h"
#include "bench/timing.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/screen_read.h"

namespace {

using kavo::bench::kHeight;
using kavo::bench::kWidth;
using kavo::bench::make_picture;
using kavo::bench::setup_screen;

std::vector<uint8_t> g_output;         // the viewer's code stream
std::vector<uint8_t> g_giflib_output;  // giflib's whole file

int16_t to_memory(std::span<const uint8_t> bytes) {
    g_output.insert(g_output.end(), bytes.begin(), bytes.end());
    return 0;
}

// The viewer's encoder. With `picture`, rows are copied from it as giflib's
// are; without, every row is read back from display memory as a save does.
size_t encode_with_viewer(const std::vector<uint8_t>* picture) {
    using namespace kavo;
    g_output.clear();
    auto dictionary = std::make_unique<GifDictionary>();
    std::vector<uint8_t> buffer(kGifBufferRequest);
    gif_encode_begin(*dictionary, 8, buffer, to_memory);
    std::array<uint8_t, kWidth> row{};
    for (uint16_t y = 0; y < kHeight; ++y) {
        if (picture) {
            std::copy_n(picture->begin() + static_cast<long>(y) * kWidth, kWidth, row.begin());
        } else {
            read_screen_pixels(y, 0, ALONG_ROW, kWidth, row);
        }
        gif_encode_pixels(row, 0xFF);
    }
    gif_encode_end();
    return g_output.size();
}

size_t encode_with_giflib(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t>& out = g_giflib_output;
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, kavo::bench::write_gif_memory, &error);
    if (gif == nullptr) return 0;
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i) colors[static_cast<size_t>(i)] = {static_cast<GifByteType>(i), 0, 0};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(picture.begin() + static_cast<long>(y) * kWidth, kWidth, row.begin());
        EGifPutLine(gif, row.data(), kWidth);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.size();
}

// Rectangles of a few colours: long runs, few distinct strings.
std::vector<uint8_t> make_flat_picture() {
    std::vector<uint8_t> p(size_t{kWidth} * kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        for (size_t x = 0; x < kWidth; ++x) p[y * kWidth + x] = static_cast<uint8_t>((x / 160 + 3 * (y / 120)) % 6);
    }
    return p;
}

// The viewer's code stream as a whole file: header, a 256-entry map and the
// image descriptor around it, for giflib to read back.
std::vector<uint8_t> viewer_file() {
    std::vector<uint8_t> f{'G', 'I', 'F', '8', '9', 'a'};
    const auto word = [&f](uint16_t v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    word(kWidth);
    word(kHeight);
    f.insert(f.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {static_cast<uint8_t>(i), 0, 0});
    f.push_back(0x2C);
    word(0);
    word(0);
    word(kWidth);
    word(kHeight);
    f.push_back(0);
    f.push_back(8);
    f.insert(f.end(), g_output.begin(), g_output.end());
    return f;
}

bool decodes_to(const std::vector<uint8_t>& file, const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> raster;
    return kavo::bench::giflib_decode(file, &raster) && raster == picture;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
    struct Case {
        std::string name;
        std::vector<uint8_t> picture;
    };
    std::vector<Case> cases{{"photo-like", make_picture()}, {"flat", make_flat_picture()}};
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Case c{std::filesystem::path(argv[i]).filename().string(), {}};
        if (!kavo::bench::giflib_decode(file, &c.picture) || c.picture.size() != size_t{kWidth} * kHeight) {
            std::fprintf(stderr, "%s: not a %ux%u GIF\n", argv[i], kWidth, kHeight);
            return 1;
        }
        cases.push_back(std::move(c));
    }
    std::printf("GIF encoding, %ux%u, 256 colours, thread CPU time, %d interleaved runs each\n", kWidth, kHeight, runs);
    for (const auto& c : cases) {
        if (!setup_screen(c.picture)) return 1;
        for (const bool from_screen : {false, true}) {
            const std::vector<uint8_t>* rows = from_screen ? nullptr : &c.picture;
            size_t viewer_bytes = 0, giflib_bytes = 0;
            const kavo::bench::PairFigures f = kavo::bench::interleaved_cpu(
                runs, [&] { viewer_bytes = encode_with_viewer(rows); },
                [&] { giflib_bytes = encode_with_giflib(c.picture); });
            const bool checked = decodes_to(viewer_file(), c.picture) && decodes_to(g_giflib_output, c.picture);
            const std::string what =
                c.name + (from_screen ? ", rows read back from the screen" : ", rows from memory");
            std::printf("%s:\n", what.c_str());
            std::printf("  viewer LZW encoder:  %8.2f ms median %8.2f best  %8zu bytes\n", f.ours.median * 1e3,
                        f.ours.best * 1e3, viewer_bytes);
            std::printf("  giflib EGifPutLine:  %8.2f ms median %8.2f best  %8zu bytes\n", f.theirs.median * 1e3,
                        f.theirs.best * 1e3, giflib_bytes);
            std::printf("  speed viewer / giflib (> 1: kavo faster): %.2f%s\n", f.ratio(),
                        checked ? "" : "  WARNING: a file does not decode to the picture");
            kavo::bench::table_row("GIF encode " + what, "giflib EGifPutLine", f, checked);
        }
    }
    return 0;
}
