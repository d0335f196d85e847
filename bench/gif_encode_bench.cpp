// Encodes a 1024 x 768 screen of 256 colours as GIF with the viewer's
// writer path (rows read back from banked display memory, LZW encoder, 254-byte
// sub-blocks into the output buffer) and with giflib (EGifPutLine into
// memory) on the same pixels, and prints both throughputs and their ratio.
//
//   gif_encode_bench [repeats]
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/screen_setup.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/screen_read.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavo::bench::kHeight;
using kavo::bench::kWidth;
using kavo::bench::make_picture;
using kavo::bench::setup_screen;

std::vector<uint8_t> g_output;

int16_t to_memory(std::span<const uint8_t> bytes) {
    g_output.insert(g_output.end(), bytes.begin(), bytes.end());
    return 0;
}

// The viewer's path: every row read back from display memory and encoded.
size_t encode_with_viewer() {
    using namespace kavo;
    g_output.clear();
    auto dictionary = std::make_unique<GifDictionary>();
    std::vector<uint8_t> buffer(kGifBufferRequest);
    gif_encode_begin(*dictionary, 8, buffer, to_memory);
    std::array<uint8_t, kWidth> row{};
    for (uint16_t y = 0; y < kHeight; ++y) {
        read_screen_pixels(y, 0, ALONG_ROW, kWidth, row);
        gif_encode_pixels(row, 0xFF);
    }
    gif_encode_end();
    return g_output.size();
}

int write_memory(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

size_t encode_with_giflib(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_memory, &error);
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

template <typename F>
double best_seconds(int repeats, F&& f, size_t& bytes) {
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        bytes = f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto picture = make_picture();
    if (!setup_screen(picture)) return 1;
    const double megapixels = double{kWidth} * kHeight / 1e6;

    size_t viewer_bytes = 0, giflib_bytes = 0;
    const double viewer = best_seconds(repeats, encode_with_viewer, viewer_bytes);
    const double giflib = best_seconds(repeats, [&] { return encode_with_giflib(picture); }, giflib_bytes);

    std::printf("GIF encoding, %ux%u, 256 colours, best of %d\n", kWidth, kHeight, repeats);
    std::printf("  viewer (screen read-back + LZW): %8.2f ms  %7.1f Mpixel/s  %8zu bytes\n", viewer * 1e3,
                megapixels / viewer, viewer_bytes);
    std::printf("  giflib EGifPutLine:              %8.2f ms  %7.1f Mpixel/s  %8zu bytes\n", giflib * 1e3,
                megapixels / giflib, giflib_bytes);
    std::printf("  ratio viewer / giflib time: %.2f\n", viewer / giflib);
    return 0;
}
