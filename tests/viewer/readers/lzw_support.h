// Test helpers for the LZW decoder: a reference encoder, code packers for
// both bit orders, a memory byte source and a row output that records rows.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"

namespace kavo::test {

struct Code {
    unsigned value;
    unsigned width;  // bits
};

// The widths a decoder reads the codes of `codes` with: width m + 1 after a
// clear; one more bit when the table reaches the limit (one entry earlier
// with `early`). This follows the format, independently of the decoder.
inline std::vector<Code> with_widths(const std::vector<unsigned>& codes, unsigned m, bool early) {
    const unsigned clear = 1u << m, end = clear + 1;
    unsigned width = m + 1, next = clear + 2, limit = 2 * clear;
    bool first = true;
    std::vector<Code> out;
    for (unsigned c : codes) {
        out.push_back({c, width});
        if (c == clear) {
            width = m + 1, next = clear + 2, limit = 2 * clear, first = true;
        } else if (c == end) {
            break;
        } else if (first) {
            first = false;
        } else if (next < 4096) {
            ++next;
            if (next + (early ? 1 : 0) >= limit && width < 12) ++width, limit *= 2;
        }
    }
    return out;
}

// Plain LZW encoder: clear first, a clear whenever the table is full, end
// code last. Returns the code values.
inline std::vector<unsigned> lzw_encode(std::span<const uint8_t> pixels, unsigned m, bool early) {
    const unsigned clear = 1u << m, end = clear + 1;
    const unsigned table_max = early ? 4094 : 4096;
    std::map<std::pair<unsigned, uint8_t>, unsigned> dict;
    unsigned next = clear + 2;
    std::vector<unsigned> out{clear};
    if (pixels.empty()) {
        out.push_back(end);
        return out;
    }
    unsigned w = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t c = pixels[i];
        if (auto it = dict.find({w, c}); it != dict.end()) {
            w = it->second;
            continue;
        }
        out.push_back(w);
        dict[{w, c}] = next++;
        if (next == table_max) {
            out.push_back(clear);
            dict.clear();
            next = clear + 2;
        }
        w = c;
    }
    out.push_back(w);
    out.push_back(end);
    return out;
}

// GIF layout: least significant bit first, in sub-blocks of at most
// `block` bytes, with the zero-length terminator.
inline std::vector<uint8_t> pack_gif(const std::vector<Code>& codes, unsigned block = 255,
                                     bool terminator = true) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    unsigned held = 0;
    for (const Code& c : codes) {
        bits |= c.value << held;
        held += c.width;
        while (held >= 8) {
            bytes.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            held -= 8;
        }
    }
    if (held > 0) bytes.push_back(static_cast<uint8_t>(bits));
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes.size(); i += block) {
        const size_t n = std::min<size_t>(block, bytes.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// TIFF layout: most significant bit first, no sub-blocks.
inline std::vector<uint8_t> pack_tiff(const std::vector<Code>& codes) {
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    unsigned held = 0;
    for (const Code& c : codes) {
        bits = (bits << c.width) | c.value;
        held += c.width;
        while (held >= 8) {
            out.push_back(static_cast<uint8_t>(bits >> (held - 8)));
            held -= 8;
        }
    }
    if (held > 0) out.push_back(static_cast<uint8_t>(bits << (8 - held)));
    return out;
}

// A file in memory behind the buffered reader.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer;
    std::optional<MemorySource> source;

    // Attaches this file to the buffered reader with a buffer of `size` bytes
    // and fills it.
    void attach(size_t size) {
        buffer.assign(size, 0);
        source.emplace(bytes);
        attach_read_buffer(buffer, source->source());
        refill_read_buffer();
    }
};

// Rows as the decoder hands them on.
struct Row {
    uint16_t x, y;
    int16_t translate;
    std::vector<uint8_t> pixels;
};

struct Capture {
    std::vector<Row> rows;
    std::vector<int16_t> keys;  // poll results, one per poll, then 0
    size_t polls = 0;
    int finishes = 0;
    std::vector<uint8_t> line;  // the row buffer given to the decoder

    static Capture*& current() {
        static Capture* c = nullptr;
        return c;
    }
    static void put(uint16_t x, uint16_t y, uint16_t count, int16_t translate) {
        Capture& c = *current();
        Row r{x, y, translate, std::vector<uint8_t>(c.line.begin(), c.line.begin() + count)};
        c.rows.push_back(std::move(r));
        // The output may change the row it is given (translate, double).
        std::memset(c.line.data(), 0xEE, count);
    }
    static int16_t poll() {
        Capture& c = *current();
        const size_t i = c.polls++;
        return i < c.keys.size() ? c.keys[i] : 0;
    }
    static void finish() { ++current()->finishes; }

    explicit Capture(size_t line_size = 4096) : line(line_size, 0) {
        current() = this;
        lzw.output = RowOutput{&Capture::put, &Capture::poll, &Capture::finish};
        lzw.row = line;
    }
    ~Capture() {
        lzw.output = RowOutput{};
        lzw.row = {};
        current() = nullptr;
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<uint16_t> row_order() const {
        std::vector<uint16_t> ys;
        for (const Row& r : rows) ys.push_back(r.y);
        return ys;
    }
};

}  // namespace kavo::test
