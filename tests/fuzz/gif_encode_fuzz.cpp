// The GIF writer's LZW encoder on arbitrary pixels: its code stream must be
// the reference encoder's, whatever the code size, the row lengths the
// pixels arrive in and the output buffer's size.
//
// Input: code size byte (2..8), row length byte, repeat byte, then pixels,
// repeated so that long strings and full tables are reached.
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/fuzz/reader_fuzz.h"
#include "tests/viewer/writers/gif_stream_check.h"
#include "viewer/writers/gif_writer.h"

namespace {

std::vector<uint8_t> g_stream;

int16_t collect(std::span<const uint8_t> bytes) {
    g_stream.insert(g_stream.end(), bytes.begin(), bytes.end());
    return 0;
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, size_t size) {
    using namespace kavo;
    if (size < 3) return 0;
    const auto code_size = static_cast<uint16_t>(2 + data[0] % 7);
    const size_t row = 1 + data[1] * 8u;
    const size_t repeats = 1 + data[2] % 16;
    const auto mask = static_cast<uint8_t>((1u << code_size) - 1);
    std::vector<uint8_t> pixels;
    for (size_t r = 0; r < repeats; ++r) pixels.insert(pixels.end(), data + 3, data + size);
    for (auto& p : pixels) p &= mask;

    g_stream.clear();
    auto dictionary = std::make_unique<GifDictionary>();
    std::vector<uint8_t> buffer(data[1] % 2 ? 600 : kGifBufferRequest);
    gif_encode_begin(*dictionary, code_size, buffer, collect);
    for (size_t at = 0; at < pixels.size(); at += row) {
        gif_encode_pixels(std::span<const uint8_t>(pixels).subspan(at, std::min(row, pixels.size() - at)), mask);
    }
    if (gif_encode_end() != 0) std::abort();
    if (!test::gif_stream_fault(g_stream, pixels, code_size).empty()) std::abort();
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
