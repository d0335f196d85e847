// Hercules Graphics Station: a VGA with a TMS34010 graphics processor
// whose host interface sits in the ROM window.
//
// Modelled: the host interface registers at C000:7000 (data), 7D00
// (address low), 7E00 (address high) and 7F00 (control), each a word that
// reads back what was written (data excepted). The processor's memory is
// not modelled: a data read returns the high word of the address last
// driven, as a floating bus would, so two reads of different regions
// differ. The VGA side is a plain VGA; detection reports the station's
// 1 MB.
// Not modelled: the TMS34010 itself, its memory and its display.
//
// Board: `hgs` (VGA 256 KB).
#include <array>

#include "pc/core/address_space.h"
#include "pc/video/chips/chips.h"

namespace pc::chips {
namespace {

constexpr uint32_t kData = 0x7000, kAddressLow = 0x7D00, kAddressHigh = 0x7E00, kControl = 0x7F00;

class HostInterface final : public RomHook {
public:
    bool read(uint32_t offset, uint8_t& value) override {
        if (offset == kData || offset == kData + 1) {
            value = static_cast<uint8_t>(offset == kData ? address_high_ : address_high_ >> 8);
            return true;
        }
        uint8_t* r = reg(offset);
        if (!r) return false;
        value = *r;
        return true;
    }
    bool write(uint32_t offset, uint8_t value) override {
        if (offset == kData || offset == kData + 1) return true;  // into the processor's memory: not modelled
        uint8_t* r = reg(offset);
        if (!r) return false;
        *r = value;
        if (offset == kAddressHigh || offset == kAddressHigh + 1)
            address_high_ = static_cast<uint16_t>(regs_[2] | (regs_[3] << 8));
        return true;
    }
    void reset() {
        regs_ = {};
        address_high_ = 0;
    }

private:
    // Bytes of address low, address high and control.
    uint8_t* reg(uint32_t offset) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t base = i == 0 ? kAddressLow : i == 1 ? kAddressHigh : kControl;
            if (offset == base || offset == base + 1) return &regs_[i * 2 + (offset - base)];
        }
        return nullptr;
    }
    std::array<uint8_t, 6> regs_{};
    uint16_t address_high_ = 0;
};

HostInterface g_interface;

void hgs_install() {
    g_interface.reset();
    protect_rom(&g_interface);
}

}  // namespace

constexpr ChipSet kHgs{
    .kind = ChipKind::Hgs,
    .name = "HGS",
    .install = hgs_install,
};

constexpr BoardProfile kHgsBoard{
    .name = "hgs",
    .description = "Hercules Graphics Station: VGA 256 KB and a TMS34010 host interface in the ROM window",
    .chip = ChipKind::Hgs,
    .rom_id = "VGA compatible video BIOS",
};

}  // namespace pc::chips
