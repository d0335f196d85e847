// Builds GIF files byte by byte for the reader tests, with the test encoder
// of lzw_support.h for the image data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/viewer/readers/lzw_support.h"
#include "viewer/display/color_map.h"

namespace kavo::test {

// Every method appends to `bytes` and returns the builder, so the order of the chained calls is
// the order of the blocks in the file. No method checks its values or what came before, which lets
// a test write a wrong size byte or stop in mid-file by taking `bytes` early.
struct GifBuilder {
    std::vector<uint8_t> bytes;

    GifBuilder& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    // Low byte first, as GIF stores its words: 0x1234 becomes 34 12.
    GifBuilder& word(uint16_t v) { return raw({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    GifBuilder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    GifBuilder& map(const std::vector<Rgb>& colors) {
        for (const Rgb& c : colors) raw({c.red, c.green, c.blue});
        return *this;
    }
    // Data sub-blocks of at most 255 bytes and the terminator.
    GifBuilder& sub_blocks(const std::vector<uint8_t>& data, size_t block = 255) {
        // `block` has to lie in 1 to 255: 0 would never advance `i`, and a larger value would not
        // fit the length byte. 600 bytes give blocks of 255, 255 and 90; empty data gives the
        // terminator alone.
        for (size_t i = 0; i < data.size(); i += block) {
            const size_t n = std::min(block, data.size() - i);
            bytes.push_back(static_cast<uint8_t>(n));
            bytes.insert(bytes.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
        }
        bytes.push_back(0);
        return *this;
    }

    // Header and global map; `size_bits` n gives 2^(n+1) entries.
    GifBuilder& header(const char* version, uint16_t width, uint16_t height, const std::vector<Rgb>& global,
                       uint8_t background = 0) {
        text("GIF").text(version).word(width).word(height);
        uint8_t flags = 0;
        if (!global.empty()) {
            // The smallest n with 2^(n+1) >= size: 5 colours give n = 2 and so 8 entries. Only
            // three bits hold n, so a map has at most 256 colours.
            unsigned n = 0;
            while ((2u << n) < global.size()) ++n;
            flags = static_cast<uint8_t>(0x80 | n);
        }
        raw({flags, background, 0});
        std::vector<Rgb> padded = global;
        // The map must have as many entries as the flags announce, or a reader would take the next
        // block's bytes for colours.
        if (!global.empty()) padded.resize(2u << (flags & 7));
        return map(padded);
    }

    // `size` and `terminator` are written as given while the data stays four bytes long, so size 5
    // makes a block with a wrong length byte.
    GifBuilder& graphic_control(uint8_t flags, uint16_t delay, uint8_t transparent, uint8_t size = 4,
                                uint8_t terminator = 0) {
        raw({0x21, 0xF9, size, flags}).word(delay).raw({transparent, terminator});
        return *this;
    }

    GifBuilder& comment(const std::vector<uint8_t>& data) {
        raw({0x21, 0xFE});
        return sub_blocks(data);
    }

    GifBuilder& plain_text(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t cell_w,
                           uint8_t cell_h, uint8_t fg, uint8_t bg, const std::string& s) {
        raw({0x21, 0x01, 12}).word(left).word(top).word(width).word(height).raw({cell_w, cell_h, fg, bg});
        return sub_blocks(std::vector<uint8_t>(s.begin(), s.end()));
    }

    // An image; `pixels` in stored row order (interlaced images: pass order).
    GifBuilder& image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                      const std::vector<uint8_t>& pixels, unsigned code_size, const std::vector<Rgb>& local = {},
                      bool interlaced = false, std::vector<uint8_t> after_end_code = {}) {
        raw({0x2C}).word(left).word(top).word(width).word(height);
        uint8_t flags = interlaced ? 0x40 : 0;
        std::vector<Rgb> padded = local;
        if (!local.empty()) {
            unsigned n = 0;
            while ((2u << n) < local.size()) ++n;
            flags = static_cast<uint8_t>(flags | 0x80 | n);
            padded.resize(2u << n);
        }
        raw({flags});
        map(padded);
        raw({static_cast<uint8_t>(code_size)});
        auto codes = with_widths(lzw_encode(pixels, code_size, false), code_size, false);
        auto packed = pack_gif(codes, 1u << 30, false);  // one run of bytes
        packed.erase(packed.begin());                     // without its length byte
        // Joined to the code stream before it is split, so that the extra bytes count in the
        // sub-block lengths like image data.
        packed.insert(packed.end(), after_end_code.begin(), after_end_code.end());
        return sub_blocks(packed);
    }

    GifBuilder& trailer() { return raw({0x3B}); }
};

// Colours that survive the 6-bit DAC unchanged as distinct values.
inline std::vector<Rgb> distinct_palette(size_t n, uint8_t salt = 0) {
    std::vector<Rgb> p;
    for (size_t i = 0; i < n; ++i) {
        // The mask clears the two bits that the DAC drops. Entry 1 with salt 0 is (4, 60, 248);
        // red steps by 4, so the first 64 entries all differ.
        p.push_back(Rgb{static_cast<uint8_t>((i * 4 + salt) & 0xFC), static_cast<uint8_t>((i * 52 + 8) & 0xFC),
                        static_cast<uint8_t>((255 - i * 4 - salt) & 0xFC)});
    }
    return p;
}

}  // namespace kavo::test
