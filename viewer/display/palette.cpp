// Palette building, colour matching and loading the palette into the adapter.
#include "viewer/display/palette.h"

#include <algorithm>
#include <numeric>

#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"

namespace kavo {

PaletteState palette_state;
PaletteReducer palette_reducer = nullptr;

namespace {

constexpr uint32_t kTooFar = 49152;        // a candidate must be nearer than this
constexpr uint32_t kCloseEnough = 300;     // find_color: nearer counts as the same colour
constexpr uint32_t kDarkestBound = 200000; // start bound of the darkest-entry search
constexpr uint8_t kOverscan = 16;          // index of the overscan register

// Squared distance of two colours. Sums of 65536 or more do not fit the
// 16-bit arithmetic of the match and count as too far.
uint32_t distance(Rgb a, Rgb b) {
    auto sq = [](int d) { return static_cast<uint32_t>(d * d); };
    const uint32_t d = sq(a.red - b.red) + sq(a.green - b.green) + sq(a.blue - b.blue);
    return d >= 65536 ? kTooFar : d;
}

struct Match {
    uint8_t index = 0;
    uint32_t distance = kTooFar;
};

// Nearest entry: chosen only below kTooFar and below the best so far (the
// first of equals wins); an exact match ends the scan.
Match nearest(Rgb color, std::span<const Rgb> palette) {
    Match best;
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        const uint32_t d = distance(color, palette[i]);
        if (d < best.distance) {
            best = {static_cast<uint8_t>(i), d};
            if (d == 0) break;
        }
    }
    return best;
}

uint32_t brightness(Rgb c) {
    return uint32_t{c.red} * c.red + uint32_t{c.green} * c.green + uint32_t{c.blue} * c.blue;
}

uint32_t difference(Rgb a, Rgb b) {
    auto d = [](int x, int y) { return static_cast<uint32_t>(x > y ? x - y : y - x); };
    return d(a.red, b.red) + d(a.green, b.green) + d(a.blue, b.blue);
}

bool register_mode() { return screen_mode.dac_palette == 0; }

void rebuild_registers(const ColorMap& palette) {
    for (std::size_t i = 0; i < 16; ++i) palette_state.ega_registers[i] = rgb_to_ega(palette[i]);
}

void use_standard_ega(ColorMap& palette) {
    const auto standard = standard_ega_registers();
    for (std::size_t i = 0; i < standard.size(); ++i) {
        palette_state.ega_registers[i] = standard[i];
        palette[i] = ega_to_rgb(standard[i]);
    }
}

// The 6x6x6 colour cube, blue varying fastest; at most `count` entries. A
// direct-colour picture (count 0) gets the whole cube: its rows are converted
// to cube indices.
uint16_t make_cube(ColorMap& palette, uint16_t count) {
    const uint16_t n = count == 0 ? 216 : std::min<uint16_t>(count, 216);
    for (uint16_t i = 0; i < n; ++i) {
        auto level = [](int l) { return static_cast<uint8_t>(42 * l + 21); };
        palette[i] = {level(i / 36), level(i / 6 % 6), level(i % 6)};
    }
    return n;
}

// A palette of more than 16 colours for a 16-colour mode: median cut makes
// the 16 colours and maps every file colour to one of them. When it makes
// nothing (no memory), the standard EGA palette is used and each file colour
// shows as its nearest standard colour.
void reduce_to_16(const ColorMap& file_palette, uint16_t count) {
    PaletteState& ps = palette_state;
    const std::span<const Rgb> colors(file_palette.data(), count);
    const int16_t made = palette_reducer != nullptr ? palette_reducer(colors, 16) : 0;
    if (made > 0) {
        std::fill(ps.screen_palette.begin() + made, ps.screen_palette.begin() + 16, Rgb{});
        return;
    }
    use_standard_ega(ps.screen_palette);
    nearest_color_map(colors, std::span<const Rgb>(ps.screen_palette.data(), 16),
                      surface.translate_table);
}

// Text colours: the brightest and the darkest entry; the contrast colour:
// the entry most different from entry 0 (the first of equals each time).
void choose_text_colors(std::span<const Rgb> palette) {
    PaletteState& ps = palette_state;
    uint32_t brightest = 0, darkest = kDarkestBound, most_different = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb c = palette[i];
        const uint32_t b = brightness(c);
        if (i == 0 || b > brightest) {
            brightest = b;
            ps.text_fg = static_cast<uint8_t>(i);
        }
        if (b < darkest) {
            darkest = b;
            ps.text_bg = static_cast<uint8_t>(i);
        }
        const uint32_t d = difference(c, palette[0]);
        if (d > most_different) {
            most_different = d;
            ps.contrast_color = static_cast<uint16_t>(i);
        }
    }
    if (!palette.empty() && most_different == 0) ps.contrast_color = 0;
    // Messages are drawn on entry 0: when the brightest entry looks the same
    // as entry 0 (a white background, or colours of equal brightness), text
    // in it would be invisible, so the entry most different from 0 is used.
    if (!palette.empty() && distance(palette[ps.text_fg], palette[0]) < kCloseEnough) {
        ps.text_fg = static_cast<uint8_t>(ps.contrast_color);
    }
}

// The file's background colour (a GIF screen's) moves to index 0, then text and contrast colours
// are picked from the palette.
void background_and_text_colors(ColorMap& file_palette) {
    PaletteState& ps = palette_state;
    if (image_header.traits.swaps_background && !settings.no_background_swap) {
        swap_colors(file_palette, 0, ps.gif_background);
        ps.ega_registers[kOverscan] = 0;
        ps.ega_registers[0] = 0;
    }
    const uint16_t n = std::min<uint16_t>(image_header.color_count, settings.color256 ? 256 : 16);
    choose_text_colors(std::span<const Rgb>(file_palette.data(), n));
}

// Later images: every colour of the file palette is mapped into (or added
// to) the palette on the screen.
uint16_t merge_palette(const ColorMap& file_palette, uint16_t count, uint16_t limit) {
    PaletteState& ps = palette_state;
    auto& translate = surface.translate_table;
    const std::span<const Rgb> source(file_palette.data(), count);
    if (ps.colors_in_use >= limit) {
        nearest_color_map(source,
                          std::span<const Rgb>(ps.current_palette.data(),
                                               std::min<uint16_t>(ps.colors_in_use, 256)),
                          translate);
    } else {
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t r = find_color(
                file_palette[i], std::span<const Rgb>(ps.current_palette.data(), ps.colors_in_use));
            if (!(r & kNotClose)) {
                translate[i] = static_cast<uint8_t>(r);
            } else if (ps.colors_in_use < limit) {
                ps.current_palette[ps.colors_in_use] = file_palette[i];
                translate[i] = static_cast<uint8_t>(ps.colors_in_use);
                ++ps.colors_in_use;
            } else {
                translate[i] = static_cast<uint8_t>(r);
            }
        }
    }
    rebuild_registers(ps.current_palette);
    return ps.colors_in_use;
}

// DAC registers first.. through int 10h AX=1012h; one register at a time
// (AX=1010h) when no memory is free for the table.
void load_dac(std::span<const std::array<uint8_t, 3>> entries) {
    FarBlock block(entries.size() * 3);
    pc::Regs r;
    if (block.segment()) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            pc::copy_in(pc::linear(block.segment(), static_cast<uint16_t>(i * 3)), entries[i]);
        r.ax = 0x1012;
        r.bx = 0;
        r.cx = static_cast<uint16_t>(entries.size());
        r.es = block.segment();
        r.dx = 0;
        pc::int10(r);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        r = {};
        r.ax = 0x1010;
        r.bx = static_cast<uint16_t>(i);
        r.set_dh(entries[i][0]);
        r.set_ch(entries[i][1]);
        r.set_cl(entries[i][2]);
        pc::int10(r);
    }
}

// The sixteen palette registers and the overscan through AX=1002h; one at a
// time (AX=1000h, 1001h) when no memory is free for the table.
void load_registers(const std::array<uint8_t, 17>& registers) {
    FarBlock block(registers.size());
    pc::Regs r;
    if (block.segment()) {
        pc::copy_in(pc::linear(block.segment(), 0), registers);
        r.ax = 0x1002;
        r.es = block.segment();
        r.dx = 0;
        pc::int10(r);
        return;
    }
    for (uint16_t i = 0; i < 16; ++i) {
        r = {};
        r.ax = 0x1000;
        r.set_bl(static_cast<uint8_t>(i));
        r.set_bh(registers[i]);
        pc::int10(r);
    }
    r = {};
    r.ax = 0x1001;
    r.set_bh(registers[kOverscan]);
    pc::int10(r);
}

std::array<uint8_t, 3> dac_value(Rgb c) {
    return {static_cast<uint8_t>(c.red >> 2), static_cast<uint8_t>(c.green >> 2),
            static_cast<uint8_t>(c.blue >> 2)};
}

}  // namespace

std::array<uint8_t, 16> standard_ega_registers() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}

uint8_t rgb_to_ega(Rgb color) {
    auto bits = [](uint8_t c, uint8_t third, uint8_t two_thirds) {
        if (c < 64) return uint8_t{0};
        if (c < 128) return third;
        if (c < 192) return two_thirds;
        return static_cast<uint8_t>(third | two_thirds);
    };
    return static_cast<uint8_t>(bits(color.red, 0x20, 0x04) | bits(color.green, 0x10, 0x02) |
                                bits(color.blue, 0x08, 0x01));
}

Rgb ega_to_rgb(uint8_t value) {
    auto level = [value](uint8_t third, uint8_t two_thirds) {
        const int l = ((value & two_thirds) ? 2 : 0) + ((value & third) ? 1 : 0);
        return static_cast<uint8_t>(l * 85);
    };
    return {level(0x20, 0x04), level(0x10, 0x02), level(0x08, 0x01)};
}

void nearest_color_map(std::span<const Rgb> src, std::span<const Rgb> dst,
                       std::span<uint8_t> out) {
    const std::size_t n = std::min(src.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = nearest(src[i], dst).index;
}

uint16_t find_color(Rgb color, std::span<const Rgb> palette) {
    const Match m = nearest(color, palette);
    return static_cast<uint16_t>(m.index | (m.distance >= kCloseEnough ? kNotClose : 0));
}

void swap_colors(ColorMap& palette, uint8_t a, uint8_t b) {
    if (a == b) return;
    std::swap(palette[a], palette[b]);
    auto& regs = palette_state.ega_registers;
    if (register_mode() && a < 16 && b < 16) std::swap(regs[a], regs[b]);
    auto& translate = surface.translate_table;
    const auto end = translate.begin() + std::min<uint16_t>(image_header.color_count, 256);
    const auto i = std::find(translate.begin(), end, a);
    const auto j = std::find(translate.begin(), end, b);
    if (i != end && j != end) std::iter_swap(i, j);
}

uint16_t build_palette(ColorMap& file_palette, uint16_t count, int16_t source) {
    PaletteState& ps = palette_state;
    auto& translate = surface.translate_table;
    const bool first = image_header.first_image != 0;
    count = std::min<uint16_t>(count, 256);

    if (first) std::iota(translate.begin(), translate.end(), uint8_t{0});
    // On a screen kept from before (hand-off record, overlay) the colours
    // already shown stay in use: a merge adds after them, never over them.
    if (settings.screen_restored) ps.colors_in_use = std::max(ps.colors_in_use, count);
    if (count == 2 && source == kPaletteNone && first) {
        ps.screen_palette[0] = {0, 0, 0};
        ps.screen_palette[1] = {255, 255, 255};
        ps.colors_in_use = 2;
    }
    uint16_t limit = settings.color256 ? 256 : 16;
    // A later image may add colours up to what the mode holds, also where
    // the first image's palette held only the file's colours.
    if (!first) return merge_palette(file_palette, count, limit);
    if (image_header.traits.palette_limited_to_file) limit = std::min(count, limit);

    ps.colors_in_use = 0;
    ps.default_palette = 0;
    if (source == kPaletteFile && !settings.color256 && count > 16) {
        reduce_to_16(file_palette, count);
        ps.colors_in_use = limit;
    } else if (source == kPaletteFile) {
        for (uint16_t i = 0; i < limit; ++i) {
            if (!settings.color256) ps.ega_registers[i] = rgb_to_ega(file_palette[i]);
            ps.screen_palette[i] = file_palette[i];
        }
        ps.colors_in_use = limit;
    } else if (count == 2) {
        ps.screen_palette[0] = {0, 0, 0};
        ps.screen_palette[1] = {255, 255, 255};
        ps.colors_in_use = 2;
    } else {
        ps.default_palette = 1;
        if (settings.color256) {
            ps.colors_in_use = make_cube(ps.screen_palette, count);
        } else {
            use_standard_ega(ps.screen_palette);
            ps.colors_in_use = 16;
        }
    }

    // An invented palette is loaded like one read from the file: otherwise
    // the screen keeps the adapter's colours while a save writes these.
    if (source == kPaletteNone && image_header.map_count == 0) image_header.map_count = 1;

    std::copy_n(ps.screen_palette.begin(), limit, file_palette.begin());
    background_and_text_colors(file_palette);
    // The registers follow the background swap, so that they agree with the
    // translation table.
    if (register_mode()) rebuild_registers(file_palette);
    ps.saved_translate = translate;
    return ps.colors_in_use;
}

void adopt_palette(std::span<const Rgb> colors) {
    PaletteState& ps = palette_state;
    const std::size_t n = std::min(colors.size(), ps.current_palette.size());
    std::copy_n(colors.begin(), n, ps.current_palette.begin());
    choose_text_colors(colors.first(n));
    if (register_mode()) rebuild_registers(ps.current_palette);
}

void load_palette() {
    if (image_header.map_count == 0) return;
    if (surface.adapter_interface) {
        ai_load_palette(palette_state.current_palette);
        return;
    }

    PaletteState& ps = palette_state;
    ps.register_palette = 0;
    ps.ega_registers[kOverscan] = 0;
    std::array<uint8_t, 17> registers{};
    if (screen_mode.dac_palette) {
        std::array<std::array<uint8_t, 3>, 256> dac{};
        if (surface.packed16) {
            for (std::size_t i = 0; i < 16; ++i) {
                dac[i] = dac_value(ps.current_palette[i]);
                dac[16 * i] = dac[i];
            }
        } else {
            std::transform(ps.current_palette.begin(), ps.current_palette.end(), dac.begin(),
                           dac_value);
        }
        load_dac(dac);
        std::iota(registers.begin(), registers.begin() + 16, uint8_t{0});
    } else {
        std::copy_n(ps.ega_registers.begin(), 16, registers.begin());
        ps.register_palette = 1;
    }
    registers[kOverscan] = 0;
    if (!surface.packed16) load_registers(registers);
}

}  // namespace kavo
