// The ModeStructures block as initialised data of the program file.
//
// The configurator finds the block in the program file by its marker and
// rewrites it there, so the block must exist exactly once, as plain bytes in
// the data section, and every use must read those bytes at run time: the
// block is a non-const object kept alive by [[gnu::used]], and it is reached
// only through a volatile pointer, so no access can be folded into a constant.
// No other text in the program may spell the marker.
#include <bit>
#include <cstddef>

#include "viewer/display/modes.h"

namespace kavo {

static_assert(std::endian::native == std::endian::little,
              "the block is stored in the host's byte order, which must be little-endian");
static_assert(offsetof(ModeStructures, board_name) == 16);
static_assert(offsetof(ModeStructures, chipset_name) == 66);
static_assert(offsetof(ModeStructures, board_banks) == 86);
static_assert(offsetof(ModeStructures, list_256) == 88);
static_assert(offsetof(ModeStructures, list_16) == 348);
static_assert(offsetof(ModeStructures, list_hi) == 608);
static_assert(offsetof(ModeStructures, configurator_reserved) == 868);
static_assert(offsetof(ModeStructures, text_attribute) == 869);
static_assert(offsetof(ModeStructures, reserved) == 870);
static_assert(sizeof(ModeStructures) >= kModeStructuresSize);

namespace {

constexpr ModeEntry builtin_entry(uint8_t kind, uint8_t dac, uint16_t ax, uint16_t width,
                                  uint16_t height, uint16_t colors, uint16_t bytes_per_line,
                                  uint8_t planes, uint8_t banks) {
    return ModeEntry{kind,   dac,    ax,        0,     0,       0, width, height, colors,
                     bytes_per_line, 0, 64, planes, banks, 1, 0, 0};
}

[[gnu::used]] ModeStructures block = {
    {{"Mode Structures"}},
    {{"Tseng ET-4000"}},
    {{"TS4000"}},
    16,
    {{
        builtin_entry(1, 1, 0x13, 320, 200, 256, 320, 1, 0),
        builtin_entry(1, 1, 0x2D, 640, 350, 256, 640, 1, 0),
        builtin_entry(1, 1, 0x2F, 640, 400, 256, 640, 1, 0),
        builtin_entry(1, 1, 0x2E, 640, 480, 256, 640, 1, 0),
        builtin_entry(1, 1, 0x30, 800, 600, 256, 800, 1, 0),
        builtin_entry(1, 1, 0x38, 1024, 768, 256, 1024, 1, 0),
    }},
    {{
        builtin_entry(0, 0, 0x10, 640, 350, 16, 80, 4, 1),
        builtin_entry(0, 1, 0x12, 640, 480, 16, 80, 4, 1),
        builtin_entry(0, 1, 0x29, 800, 600, 16, 100, 4, 0),
        builtin_entry(0, 1, 0x37, 1024, 768, 16, 128, 4, 0),
    }},
    {},
    0,
    0x1E,
    0,
};

ModeStructures* volatile block_pointer = &block;

}  // namespace

ModeStructures& mode_structures() { return *block_pointer; }

std::span<const uint8_t, kModeStructuresSize> mode_structures_bytes() {
    return std::span<const uint8_t, kModeStructuresSize>(
        reinterpret_cast<const uint8_t*>(block_pointer), kModeStructuresSize);
}

}  // namespace kavo
