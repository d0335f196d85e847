// The built-in 8x16 font and the current font of graphics text.
#include "viewer/display/font.h"

#include <algorithm>

#include "pc/core/address_space.h"
#include "pc/video/rom_font.h"

namespace kavo {

namespace {

constexpr uint8_t kPointerGlyph = 255;
// The arrow of the graphics mouse pointer, top row first.
constexpr std::array<uint8_t, kBuiltinFontHeight> kPointerArrow = {
    0x80, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x8F,
    0xA8, 0xD4, 0xD4, 0x0A, 0x0A, 0x05, 0x06, 0x00};

constexpr uint32_t kBiosCharHeight = pc::linear(0x0040, 0x0085);
constexpr uint8_t kGraphicsFontVector = 0x43;

std::array<uint8_t, 256 * kBuiltinFontHeight> make_builtin_font() {
    // Code page 437 glyphs of the same font the video ROM carries.
    std::array<uint8_t, 256 * kBuiltinFontHeight> font = pc::rom_font_8x16;
    std::copy(kPointerArrow.begin(), kPointerArrow.end(),
              font.begin() + kPointerGlyph * kBuiltinFontHeight);
    return font;
}

TextFont builtin_text_font() {
    TextFont font;
    const auto glyphs = make_builtin_font();
    std::copy(glyphs.begin(), glyphs.end(), font.glyphs.begin());
    font.char_height = kBuiltinFontHeight;
    return font;
}

}  // namespace

// Until a mode is set, text is drawn in the built-in font (a continued
// picture keeps the screen without a mode set). The ROM font it copies is
// constant data, initialised before this.
TextFont current_font = builtin_text_font();

const std::array<uint8_t, 256 * kBuiltinFontHeight>& builtin_font() {
    static const std::array<uint8_t, 256 * kBuiltinFontHeight> font = make_builtin_font();
    return font;
}

uint8_t font_row(uint8_t c, uint16_t r) {
    if (r >= current_font.char_height) return 0;
    return current_font.glyphs[std::size_t{c} * current_font.char_height + r];
}

void use_builtin_font() {
    const auto& font = builtin_font();
    std::copy(font.begin(), font.end(), current_font.glyphs.begin());
    current_font.char_height = kBuiltinFontHeight;
    current_font.from_bios = 0;
}

void use_bios_font() {
    const uint8_t height = pc::read8(kBiosCharHeight);
    const pc::FarPtr glyphs = pc::vector(kGraphicsFontVector);
    // No usable BIOS font (no height, an impossible height, or no pointer):
    // the built-in font stands in.
    if (height == 0 || height > kMaxFontHeight || glyphs.null()) {
        use_builtin_font();
        return;
    }
    pc::copy_out(glyphs.addr(), std::span<uint8_t>(current_font.glyphs.data(), 256u * height));
    current_font.char_height = height;
    current_font.from_bios = 1;
}

}  // namespace kavo
