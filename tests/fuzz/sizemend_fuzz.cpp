// sizemend's walk through a GIF file on arbitrary bytes: it must end, and
// what it calls valid begins with a GIF signature and holds the sizes read.
#include <cstdlib>
#include <cstring>
#include <span>

#include "sizemend/sizemend.h"
#include "tests/fuzz/reader_fuzz.h"

int16_t kavo_fuzz_one(const uint8_t* data, size_t size) {
    pc::dos::ByteReader in(std::span<const uint8_t>(data, size));
    const sizemend::GifSizes found = sizemend::find_first_image(in);
    if (found.valid) {
        if (size < 23 || std::memcmp(data, "GIF8", 4) != 0) std::abort();
        if (found.screen_width != (data[6] | data[7] << 8) || found.screen_height != (data[8] | data[9] << 8)) std::abort();
    }
    return found.valid ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
