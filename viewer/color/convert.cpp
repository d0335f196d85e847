// Row conversion between pixel kinds. Every pair runs through one in-place
// loop: pixels that grow are worked from the last one back, the rest from the
// first one forward, and each pixel is read whole before its result is
// written, so no second buffer is needed.
#include "viewer/color/convert.h"

#include <algorithm>
#include <utility>

#include "viewer/display/palette.h"
#include "viewer/runtime/little_endian.h"

namespace kavo {

namespace {

// c(v) of the cube index for every byte value.
constexpr std::array<uint8_t, 256> kCubeLevel = [] {
    std::array<uint8_t, 256> level{};
    for (int v = 0; v < 256; ++v) level[v] = static_cast<uint8_t>(std::min(v, 251) / 42);
    return level;
}();


void put_word(uint8_t* p, uint16_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

uint16_t pack16(Rgb c) {
    return static_cast<uint16_t>((c.red & 0xF8) << 8 | (c.green & 0xFC) << 3 | c.blue >> 3);
}

// The index of the nearest of the first 16 palette entries.
uint8_t nearest16(Rgb c) {
    const std::span<const Rgb> palette(palette_state.current_palette.data(), 16);
    return static_cast<uint8_t>(find_color(c, palette) & 0xFF);
}

// The colour of one pixel of kind From.
template <uint16_t From>
Rgb get_color(const uint8_t* p, bool rgb_order) {
    if constexpr (From == KIND_16 || From == KIND_256) {
        return palette_state.current_palette[p[0]];
    } else if constexpr (From == KIND_15BIT) {
        const unsigned w = le16(p);
        return {static_cast<uint8_t>((w >> 7) & 0xF8), static_cast<uint8_t>((w >> 2) & 0xF8),
                static_cast<uint8_t>((w << 3) & 0xF8)};
    } else if constexpr (From == KIND_16BIT) {
        const unsigned w = le16(p);
        return {static_cast<uint8_t>((w >> 8) & 0xF8), static_cast<uint8_t>((w >> 3) & 0xFC),
                static_cast<uint8_t>((w << 3) & 0xF8)};
    } else {
        return rgb_order ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]};
    }
}

// Writes one pixel of kind To.
template <uint16_t To>
void put_color(uint8_t* p, Rgb c, bool rgb_order) {
    if constexpr (To == KIND_16) {
        p[0] = nearest16(c);
    } else if constexpr (To == KIND_256) {
        p[0] = cube_index(c.red, c.green, c.blue);
    } else if constexpr (To == KIND_15BIT) {
        put_word(p, to_15bit(c));
    } else if constexpr (To == KIND_16BIT) {
        put_word(p, pack16(c));
    } else {
        p[0] = rgb_order ? c.red : c.blue;
        p[1] = c.green;
        p[2] = rgb_order ? c.blue : c.red;
        if constexpr (To == KIND_32BIT) p[3] = 0;
    }
}

template <uint16_t From, uint16_t To, class Step>
void each_pixel(uint8_t* row, std::size_t n, Step step) {
    constexpr std::size_t in = kind_bytes(From), out = kind_bytes(To);
    if constexpr (out > in) {
        for (std::size_t i = n; i-- > 0;) step(row + i * in, row + i * out);
    } else {
        for (std::size_t i = 0; i < n; ++i) step(row + i * in, row + i * out);
    }
}

constexpr bool is_index(uint16_t kind) { return kind <= KIND_256; }
constexpr bool is_bytes(uint16_t kind) { return kind >= KIND_24BIT; }

template <uint16_t From, uint16_t To>
void convert_pixels(uint8_t* row, std::size_t n, bool in_rgb, bool out_rgb) {
    if constexpr (is_index(From) && is_index(To)) {
        // Indices stay as they are.
    } else if constexpr (From == KIND_15BIT && To == KIND_16BIT) {
        // Green moves up one bit and gets a zero low bit.
        each_pixel<From, To>(row, n, [](const uint8_t* s, uint8_t* d) {
            const unsigned w = le16(s);
            put_word(d, static_cast<uint16_t>(((w << 1) & 0xFFC0) | (w & 0x1F)));
        });
    } else if constexpr (From == KIND_16BIT && To == KIND_15BIT) {
        // The 15-bit green takes the top four bits of the 6-bit green.
        each_pixel<From, To>(row, n, [](const uint8_t* s, uint8_t* d) {
            const unsigned w = le16(s);
            put_word(d, static_cast<uint16_t>(((w >> 1) & 0x7FC0) | (w & 0x1F)));
        });
    } else if constexpr (From == To && !is_bytes(From)) {
        // Same word kind: nothing to do.
    } else if constexpr (From == KIND_32BIT && To == KIND_32BIT) {
        // The fourth byte is kept as it is.
        if (in_rgb != out_rgb) swap_red_blue(std::span<uint8_t>(row, n * 4), 4, static_cast<uint16_t>(n));
    } else {
        each_pixel<From, To>(row, n, [in_rgb, out_rgb](const uint8_t* s, uint8_t* d) {
            put_color<To>(d, get_color<From>(s, in_rgb), out_rgb);
        });
    }
}

using Converter = void (*)(uint8_t*, std::size_t, bool, bool);

template <uint16_t From, std::size_t... To>
constexpr std::array<Converter, KIND_COUNT> converters_from(std::index_sequence<To...>) {
    return {&convert_pixels<From, static_cast<uint16_t>(To)>...};
}

template <std::size_t... From>
constexpr std::array<std::array<Converter, KIND_COUNT>, KIND_COUNT> converter_table(
    std::index_sequence<From...>) {
    return {converters_from<static_cast<uint16_t>(From)>(std::make_index_sequence<KIND_COUNT>{})...};
}

// [from][to]
constexpr auto kConverters = converter_table(std::make_index_sequence<KIND_COUNT>{});

}  // namespace

uint8_t cube_index(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>(kCubeLevel[red] * 36 + kCubeLevel[green] * 6 + kCubeLevel[blue]);
}

uint16_t convert_row(std::span<uint8_t> row, uint16_t to, uint16_t from, uint16_t n,
                     uint16_t in_order, uint16_t out_order) {
    to &= 0xFF;
    from &= 0xFF;
    if (to >= KIND_COUNT || from >= KIND_COUNT) return 1;
    const std::size_t widest = std::max(kind_bytes(to), kind_bytes(from));
    const std::size_t count = std::min<std::size_t>(n, row.size() / widest);
    kConverters[from][to](row.data(), count, in_order != ORDER_BGR, out_order != ORDER_BGR);
    return static_cast<uint16_t>(count * kind_bytes(to));
}

void swap_red_blue(std::span<uint8_t> row, uint16_t stride, uint16_t n) {
    if (stride == 0) return;
    for (std::size_t i = 0, at = 0; i < n && at + 2 < row.size(); ++i, at += stride)
        std::swap(row[at], row[at + 2]);
}

}  // namespace kavo
