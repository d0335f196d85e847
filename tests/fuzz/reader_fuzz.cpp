// The fuzz entry point of one reader (KAVO_FUZZ_EXTENSION names it): the
// bytes go through the reader kit as a picture file of that type. The corpus
// replay calls the same entry for every file of the reader's corpus.
//
// With KAVO_FUZZ_BESIDE (an extension, e.g. PAL) the input holds two files:
// a 16-bit little-endian length, the picture of that length, and the file of
// that extension the reader finds beside the picture.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/reader_fuzz.h"
#include "tests/kit/reader_kit.h"

#ifndef KAVO_FUZZ_BESIDE
#define KAVO_FUZZ_BESIDE ""
#endif

namespace {

constexpr std::string_view kBeside = KAVO_FUZZ_BESIDE;

int16_t run_input(std::span<const uint8_t> input) {
    if (kBeside.empty()) return kavo::kit::run(KAVO_FUZZ_EXTENSION, input);
    if (input.size() < 2) return 0;
    const std::size_t length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    const auto picture = input.subspan(2, length);
    const auto beside = input.subspan(2 + length);
    return kavo::kit::run(KAVO_FUZZ_EXTENSION, picture,
                          {{"PICTURE." + std::string(kBeside), std::vector<uint8_t>(beside.begin(), beside.end())}});
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    return kavo::kit::abort_if_stalled(run_input(std::span<const uint8_t>(data, size)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
