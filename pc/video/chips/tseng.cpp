// Tseng Labs ET-4000 and ET-3000.
//
// ET-4000. Modelled: segment select port 0x3CD (write bank bits 0-3, read
// bank bits 4-7, 64 KB banks in every layout, per plane in planar modes);
// CR 0x33 start address bits 16-19; CR 0x37 bit 3 = 1 MB fitted (a board
// strap); the other extended CRTC and sequencer registers as plain storage.
// Not modelled: the key sequence that unlocks the extended registers (they
// are always open), the hardware cursor, the accelerator.
//
// ET-3000. Modelled: segment select port 0x3CD (write bank bits 0-2, read
// bank bits 3-5; bits 6-7 = 01 selects 64 KB segments, any other value
// 128 KB ones); CR 0x23 bit 1 = start address bit 16; start addresses count
// 8 bytes in 256-colour modes. Not modelled: the other CR 0x23 bits, the
// extended timing registers.
//
// Boards: `default` (ET-4000 with a VESA 1.2 BIOS), `et4000`, `ts3000`.
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint16_t kSegmentSelect = 0x3CD;

constexpr std::array kEt4000Registers{
    seq_reg(0x06, 0xFF, 0x00),   // TS state control
    seq_reg(0x07, 0xFF, 0xBC),   // TS auxiliary mode
    crtc_reg(0x31, 0xFF, 0x00),  // general purpose
    crtc_reg(0x32, 0xFF, 0x00),  // RAS/CAS configuration
    crtc_reg(0x33, 0x0F, 0x00),  // extended start address
    crtc_reg(0x34, 0xFF, 0x00),  // 6845 compatibility
    crtc_reg(0x35, 0xFF, 0x00),  // overflow high
    crtc_reg(0x36, 0xFF, 0x53),  // video system configuration 1
    crtc_reg(0x37, 0x00, 0x07),  // video system configuration 2 (bit 3: 1 MB)
    attr_reg(0x16, 0xFF, 0x00),  // miscellaneous
};
constexpr std::array kSegmentPort{PortBits{kSegmentSelect, 0xFF, 0x00, true}};

void et4000_decode() {
    const uint8_t v = adapter.chip_ports[0];
    adapter.write_base = static_cast<uint32_t>(v & 0x0F) << 16;
    adapter.read_base = static_cast<uint32_t>(v >> 4) << 16;
}

void et4000_set_window(int window, uint32_t base) {
    auto bank = static_cast<uint8_t>((base >> 16) & 0x0F);
    uint8_t v = window == 0 ? static_cast<uint8_t>(bank * 0x11)
                            : static_cast<uint8_t>((adapter.chip_ports[0] & 0x0F) | (bank << 4));
    chip_port_write(chip_port(kSegmentSelect), v);
}

constexpr std::array kEt3000Registers{
    crtc_reg(0x23, 0x02, 0x00),  // extended start: bit 1 = start address bit 16
};

void et3000_decode() {
    const uint8_t v = adapter.chip_ports[0];
    const uint32_t segment = (v >> 6) == 1 ? 0x10000 : 0x20000;
    adapter.write_base = (v & 7) * segment;
    adapter.read_base = ((v >> 3) & 7) * segment;
}

// Extended BIOS modes of the ET-4000 (AH=00h).
constexpr std::array kEt4000Modes{
    bios_mode(0x29, 800, 600, L::Planar4, 100),  bios_mode(0x2D, 640, 350, L::Bits8, 640),
    bios_mode(0x2E, 640, 480, L::Bits8, 640),    bios_mode(0x2F, 640, 400, L::Bits8, 640),
    bios_mode(0x30, 800, 600, L::Bits8, 800),    bios_mode(0x37, 1024, 768, L::Planar4, 128),
    bios_mode(0x38, 1024, 768, L::Bits8, 1024),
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

// The ET-3000's modes on a 512 KB board.
constexpr std::array kEt3000Modes{
    bios_mode(0x29, 800, 600, L::Planar4, 100), bios_mode(0x2D, 640, 350, L::Bits8, 640),
    bios_mode(0x2E, 640, 480, L::Bits8, 640),   bios_mode(0x2F, 640, 400, L::Bits8, 640),
    bios_mode(0x30, 800, 600, L::Bits8, 800),
};

constexpr std::array kOneMegabyte{crtc_reg(0x37, 0x00, 0x0F)};

}  // namespace

constexpr ChipSet kTseng4000{
    .kind = ChipKind::Tseng4000,
    .name = "TS4000",
    .registers = kEt4000Registers,
    .ports = kSegmentPort,
    .start_bits = {RegGroup::Crtc, 0x33, 0x0F, 0},
    .decode = et4000_decode,
    .set_window = et4000_set_window,
};

constexpr ChipSet kTseng3000{
    .kind = ChipKind::Tseng3000,
    .name = "TS3000",
    .registers = kEt3000Registers,
    .ports = kSegmentPort,
    .start_bits = {RegGroup::Crtc, 0x23, 0x02, 1},
    .linear_start_unit = 8,
    .decode = et3000_decode,
};

constexpr BoardProfile kDefaultBoard{
    .name = "default",
    .description = "ET-4000 class board, 1 MB, VESA 1.2 BIOS with 256-colour and hi-colour modes",
    .chip = ChipKind::Tseng4000,
    .memory_kb = 1024,
    .vesa_version = 0x0102,
    .window_a_attributes = kWindowReadWrite,
    .extended_modes = kEt4000Modes,
    .vesa_modes = kEt4000VesaModes,
    .oem_string = "Tseng Labs ET4000 VESA BIOS",
    .rom_id = "ET4000 compatible video BIOS, 1024K",
    .straps = kOneMegabyte,
};

constexpr BoardProfile kEt4000Board{
    .name = "et4000",
    .description = "ET-4000 class board, 1 MB, no VESA BIOS",
    .chip = ChipKind::Tseng4000,
    .memory_kb = 1024,
    .extended_modes = kEt4000Modes,
    .rom_id = "ET4000 compatible video BIOS, 1024K",
    .straps = kOneMegabyte,
};

constexpr BoardProfile kTs3000Board{
    .name = "ts3000",
    .description = "Tseng ET-3000, 512 KB, 256-colour modes up to 800x600",
    .chip = ChipKind::Tseng3000,
    .memory_kb = 512,
    .extended_modes = kEt3000Modes,
    .rom_id = "ET3000 compatible video BIOS, 512K",
};

}  // namespace pc::chips
