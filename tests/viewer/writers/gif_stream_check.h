// Checks a GIF writer's code stream (sub-blocks, terminator and trailer)
// against the reference encoder: the same codes in the widths a decoder
// reads them in, 254-byte sub-blocks, and at most two zero bytes of padding
// after the end code.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/viewer/readers/lzw_support.h"

namespace kavo::test {

struct GifBlocks {
    std::vector<uint8_t> data;     // the sub-blocks' bytes, joined
    std::vector<uint8_t> lengths;  // length bytes in order, without the terminator
    bool well_formed = false;      // terminator then ';' end the stream exactly
};

inline GifBlocks split_sub_blocks(const std::vector<uint8_t>& stream) {
    GifBlocks b;
    size_t i = 0;
    while (i < stream.size() && stream[i] != 0) {
        const uint8_t n = stream[i++];
        b.lengths.push_back(n);
        if (i + n > stream.size()) return b;
        b.data.insert(b.data.end(), stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + n));
        i += n;
    }
    b.well_formed = i + 2 == stream.size() && stream[i] == 0 && stream[i + 1] == ';';
    return b;
}

// Empty when `stream` is what the reference makes of `pixels` (already
// masked to the code size), else what differs.
inline std::string gif_stream_fault(const std::vector<uint8_t>& stream, std::span<const uint8_t> pixels,
                                    unsigned code_size) {
    const GifBlocks blocks = split_sub_blocks(stream);
    if (!blocks.well_formed) return "sub-blocks, terminator or trailer malformed";
    const auto reference = pack_gif(with_widths(lzw_encode(pixels, code_size, false), code_size, false), 1u << 30, false);
    if (reference.empty()) return "reference encoder gave nothing";
    const std::vector<uint8_t> expected(reference.begin() + 1, reference.end());  // drop the length byte
    if (blocks.data.size() < expected.size() || blocks.data.size() > expected.size() + 2) {
        return "data of " + std::to_string(blocks.data.size()) + " bytes, reference " + std::to_string(expected.size());
    }
    const auto differs = std::mismatch(expected.begin(), expected.end(), blocks.data.begin());
    if (differs.first != expected.end()) {
        return "data differs at byte " + std::to_string(differs.first - expected.begin());
    }
    if (!std::all_of(differs.second, blocks.data.end(), [](uint8_t b) { return b == 0; })) return "padding not zero";
    for (size_t i = 0; i + 1 < blocks.lengths.size(); ++i) {
        if (blocks.lengths[i] != 254) return "sub-block " + std::to_string(i) + " is not full";
    }
    if (blocks.lengths.empty() || blocks.lengths.back() == 0) return "no data sub-block";
    return {};
}

}  // namespace kavo::test
