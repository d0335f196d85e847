// Generic VGA (and EGA): no extended registers, no bank ports. A VESA
// window position moves the bank windows directly (the VESA BIOS of a
// generic board is taken to reach its bank logic itself).
//
// Boards: `vga`, `ega`, `vesa` and `8514` (a VGA with an 8514/A adapter and
// its adapter interface, pc/video/ai8514.h).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

void generic_set_window(int window, uint32_t base) {
    if (window == 0) {
        adapter.read_base = base;
        adapter.write_base = base;
    } else {
        adapter.read_base = base;  // window B: the read window on two-window boards
    }
}

// A generic VESA 2.0 board with 4 MB: the standard VBE modes up to
// 1280x1024, 32-bit modes under OEM numbers, and one packed 16-colour mode.
constexpr std::array kVesa2Modes{
    ModeSpec{0, 0x100, 640, 400, L::Bits8, 640},      ModeSpec{0, 0x101, 640, 480, L::Bits8, 640},
    ModeSpec{0, 0x102, 800, 600, L::Planar4, 100},    ModeSpec{0, 0x103, 800, 600, L::Bits8, 800},
    ModeSpec{0, 0x104, 1024, 768, L::Planar4, 128},   ModeSpec{0, 0x105, 1024, 768, L::Bits8, 1024},
    ModeSpec{0, 0x106, 1280, 1024, L::Planar4, 160},  ModeSpec{0, 0x107, 1280, 1024, L::Bits8, 1280},
    ModeSpec{0, 0x10D, 320, 200, L::Bits15, 640},     ModeSpec{0, 0x10E, 320, 200, L::Bits16, 640},
    ModeSpec{0, 0x10F, 320, 200, L::Bits24, 960},     ModeSpec{0, 0x110, 640, 480, L::Bits15, 1280},
    ModeSpec{0, 0x111, 640, 480, L::Bits16, 1280},    ModeSpec{0, 0x112, 640, 480, L::Bits24, 1920},
    ModeSpec{0, 0x113, 800, 600, L::Bits15, 1600},    ModeSpec{0, 0x114, 800, 600, L::Bits16, 1600},
    ModeSpec{0, 0x115, 800, 600, L::Bits24, 2400},    ModeSpec{0, 0x116, 1024, 768, L::Bits15, 2048},
    ModeSpec{0, 0x117, 1024, 768, L::Bits16, 2048},   ModeSpec{0, 0x118, 1024, 768, L::Bits24, 3072},
    ModeSpec{0, 0x119, 1280, 1024, L::Bits15, 2560},  ModeSpec{0, 0x11A, 1280, 1024, L::Bits16, 2560},
    ModeSpec{0, 0x11B, 1280, 1024, L::Bits24, 3840},  ModeSpec{0, 0x129, 640, 480, L::Bits32, 2560},
    ModeSpec{0, 0x12A, 800, 600, L::Bits32, 3200},    ModeSpec{0, 0x12B, 1024, 768, L::Bits32, 4096},
    ModeSpec{0, 0x12E, 640, 480, L::Packed4, 320},
};

}  // namespace

constexpr ChipSet kGeneric{
    .kind = ChipKind::Generic,
    .name = "GENERIC",
    .set_window = generic_set_window,
};

constexpr BoardProfile kVgaBoard{
    .name = "vga",
    .description = "plain VGA, 256 KB, no extended modes",
    .rom_id = "VGA compatible video BIOS",
};

constexpr BoardProfile kEgaBoard{
    .name = "ega",
    .description = "EGA, 256 KB (no DAC, no modes 12h and 13h)",
    .vga = false,
    .rom_id = "EGA compatible video BIOS",
};

constexpr BoardProfile kVesaBoard{
    .name = "vesa",
    .description = "generic VESA 2.0 board, 4 MB, modes up to 1280x1024 in 16 to 16M colours",
    .memory_kb = 4096,
    .vesa_version = 0x0200,
    .window_granularity_kb = 4,
    .window_a_attributes = kWindowReadWrite,
    .vesa_modes = kVesa2Modes,
    .oem_string = "Generic VESA 2.0 BIOS",
    .rom_id = "VESA compatible video BIOS, 4096K",
};

constexpr BoardProfile k8514Board{
    .name = "8514",
    .description = "VGA, 256 KB, with an 8514/A adapter (1 MB, 1024x768 and 640x480 in 256 colours)",
    .adapter_8514 = true,
    .rom_id = "VGA compatible video BIOS",
};

}  // namespace pc::chips
