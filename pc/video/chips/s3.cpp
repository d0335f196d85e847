// S3 86C911.
//
// Modelled: CR 0x38 as the key (0x48 opens CR 0x30-0x3F; closed they read
// 0); CR 0x30 the chip id 82h; CR 0x31 bit 0 turns banking on, bits 4-5 =
// start address bits 16-17; CR 0x35 bits 0-3 bank (64 KB, read and write);
// a mode set closes the key and turns banking off, so a driver unlocks and
// enables after every mode set. The packed 16-colour mode keeps the left
// pixel in the low nibble.
// Not modelled: the accelerator, the hardware cursor, CR 0x32's other bits.
//
// Board: `s3` (1 MB).
#include <array>

#include "pc/video/adapter.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

using L = Layout;

constexpr uint8_t kChipId = 0x30, kMemoryConfig = 0x31, kSystemConfig = 0x32, kBank = 0x35, kKey = 0x38;
constexpr uint8_t kBankingOn = 0x01;

constexpr std::array kS3Locks{Lock{RegGroup::Crtc, kKey, 0xFF, 0x48, 0x00}};
constexpr std::array kS3Registers{
    crtc_reg(kKey, 0xFF, 0x00),
    crtc_reg(kChipId, 0x00, 0x82).locked(),
    crtc_reg(kMemoryConfig, 0xFF, 0x00).banked().locked(),
    crtc_reg(kSystemConfig, 0xFF, 0x00).locked(),
    crtc_reg(kBank, 0xFF, 0x00).banked().locked(),
};

void s3_decode() {
    const auto& c = adapter.crtc.value;
    const uint32_t bank = (c[kMemoryConfig] & kBankingOn) ? c[kBank] & 0x0Fu : 0;
    adapter.read_base = adapter.write_base = bank << 16;
}

constexpr ModeSpec low_nibble_left(ModeSpec m) {
    m.low_nibble_left = true;
    return m;
}

constexpr std::array kS3Modes{
    bios_mode(0x6A, 800, 600, L::Planar4, 100),
    low_nibble_left(bios_mode(0x6C, 1024, 768, L::Packed4, 512)),
    bios_mode(0x68, 640, 400, L::Bits8, 640),
    bios_mode(0x69, 640, 480, L::Bits8, 640),
    bios_mode(0x6B, 800, 600, L::Bits8, 800),
    bios_mode(0x6D, 1024, 768, L::Bits8, 1024),
};

}  // namespace

constexpr ChipSet kS3{
    .kind = ChipKind::S3,
    .name = "S3",
    .registers = kS3Registers,
    .locks = kS3Locks,
    .start_bits = {RegGroup::Crtc, kMemoryConfig, 0x30, 4},
    .decode = s3_decode,
};

constexpr BoardProfile kS3Board{
    .name = "s3",
    .description = "S3 86C911, 1 MB, 256 colours up to 1024x768, 1024x768 packed 16 colours (low nibble left)",
    .chip = ChipKind::S3,
    .memory_kb = 1024,
    .extended_modes = kS3Modes,
    .rom_id = "S3 86C911 GUI Accelerator BIOS",
};

}  // namespace pc::chips
