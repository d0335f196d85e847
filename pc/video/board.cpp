// The board profiles and the active board.
#include "pc/video/board.h"

#include <array>

namespace pc {
namespace {

using L = Layout;

// Extended BIOS modes of the ET-4000 (AH=00h).
constexpr std::array kEt4000Modes{
    ModeSpec{0x29, 0, 800, 600, L::Planar4, 100},  ModeSpec{0x2D, 0, 640, 350, L::Bits8, 640},
    ModeSpec{0x2E, 0, 640, 480, L::Bits8, 640},    ModeSpec{0x2F, 0, 640, 400, L::Bits8, 640},
    ModeSpec{0x30, 0, 800, 600, L::Bits8, 800},    ModeSpec{0x37, 0, 1024, 768, L::Planar4, 128},
    ModeSpec{0x38, 0, 1024, 768, L::Bits8, 1024},
};

// VESA 1.2 modes of the 1 MB ET-4000: its 256-colour modes and the
// hi-colour modes that 1 MB holds.
constexpr std::array kEt4000VesaModes{
    ModeSpec{0x2F, 0x100, 640, 400, L::Bits8, 640},   ModeSpec{0x2E, 0x101, 640, 480, L::Bits8, 640},
    ModeSpec{0x30, 0x103, 800, 600, L::Bits8, 800},   ModeSpec{0x38, 0x105, 1024, 768, L::Bits8, 1024},
    ModeSpec{0, 0x10D, 320, 200, L::Bits15, 640},     ModeSpec{0, 0x10E, 320, 200, L::Bits16, 640},
    ModeSpec{0, 0x10F, 320, 200, L::Bits24, 960},     ModeSpec{0, 0x110, 640, 480, L::Bits15, 1280},
    ModeSpec{0, 0x111, 640, 480, L::Bits16, 1280},    ModeSpec{0, 0x112, 640, 480, L::Bits24, 1920},
    ModeSpec{0, 0x113, 800, 600, L::Bits15, 1600},    ModeSpec{0, 0x114, 800, 600, L::Bits16, 1600},
};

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

constexpr uint8_t kWindowReadWrite = 0x07;  // present, readable, writable

constexpr std::array kProfiles{
    BoardProfile{"default", "ET-4000 class board, 1 MB, VESA 1.2 BIOS with 256-colour and hi-colour modes",
                 ChipKind::Tseng4000, 1024, true, 0x0102, 64, kWindowReadWrite, 0, false, kEt4000Modes,
                 kEt4000VesaModes, "Tseng Labs ET4000 VESA BIOS", "ET4000 compatible video BIOS, 1024K"},
    BoardProfile{"et4000", "ET-4000 class board, 1 MB, no VESA BIOS", ChipKind::Tseng4000, 1024, true, 0, 64, 0, 0,
                 false, kEt4000Modes, {}, "", "ET4000 compatible video BIOS, 1024K"},
    BoardProfile{"vga", "plain VGA, 256 KB, no extended modes", ChipKind::Generic, 256, true, 0, 64, 0, 0, false, {},
                 {}, "", "VGA compatible video BIOS"},
    BoardProfile{"ega", "EGA, 256 KB (no DAC, no modes 12h and 13h)", ChipKind::Generic, 256, false, 0, 64, 0, 0,
                 false, {}, {}, "", "EGA compatible video BIOS"},
    BoardProfile{"vesa", "generic VESA 2.0 board, 4 MB, modes up to 1280x1024 in 16 to 16M colours",
                 ChipKind::Generic, 4096, true, 0x0200, 4, kWindowReadWrite, 0, false, {}, kVesa2Modes,
                 "Generic VESA 2.0 BIOS", "VESA compatible video BIOS, 4096K"},
};

// Display memory sizes are powers of two: addresses wrap by masking.
constexpr bool memory_sizes_valid() {
    for (const auto& p : kProfiles)
        if ((p.memory_kb & (p.memory_kb - 1)) != 0 || p.memory_kb < 256) return false;
    return true;
}
static_assert(memory_sizes_valid());

const BoardProfile* g_board = &kProfiles[0];

}  // namespace

std::span<const BoardProfile> board_profiles() { return kProfiles; }

const BoardProfile* find_board(std::string_view name) {
    for (const auto& p : kProfiles)
        if (p.name == name) return &p;
    return nullptr;
}

const BoardProfile& board() { return *g_board; }
std::string_view board_name() { return g_board->name; }

bool select_board(std::string_view name) {
    const BoardProfile* p = find_board(name);
    if (!p) return false;
    g_board = p;
    return true;
}

}  // namespace pc
