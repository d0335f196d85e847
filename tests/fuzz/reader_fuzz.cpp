// The fuzz entry point of one reader (KAVO_FUZZ_EXTENSION names it): the
// bytes go through the reader kit as a picture file of that type. The corpus
// replay calls the same entry for every file of the reader's corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/fuzz/reader_fuzz.h"
#include "tests/kit/reader_kit.h"

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    const int16_t status = kavo::kit::run(KAVO_FUZZ_EXTENSION, std::span<const uint8_t>(data, size));
    if (status == kavo::kit::KIT_STALLED) {
        std::fputs("the reader kept waiting for keys\n", stderr);
        std::abort();
    }
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
