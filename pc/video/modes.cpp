// Standard BIOS modes and the register programming of a mode set.
#include "pc/video/modes.h"

#include <algorithm>
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chipset.h"
#include "pc/video/rom.h"

namespace pc {
namespace {

using L = Layout;

// The last number is the pitch in bytes: 80 cells of 2 bytes in text, 640 / 8 = 80 per plane in
// planar modes, and one byte per pixel in mode 13h.
constexpr std::array kStandardModes{
    ModeSpec{0x03, 0, 640, 400, L::Text, 160},
    ModeSpec{0x10, 0, 640, 350, L::Planar4, 80},
    ModeSpec{0x12, 0, 640, 480, L::Planar4, 80},
    ModeSpec{0x13, 0, 320, 200, L::Bits8, 320},
};

// EGA default palette registers: the 16 CGA colours in rgbRGB form.
constexpr std::array<uint8_t, 16> kDefaultPalette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

bool is_text(const ModeSpec& m) { return m.layout == L::Text; }
bool is_planar(const ModeSpec& m) { return m.layout == L::Planar4; }

// Writes straight into the values, past masks, locks and hooks, so no bank decode runs while a
// mode is half programmed.
void set_regs(RegisterGroup& g, std::initializer_list<std::pair<uint8_t, uint8_t>> values) {
    for (auto [i, v] : values) g.value[i] = v;
}

// Generic VGA registers first, then the chip's. adapter.mode still describes the previous mode
// throughout, so a mode_set hook has to go by its argument m.
void program_registers(const ModeSpec& m) {
    const bool text = is_text(m), planar = is_planar(m), linear = !text && !planar;
    // 0x0E is the planar value plus bit 3, chain 4, which is what makes memory_linear true in the
    // byte-per-pixel modes.
    uint8_t memory_mode = text ? 0x02 : planar ? 0x06 : 0x0E;
    set_regs(adapter.seq, {{seq::kReset, 0x03},
                           {seq::kClocking, static_cast<uint8_t>(text ? 0x00 : 0x01)},
                           {seq::kMapMask, static_cast<uint8_t>(text ? 0x03 : 0x0F)},
                           {seq::kCharMap, 0x00},
                           {seq::kMemoryMode, memory_mode}});
    // Text modes get the odd/even bit here, and through it memory_linear treats them as linear
    // although chain 4 is off.
    set_regs(adapter.gc, {{gc::kSetReset, 0},
                          {gc::kEnableSetReset, 0},
                          {gc::kColorCompare, 0},
                          {gc::kDataRotate, 0},
                          {gc::kReadMap, 0},
                          {gc::kMode, static_cast<uint8_t>(text ? gc::kOddEven : linear ? gc::kShift256 : 0)},
                          {gc::kMisc, static_cast<uint8_t>(text ? 0x0E : 0x05)},
                          {gc::kColorDontCare, static_cast<uint8_t>(text ? 0x00 : 0x0F)},
                          {gc::kBitMask, 0xFF}});
    // The three units agree for the standard modes: 40 in text, 80 / 2 = 40 in mode 12h, 320 / 8 =
    // 40 in mode 13h.
    uint8_t offset = static_cast<uint8_t>(text ? 40 : planar ? m.pitch / 2 : m.pitch / 8);
    set_regs(adapter.crtc, {{crtc::kStartHigh, 0},
                            {crtc::kStartLow, 0},
                            {crtc::kOffset, offset},
                            {crtc::kUnderline, static_cast<uint8_t>(text ? 0x1F : linear ? 0x40 : 0x00)},
                            {crtc::kModeControl, static_cast<uint8_t>(linear ? 0xA3 : 0xE3)},
                            {crtc::kCursorStart, static_cast<uint8_t>(text ? 0x0D : 0x20)},
                            {crtc::kCursorEnd, 0x0E},
                            {crtc::kCursorHigh, 0},
                            {crtc::kCursorLow, 0}});
    // Colour 6 maps to 0x14, which is DAC entry 20, so the 16-colour modes depend on
    // load_default_dac filling all 64 EGA colours.
    std::copy(kDefaultPalette.begin(), kDefaultPalette.end(), adapter.attr.value.begin());
    set_regs(adapter.attr, {{attr::kModeControl, static_cast<uint8_t>(text ? 0x0C : linear ? 0x41 : 0x01)},
                            {attr::kOverscan, 0},
                            {attr::kPlaneEnable, 0x0F},
                            {attr::kPanning, static_cast<uint8_t>(text ? 0x08 : 0x00)},
                            {attr::kColorSelect, 0}});
    adapter.attr_index = attr::kPaletteSource;
    // The next attribute port write is taken as an index again, whatever a program left half done.
    adapter.attr_data_next = false;
    // Both values have bit 5 set, which Video 7 reads as bank bit 1. Its bank still comes out as
    // 0, because the reset below turns extended paging off.
    adapter.misc_output = text ? 0x67 : 0xE3;
    // Needed for chips without a decode function, where nothing else would bring the windows back
    // to 0.
    adapter.read_base = adapter.write_base = 0;
    // The chip's registers go back to their mode-set values (bank 0,
    // extensions locked) before the chip adds what this mode needs.
    reset_chip_registers();
    // Has to follow the reset, which would otherwise overwrite what the hook programs.
    if (chipset().mode_set) chipset().mode_set(m);
    // Runs again because the hook may have changed bank registers directly.
    decode_banks();
}

// DAC after a mode set: the 64 EGA colours for text and 16-colour modes;
// for the others the 16 CGA colours, a grey ramp, a 6x6x6 colour cube.
void load_default_dac(const ModeSpec& m) {
    Dac& d = adapter.dac;
    // Also puts the pel mask, the indexes and the component counter back to their defaults.
    d = Dac{};
    const bool sixteen = is_text(m) || is_planar(m) || m.layout == L::Packed4;
    if (sixteen) {
        // Palette registers hold 6-bit values, so entries 0 to 63 are all they can reach on their
        // own.
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c) d.rgb[i][c] = ega_component(static_cast<uint8_t>(i), c);
        return;
    }
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) d.rgb[i][c] = ega_component(kDefaultPalette[i], c);
    // The ramp runs from 0 to the 6-bit maximum: i = 8 gives 504 / 15 = 33, and i = 15 gives 63.
    for (int i = 0; i < 16; ++i) d.rgb[16 + i].fill(static_cast<uint8_t>(i * 63 / 15));
    for (int i = 0; i < 216; ++i) {
        // The six steps come out as 0, 12, 25, 37, 50 and 63.
        auto level = [](int v) { return static_cast<uint8_t>(v * 63 / 5); };
        // Red changes slowest: i = 100 splits into 2, 4, 4 and puts 25, 50, 50 into entry 132. The
        // cube ends at entry 247, and the last eight keep their defaults.
        d.rgb[32 + i] = {level(i / 36), level(i / 6 % 6), level(i % 6)};
    }
}

void clear_memory(const ModeSpec& m) {
    if (is_text(m)) {
        // 0x8000 bytes cover eight pages of 4096 bytes, each cell a space with attribute 7.
        for (size_t i = 0; i + 1 < adapter.vram.size() && i < 0x8000; i += 2) {
            adapter.vram[i] = 0x20;
            adapter.vram[i + 1] = 0x07;
        }
    } else {
        // Clears the whole memory rather than just the visible part, and does so directly, so the
        // bank setting plays no part.
        std::fill(adapter.vram.begin(), adapter.vram.end(), uint8_t{0});
    }
}

void update_bios_data(const ModeSpec& m, uint16_t number) {
    const bool text = is_text(m);
    uint8_t height = mode_char_height(m);
    bda::put8(bda::kMode, (number & kVesaFlag) ? 0x7F : static_cast<uint8_t>(number));  // chip modes: their number
    bda::put16(bda::kColumns, static_cast<uint16_t>(text ? 80 : m.width / 8));
    // The field has 16 bits. Mode 13h fits with 64000 bytes, while mode 12h needs 153600 and is
    // stored as 0xFFFF.
    uint32_t page = text ? 4096 : std::min<uint32_t>(0xFFFF, mode_memory_bytes(m));
    bda::put16(bda::kPageSize, static_cast<uint16_t>(page));
    bda::put16(bda::kPageStart, 0);
    for (uint16_t p = 0; p < 8; ++p) bda::put16(static_cast<uint16_t>(bda::kCursorPos + 2 * p), 0);
    bda::put16(bda::kCursorShape, 0x0607);
    bda::put8(bda::kActivePage, 0);
    // Matches bit 0 of the misc output values set above, which selects colour addressing.
    bda::put16(bda::kCrtcPort, 0x3D4);
    bda::put8(bda::kModeControl, static_cast<uint8_t>(text ? 0x29 : 0x1E));
    // The field holds the row count less one: 480 / 16 - 1 = 29, and 200 / 8 - 1 = 24.
    bda::put8(bda::kRows, static_cast<uint8_t>(text ? 24 : m.height / height - 1));
    bda::put16(bda::kCharHeight, height);
    bda::put8(bda::kEgaInfo, 0x60);
    bda::put8(bda::kEgaSwitches, 0xF9);
    bda::put8(bda::kVgaFlags, 0x51);
    // Graphics font: 8x8 in 320x200, else the 8x16 font; vector 1Fh points
    // at the upper half of the 8x8 font.
    uint16_t font = height == 8 ? rom::kFont8x8 : rom::kFont8x16;
    set_vector(0x43, FarPtr{font, rom::kSegment});
    set_vector(0x1F, FarPtr{static_cast<uint16_t>(rom::kFont8x8 + 128 * 8), rom::kSegment});
}

}  // namespace

const ModeSpec* find_bios_mode(uint16_t number) {
    for (const ModeSpec& m : kStandardModes) {
        if (m.bios != number) continue;
        // Returns at once, so a board without VGA cannot supply these two numbers through its
        // extended modes either.
        if (!board().vga && (number == 0x12 || number == 0x13)) return nullptr;
        return &m;
    }
    // Searched second, so a standard mode wins over an extended one with the same number. A bios
    // field of 0 means the mode has no such number.
    for (const ModeSpec& m : board().extended_modes)
        if (m.bios != 0 && m.bios == number) return &m;
    return nullptr;
}

const ModeSpec* find_chip_mode(uint8_t number) {
    // 0 marks a mode without a chip number, and searching for it would match the first of those.
    if (number == 0) return nullptr;
    for (const ModeSpec& m : board().extended_modes)
        if (m.ext == number) return &m;
    return nullptr;
}

const ModeSpec* find_mode(uint16_t number) {
    // The VESA flag is tested first and wins if both flags are set; the mask drops bits 14 and 15
    // before the lookup.
    if (number & kVesaFlag) return find_vesa_mode(number & 0x3FFF);
    if (number & kChipModeFlag) return find_chip_mode(static_cast<uint8_t>(number));
    return find_bios_mode(number);
}

const ModeSpec* find_vesa_mode(uint16_t number) {
    if (!board().vesa_version) return nullptr;
    for (const ModeSpec& m : board().vesa_modes)
        if (m.vesa == number) return &m;
    return nullptr;
}

uint32_t mode_memory_bytes(const ModeSpec& m) {
    uint32_t bytes = static_cast<uint32_t>(m.pitch) * m.height;
    // 80 x 25 cells of 2 bytes, whatever the pitch and height say.
    if (is_text(m)) return 4000;
    // The pitch counts one plane, so mode 12h needs 80 x 480 x 4 = 153600 bytes.
    return is_planar(m) ? bytes * 4 : bytes;
}

// Any height but 200 gets 16, so the 350-line mode has 350 / 16 = 21 whole rows.
uint8_t mode_char_height(const ModeSpec& m) { return m.height == 200 ? 8 : 16; }

// keep_memory spares only the display memory; registers, DAC and BIOS data are set up afresh
// either way.
void apply_mode(const ModeSpec& m, uint16_t number, bool keep_memory) {
    program_registers(m);
    load_default_dac(m);
    adapter.mode = m;
    adapter.mode_number = number;
    if (!keep_memory) clear_memory(m);
    update_bios_data(m, number);
}

}  // namespace pc
