// The GIF decoder against a straightforward reference written from the
// format (codes read a byte at a time from the sub-blocks, strings kept
// whole): the rows, the result and where the reader stands afterwards must
// agree on valid streams, on damaged ones and on random bytes, with read
// buffers small enough that refills fall inside codes and sub-blocks.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "tests/viewer/readers/lzw_support.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"

namespace kavo {
namespace {

struct Outcome {
    std::vector<uint8_t> pixels;  // the bytes of the rows handed on
    int16_t result = 0;
    std::vector<uint8_t> after;   // up to 4 bytes read after the image data
    bool operator==(const Outcome&) const = default;
};

// Rows a decoder fills before it stops: data beyond the last row of a
// plain image goes on with the rows of the interlace passes 2 to 4.
size_t rows_taken(size_t rows) {
    size_t n = rows;
    for (const auto& [start, step] : {std::pair<size_t, size_t>{4, 8}, {2, 4}, {1, 2}}) {
        if (rows > start) n += (rows - start + step - 1) / step;
    }
    return n;
}

// The reference: what a decoder of `rows` rows of `width` pixels delivers
// from sub-blocks starting at bytes[0].
Outcome reference(const std::vector<uint8_t>& bytes, unsigned m, size_t width, size_t rows) {
    Outcome o;
    size_t at = 0, block_left = 0;
    bool ended = false;  // a zero length byte or the end of the file
    uint32_t bits = 0;
    unsigned held = 0;
    const auto read_code = [&](unsigned w) -> int {
        while (held < w) {
            if (block_left == 0) {
                if (at >= bytes.size() || bytes[at] == 0) {
                    if (at < bytes.size()) ++at;
                    ended = true;
                    return -1;
                }
                block_left = bytes[at++];
            }
            if (at >= bytes.size()) {
                ended = true;
                return -1;
            }
            bits |= uint32_t{bytes[at++]} << held;
            held += 8;
            --block_left;
        }
        const int code = static_cast<int>(bits & ((1u << w) - 1));
        bits >>= w;
        held -= w;
        return code;
    };
    const unsigned clear = 1u << m, end = clear + 1;
    std::vector<std::vector<uint8_t>> table;
    unsigned w = m + 1;
    const auto reset = [&] {
        table.assign(clear + 2, {});
        for (unsigned i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
        w = m + 1;
    };
    reset();
    const size_t wanted = width * rows_taken(rows);
    int previous = -1;
    for (;;) {
        const int code = read_code(w);
        if (code < 0) break;
        if (static_cast<unsigned>(code) == clear) {
            reset();
            previous = -1;
            continue;
        }
        if (static_cast<unsigned>(code) == end) break;
        std::vector<uint8_t> s;
        if (previous < 0) {
            if (static_cast<unsigned>(code) > end) {
                o.result = static_cast<int16_t>(kLzwBadCode + code);
                break;
            }
            s = table[static_cast<size_t>(code)];
        } else {
            if (static_cast<size_t>(code) > table.size()) {
                o.result = static_cast<int16_t>(kLzwBadCode + code);
                break;
            }
            const std::vector<uint8_t>& p = table[static_cast<size_t>(previous)];
            s = static_cast<size_t>(code) < table.size() ? table[static_cast<size_t>(code)] : p;
            if (static_cast<size_t>(code) == table.size()) s.push_back(p[0]);
            if (table.size() < 4096) {
                std::vector<uint8_t> entry = p;
                entry.push_back(s[0]);
                table.push_back(std::move(entry));
                if (table.size() >= (1u << w) && w < 12) ++w;
            }
        }
        previous = code;
        o.pixels.insert(o.pixels.end(), s.begin(), s.end());
        if (o.pixels.size() >= wanted) break;
    }
    o.pixels.resize(std::min(o.pixels.size(), wanted) / width * width);
    // The caller skips the rest of the data sub-blocks.
    if (!ended) {
        at = std::min(bytes.size(), at + block_left);
        while (at < bytes.size() && bytes[at] != 0) at += bytes[at] + 1u;
        at = std::min(bytes.size(), at + 1);
    }
    for (; at < bytes.size() && o.after.size() < 4; ++at) o.after.push_back(bytes[at]);
    return o;
}

Outcome decoded(const std::vector<uint8_t>& bytes, unsigned m, uint16_t width, uint16_t rows, size_t buffer) {
    test::MemoryFile file;
    file.bytes = bytes;
    file.attach(buffer);
    test::Capture capture;
    lzw.code_size = static_cast<uint16_t>(m);
    lzw.row_count = rows;
    lzw.interlaced = 0;
    lzw.bytes_per_pixel = 1;
    lzw.last_row_length = width;  // no extra showing of a part row at the end code
    Outcome o;
    o.result = lzw_decode(width, 0, 0, kLzwGif);
    for (const test::Row& r : capture.rows) o.pixels.insert(o.pixels.end(), r.pixels.begin(), r.pixels.end());
    skip_gif_data();
    for (int i = 0; i < 4; ++i) {
        const int b = next_byte();
        if (b < 0) break;
        o.after.push_back(static_cast<uint8_t>(b));
    }
    return o;
}

// A valid stream of random pixels in sub-blocks of `block` bytes, then
// the trailer and a few bytes the caller reads next.
std::vector<uint8_t> valid_stream(std::mt19937& rng, unsigned m, size_t pixels, unsigned block) {
    std::vector<uint8_t> p(pixels);
    const unsigned colors = 1u << m;
    for (size_t i = 0; i < p.size();) {
        const auto v = static_cast<uint8_t>(rng() % colors);
        for (size_t run = 1 + rng() % 8; run > 0 && i < p.size(); --run) p[i++] = v;
    }
    auto bytes = test::pack_gif(test::with_widths(test::lzw_encode(p, m, false), m, false), block);
    bytes.insert(bytes.end(), {0x3B, 0x21, 0xF9, 0x04});
    return bytes;
}

TEST(LzwDifferential, AgreesWithTheReferenceOnValidDamagedAndRandomStreams) {
    std::mt19937 rng(2026);
    for (int i = 0; i < 400; ++i) {
        const auto m = static_cast<unsigned>(2 + rng() % 7);
        const auto width = static_cast<uint16_t>(1 + rng() % 300);
        const auto rows = static_cast<uint16_t>(1 + rng() % 60);
        std::vector<uint8_t> bytes;
        const int kind = i % 4;
        if (kind == 3) {
            // Random bytes.
            bytes.resize(rng() % 3000);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        } else {
            bytes = valid_stream(rng, m, size_t{width} * rows + rng() % 50, static_cast<unsigned>(1 + rng() % 255));
            if (kind == 1) {
                // Flipped bits (length bytes included).
                for (int f = 0; f < 3; ++f) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            } else if (kind == 2) {
                bytes.resize(rng() % bytes.size());
            }
        }
        const size_t buffer = 1 + rng() % 40;
        SCOPED_TRACE(testing::Message() << "case " << i << " m " << m << " " << width << " x " << rows << " buffer "
                                        << buffer << " kind " << kind);
        const Outcome want = reference(bytes, m, width, rows);
        const Outcome got = decoded(bytes, m, width, rows, buffer);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.pixels.size(), want.pixels.size());
        EXPECT_TRUE(got.pixels == want.pixels);
        EXPECT_EQ(got.after, want.after);
    }
}

}  // namespace
}  // namespace kavo
