// Palette steps, invert, restore and the grey palette.
#include "viewer/viewing/palette_commands.h"

#include <algorithm>
#include <array>

#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/input.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"

namespace kavo {

namespace {

constexpr std::size_t kRegisterCount = 16;  // palette registers, without the overscan

// The colours are in current_palette (shown through the DAC), not in the
// EGA palette registers.
bool dac_colors() {
    const bool use_256 = settings.color256 && !mode_selection.temporary_16_color;
    return use_256 || screen_mode.dac_palette != 0;
}

// A picture that brought no colour map has nothing loaded by load_palette; a
// palette command makes its colours the loaded ones.
void load_changed_palette() {
    if (image_header.map_count == 0) image_header.map_count = 1;
    load_palette();
}

// ---- Component steps on 8-bit values ----

uint8_t down4(int v) { return static_cast<uint8_t>(v > 3 ? v - 4 : v); }
uint8_t up4(int v) { return static_cast<uint8_t>(v < 252 ? v + 4 : v); }
// Towards 128 (contrast down) and away from it (contrast up); >> on a
// negative value rounds towards minus infinity.
uint8_t less_contrast(int v) { return static_cast<uint8_t>(v - ((v - 128) >> 5)); }
uint8_t more_contrast(int v) {
    return static_cast<uint8_t>(v > 15 && v < 240 ? v - ((128 - v) >> 5) : v);
}

enum class Component { Red, Green, Blue, All };

struct Step {
    Component component;
    uint8_t (*change)(int);
};

void apply(ColorMap& palette, const Step& step) {
    for (Rgb& c : palette) {
        if (step.component == Component::Red || step.component == Component::All) c.red = step.change(c.red);
        if (step.component == Component::Green || step.component == Component::All) c.green = step.change(c.green);
        if (step.component == Component::Blue || step.component == Component::All) c.blue = step.change(c.blue);
    }
}

// F1 to F10 in key order.
constexpr std::array<Step, 10> kSteps = {{
    {Component::Red, down4},   {Component::Red, up4},
    {Component::Green, down4}, {Component::Green, up4},
    {Component::Blue, down4},  {Component::Blue, up4},
    {Component::All, less_contrast}, {Component::All, more_contrast},
    {Component::All, down4},   {Component::All, up4},
}};

// ---- Level steps on EGA register values ----

// Bits of one component in an EGA value (r g b R G B), and the bit pattern
// of each level with a guard entry at each end: entry level + 1 is the
// pattern of that level, so a step below 0 or above 3 keeps the level.
struct EgaComponent {
    uint8_t third;
    uint8_t two_thirds;
    std::array<uint8_t, 6> levels;
};
constexpr std::array<EgaComponent, 3> kEgaComponents = {{
    {0x20, 0x04, {0x00, 0x00, 0x20, 0x04, 0x24, 0x24}},
    {0x10, 0x02, {0x00, 0x00, 0x10, 0x02, 0x12, 0x12}},
    {0x08, 0x01, {0x00, 0x00, 0x08, 0x01, 0x09, 0x09}},
}};

uint8_t step_level(uint8_t value, const EgaComponent& c, bool up) {
    const int level = ((value & c.two_thirds) ? 2 : 0) + ((value & c.third) ? 1 : 0);
    const uint8_t rest = static_cast<uint8_t>(value & ~(c.third | c.two_thirds));
    return static_cast<uint8_t>(rest | c.levels[static_cast<std::size_t>(level + (up ? 2 : 0))]);
}

}  // namespace

void adjust_palette(int16_t scan_code) {
    const int index = scan_code - SCAN_F1;
    if (index < 0 || index >= static_cast<int>(kSteps.size())) return;
    PaletteState& ps = palette_state;
    if (dac_colors()) {
        apply(ps.current_palette, kSteps[static_cast<std::size_t>(index)]);
    } else {
        // The registers have red, green and blue levels only.
        if (index >= 6) return;
        const EgaComponent& c = kEgaComponents[static_cast<std::size_t>(index / 2)];
        const bool up = index % 2 == 1;
        for (std::size_t i = 0; i < kRegisterCount; ++i) ps.ega_registers[i] = step_level(ps.ega_registers[i], c, up);
    }
    load_changed_palette();
}

void invert_palette() {
    ++image_header.map_count;
    PaletteState& ps = palette_state;
    if (screen_mode.dac_palette == 0) {
        for (std::size_t i = 0; i < kRegisterCount; ++i) {
            ps.ega_registers[i] = static_cast<uint8_t>(63 - ps.ega_registers[i]);
        }
    } else {
        for (std::size_t i = 0; i < kRegisterCount; ++i) {
            Rgb& c = ps.current_palette[i];
            c = {static_cast<uint8_t>(255 - c.red), static_cast<uint8_t>(255 - c.green),
                 static_cast<uint8_t>(255 - c.blue)};
        }
    }
    load_palette();
}

void restore_palette() {
    PaletteState& ps = palette_state;
    if (ps.grey_pixels) return;
    ps.current_palette = ps.saved_palette;
    std::copy_n(ps.saved_registers.begin(), kRegisterCount, ps.ega_registers.begin());
    load_changed_palette();
}

int16_t approx_sqrt(uint32_t a) {
    int16_t r = 100;
    // The estimate settles within a few steps for every value the grey
    // palette asks about (at most 65025); the bound only keeps other inputs
    // from dividing by zero or running on.
    for (int i = 0; i < 64 && r > 0; ++i) {
        const auto quotient = static_cast<int16_t>(static_cast<uint16_t>(a / static_cast<uint32_t>(r)));
        const auto step = static_cast<int16_t>(static_cast<int16_t>(quotient - r) >> 1);
        r = static_cast<int16_t>(r + step);
        if (step >= -3 && step <= 3) break;
    }
    return r;
}

void grey_palette() {
    if (!settings.color256 || mode_selection.temporary_16_color || screen_mode.bytes_per_pixel != 1 ||
        settings.double_size) {
        return;
    }
    PaletteState& ps = palette_state;
    auto& translate = surface.translate_table;
    constexpr std::size_t kMostLevels = 64;
    std::array<uint8_t, kMostLevels + 1> levels{};
    std::size_t level_count = 0;
    const std::size_t colors = std::min<std::size_t>(image_header.color_count, 256);
    for (std::size_t i = 0; i < colors && level_count <= kMostLevels; ++i) {
        const Rgb c = ps.current_palette[i];
        const uint32_t sum = uint32_t{c.red} * c.red + uint32_t{c.green} * c.green + uint32_t{c.blue} * c.blue;
        // sum / 3 is at most 65025, whose estimate is 255 at most: levels 0 to 63.
        const auto level = static_cast<uint8_t>(approx_sqrt(sum / 3) >> 2);
        const auto end = levels.begin() + static_cast<std::ptrdiff_t>(level_count);
        const auto found = std::find(levels.begin(), end, level);
        translate[i] = static_cast<uint8_t>(found - levels.begin());
        if (found == end) levels[level_count++] = level;
    }
    for (std::size_t j = 0; j < level_count; ++j) {
        const auto v = static_cast<uint8_t>(4 * levels[j]);
        ps.current_palette[j] = {v, v, v};
    }
    image_header.color_count = kMostLevels;
    load_changed_palette();

    // Every pixel i on the screen becomes its slot, translate_table[i].
    const auto x = static_cast<uint16_t>(screen_mode.left);
    for (uint16_t k = 0; k < screen_mode.shown_lines; ++k) {
        const auto y = static_cast<uint16_t>(screen_mode.top + k);
        read_screen_pixels(y, x, ALONG_ROW, screen_mode.visible_width, surface.line_buffer);
        put_line(kWindowSegment, x, y, 0, screen_mode.visible_width, 1);
    }
    ps.grey_pixels = 1;
}

}  // namespace kavo
