// ckavo's configuration file reader on arbitrary bytes: it must end with its
// status, and the names it stores always end inside their fields.
#include <cstdlib>
#include <span>

#include "config/config_file.h"
#include "tests/fuzz/reader_fuzz.h"

int16_t kavo_fuzz_one(const uint8_t* data, size_t size) {
    pc::dos::ByteReader in(std::span<const uint8_t>(data, size));
    kavo::ModeStructures block{};
    const int16_t status = ckavo::read_config(in, block);
    if (block.board_name.back() != 0 || block.chipset_name.back() != 0) std::abort();
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
