/*
 * Identifies the display chip by running a fixed list of probes, each of which looks for one
 * maker's mark in the video BIOS, in an answer to an int 10h call or in the behaviour of extended
 * registers. A probe returns the chip and its memory in units of 256 KB, or nothing, and the first
 * result ends the search. Most register probes change the hardware to test it, so they save what
 * they touch and put it back before they return. The chip number then picks the name from a table.
 */
#include "chipseek/detect.h"

#include <optional>

#include "chipseek/report.h"
#include "pc/core/address_space.h"
#include "pc/core/regs.h"
#include "pc/services/keyboard.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"

namespace chipseek {

// Indexed by the Chip value, so the order here must follow that enum.
const std::array<ChipName, 26> chip_names{{
    {"Non-detectable", "GENERIC"},
    {"Ahead A", "AHEADA"},
    {"Ahead B", "AHEADB"},
    {"ATI rev 1", "ATIOLD"},
    {"ATI rev 3", "ATINEW"},
    {"Cirrus", "CIRRUS"},
    {"Chips & Technology", "CHIPSTECH"},
    {"Everex EV   ", "EVBIOS"},
    {"Genoa", "GENOA"},
    {"Headland", "HEADLAND"},
    {"OAK", "OAK"},
    {"Paradise", "PARADISE"},
    {"Trident TVGA 8800 BR", "TRI88BR"},
    {"Trident TVGA 8800 CS", "TRI88CS"},
    {"Trident TVGA 8900", "TRI89"},
    {"Tseng ET 3000", "TS3000"},
    {"Tseng ET 4000", "TS4000"},
    {"Western Digital", "WD90C"},
    {"Video 7", "VIDEO7"},
    {"VESA", "VESA"},
    {"ZyMOS Poach 51", "ZYMOS"},
    {"S3 GUI Accelerator", "S3"},
    {"Hercules Graphic Station", "HGS"},
    {"NCR 77C22", "NCR"},
    {"Realtek", "REALTEK"},
    {"Compaq QVision", "QVISION"},
}};

namespace {

// The index ports of the VGA sequencer, graphics controller and CRT controller. The data register
// of each is at the next port.
constexpr uint16_t kSeq = 0x3C4, kGc = 0x3CE, kCrtc = 0x3D4;
constexpr uint16_t kBiosSegment = 0xC000;

// Memory in 256 KB units.
constexpr int16_t k256K = 1, k512K = 2, k1M = 4;

struct Found {
    Chip chip;
    int16_t memory;
    uint16_t board_number = 0;  // Everex
};
using Probe = std::optional<Found>;

// Leaves the port's index changed; a caller that must hide this saves the index first.
uint8_t read_reg(uint16_t port, uint8_t index) {
    pc::out8(port, index);
    return pc::in8(static_cast<uint16_t>(port + 1));
}

void write_reg(uint16_t port, uint8_t index, uint8_t value) {
    pc::out8(port, index);
    pc::out8(static_cast<uint16_t>(port + 1), value);
}

// A register saved with the index its port had, put back in reverse.
class Saved {
public:
    // The old index is read in the initializer list, before read_reg in the body overwrites it.
    Saved(uint16_t port, uint8_t index) : port_(port), index_(index), old_index_(pc::in8(port)) {
        value_ = read_reg(port, index);
    }
    uint8_t value() const { return value_; }
    // The value goes first, since writing it needs the index register. No destructor does this, so
    // each probe must call it before it returns.
    void restore() const {
        write_reg(port_, index_, value_);
        pc::out8(port_, old_index_);
    }

private:
    uint16_t port_;
    uint8_t index_, old_index_, value_ = 0;
};

pc::Regs bios(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    pc::int10(r);
    return r;
}

uint8_t bios_byte(uint16_t offset) { return pc::read8(kBiosSegment, offset); }

Probe ati() {
    if (pc::read16(kBiosSegment, 0x40) != 0x3331) return std::nullopt;
    // The BIOS itself holds the number of the port for the extended registers.
    const uint16_t port = pc::read16(kBiosSegment, 0x10);
    return Found{ATI_REV1, static_cast<int16_t>((read_reg(port, 0xBB) & 0x20) ? k512K : 0)};
}

Probe everex() {
    const pc::Regs r = bios(0x7000, 0);
    // The call sends 00h in AL, so 70h there can only come from a BIOS that answered.
    if (r.al() != 0x70) return std::nullopt;
    constexpr std::array<int16_t, 4> kMemory{k256K, k512K, k1M, 2 * k1M};
    // The top two bits of CH pick the memory: 80h gives index 2, which is 1 MB.
    return Found{EVEREX, kMemory[r.ch() >> 6], static_cast<uint16_t>(r.dx >> 4)};
}

Probe qvision() {
    // DX goes in as FFFFh, and a BIOS that does not know the call leaves it so.
    if (bios(0xBF03, 0, 0xFFFF).dx == 0xFFFF) return std::nullopt;
    const pc::Regs r = bios(0xBF11);
    // The upper half of the byte at ES:DI counts from zero: 30h gives 4 units, 1 MB.
    return Found{QVISION, static_cast<int16_t>((pc::read8(r.es, r.di) >> 4) + 1)};
}

Probe video7() {
    if (bios(0x6F00, 0).bx != 0x3756) return std::nullopt;
    return Found{VIDEO7, static_cast<int16_t>(bios(0x6F07).ah() & 0x7F)};
}

Probe chips_tech() {
    const pc::Regs r = bios(0x5F00, 0);
    if (r.al() != 0x5F) return std::nullopt;
    return Found{CHIPS_TECH, r.bh()};
}

// Tries each start from 0 to last_offset inclusive. With 254 and the 14 characters of the ZyMOS
// text, the last byte read is at 267.
bool bios_holds(std::string_view text, uint16_t last_offset) {
    for (uint16_t at = 0; at <= last_offset; ++at) {
        size_t i = 0;
        while (i < text.size() && bios_byte(static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(text[i])) ++i;
        if (i == text.size()) return true;
    }
    return false;
}

// Trident and its ZyMOS compatible: the version in SEQ 0x0B. Any nonzero
// version ends the search here, a version outside 1, 2 and 4 with no chip.
Probe trident() {
    const uint8_t old_index = pc::in8(kSeq);
    const uint8_t version = read_reg(kSeq, 0x0B) & 0x0F;
    pc::out8(kSeq, old_index);
    if (version == 0) return std::nullopt;
    Chip chip = version == 1 ? TRIDENT_8800BR : version == 2 ? TRIDENT_8800CS : version == 4 ? TRIDENT_8900
                                                                                              : NON_DETECTABLE;
    // The text in the BIOS overrides whatever the version number chose.
    if (bios_holds("ZyMOS Poach 51", 254)) chip = ZYMOS;
    return Found{chip, k512K};
}

Probe paradise() {
    const Saved scratch(kCrtc, 0x2B);
    const Saved lock(kCrtc, 0x29);
    bool found = false;
    write_reg(kCrtc, 0x29, 0x05);
    write_reg(kCrtc, 0x2B, 0x55);
    // Register 2Bh must keep 55h while 29h holds 05h, and read FFh once 29h is 0. Ordinary
    // registers would not change with 29h.
    if (read_reg(kCrtc, 0x2B) == 0x55) {
        write_reg(kCrtc, 0x29, 0x00);
        found = read_reg(kCrtc, 0x2B) == 0xFF;
    }
    lock.restore();
    scratch.restore();
    if (!found) return std::nullopt;
    const Saved key(kGc, 0x0F);
    write_reg(kGc, 0x0F, 0x05);
    constexpr std::array<int16_t, 4> kMemory{0, k256K, k512K, k1M};
    // Read while 0Fh still holds 05h. The top two bits pick the size: 80h gives index 2, 512 KB.
    const int16_t memory = kMemory[read_reg(kGc, 0x0B) >> 6];
    key.restore();
    return Found{PARADISE, memory};
}

Probe tseng4000() {
    const Saved start(kCrtc, 0x33);
    write_reg(kCrtc, 0x33, 1);
    // Both 1 and 0 must read back, so a port that returns a constant fails one of the two tests.
    bool found = read_reg(kCrtc, 0x33) == 1;
    write_reg(kCrtc, 0x33, 0);
    found = found && read_reg(kCrtc, 0x33) == 0;
    int16_t memory = (read_reg(kCrtc, 0x37) & 0x08) ? k1M : k512K;
    start.restore();
    if (!found) return std::nullopt;
    return Found{TSENG_4000, memory};
}

// The read-back is compared with the whole byte written, as the probe was
// made; only a register that read 0 before passes.
Probe tseng3000() {
    const Saved start(kCrtc, 0x23);
    const uint8_t v = start.value();
    write_reg(kCrtc, 0x23, static_cast<uint8_t>(v ^ 2));
    const uint8_t r = read_reg(kCrtc, 0x23);
    start.restore();
    // A start value of 00h writes 02h and passes when that bit reads back. 01h writes 03h, which
    // the masked read, 0 or 2, cannot equal.
    if ((r & 2) != (v ^ 2)) return std::nullopt;
    return Found{TSENG_3000, k512K};
}

Probe ahead() {
    const Saved enable(kGc, 0x0F);
    write_reg(kGc, 0x0F, 0x20);
    const uint8_t r = read_reg(kGc, 0x0F);
    enable.restore();
    // Both revisions are written 20h; the bit 0 that reads back tells B from A.
    if (r == 0x20) return Found{AHEAD_A, k512K};
    if (r == 0x21) return Found{AHEAD_B, k512K};
    return std::nullopt;
}

Probe oak() {
    // The top three bits must read 011. The same port then serves as the index port for register
    // 0Dh.
    if ((pc::in8(0x3DE) & 0xE0) != 0x60) return std::nullopt;
    return Found{OAK, static_cast<int16_t>((read_reg(0x3DE, 0x0D) & 0x80) ? k512K : k256K)};
}

Probe genoa() {
    // The word at 37h is the offset of the signature, not the signature itself.
    const uint16_t at = pc::read16(kBiosSegment, 0x37);
    constexpr std::array<uint8_t, 4> kSignature{0x4D, 0x0B, 0x63, 0x42};
    for (size_t i = 0; i < kSignature.size(); ++i)
        if (bios_byte(static_cast<uint16_t>(at + i)) != kSignature[i]) return std::nullopt;
    return Found{GENOA, k512K};
}

Probe s3() {
    const Saved key(kCrtc, 0x38);
    write_reg(kCrtc, 0x38, 0x48);
    // Register 30h is read while 38h still holds 48h, the key that opens the S3 registers. The
    // memory is a fixed 1 MB, not measured.
    const bool found = read_reg(kCrtc, 0x30) == 0x82;
    key.restore();
    if (!found) return std::nullopt;
    return Found{S3, k1M};
}

Probe ncr() {
    const Saved enable(kSeq, 0x05);
    const auto v = static_cast<uint8_t>(enable.value() | 1);
    write_reg(kSeq, 0x05, v);
    write_reg(kSeq, 0x18, 0x55);
    // With bit 0 of register 05h off, the write of AAh must not reach register 18h. If 55h is
    // still there when the bit is on again, the switch exists and the chip is found.
    write_reg(kSeq, 0x05, static_cast<uint8_t>(v & 0xFE));
    write_reg(kSeq, 0x18, 0xAA);
    write_reg(kSeq, 0x05, static_cast<uint8_t>(v | 1));
    const bool found = read_reg(kSeq, 0x18) == 0x55;
    enable.restore();
    if (!found) return std::nullopt;
    return Found{NCR, k1M};
}

// Writes into the adapter's ROM window: asked for first.
Probe hercules_station() {
    Report::console("I'm going to check for the Hercules Graphics Station, which may hang the\n");
    Report::console("computer. Do you want to continue (Y/N)? \n");
    const auto key = static_cast<char>(pc::read_key() & 0xFF);
    if (key != 'Y' && key != 'y') return std::nullopt;
    auto put = [](uint16_t offset, uint16_t v) { pc::write16(kBiosSegment, offset, v); };
    auto get = [](uint16_t offset) { return pc::read16(kBiosSegment, offset); };
    put(0x7D00, 0xC000);
    put(0x7E00, 0x0000);
    // ROM cannot take both 0 and 0700h at the same place, so these two tests rule it out.
    if (get(0x7E00) != 0) return std::nullopt;
    put(0x7E00, 0x0700);
    if (get(0x7E00) != 0x0700) return std::nullopt;
    put(0x7E00, 0x1C00);
    put(0x7F00, 0x0600);
    const uint16_t a = get(0x7000);
    put(0x7E00, 0x1E00);
    put(0x7F00, 0x0600);
    const uint16_t b = get(0x7000);
    // The two reads differ only in the word put at 7E00h before them. Plain memory would give the
    // same word twice.
    if (a == b) return std::nullopt;
    return Found{HERCULES_GS, k1M};
}

// The order is the priority. The Hercules probe is last, so its question appears only when the
// other fourteen found nothing.
constexpr std::array<Probe (*)(), 15> kProbes{ati,       everex, qvision, video7, chips_tech,
                                              trident,   paradise, tseng4000, tseng3000, ahead,
                                              oak,       genoa,  s3,      ncr,    hercules_station};

}  // namespace

Detection detect_chip() {
    Detection d;
    uint16_t board_number = 0;
    for (auto probe : kProbes) {
        if (Probe found = probe()) {
            d.chip = found->chip;
            d.memory = found->memory;
            board_number = found->board_number;
            break;
        }
    }
    // When no probe answers, chip and memory keep the defaults of Detection, and the name is
    // looked up the same way.
    d.long_name = chip_names[d.chip].long_name;
    // The board number replaces the blanks, however many digits it has.
    if (d.chip == EVEREX) d.long_name = "Everex EV" + std::to_string(board_number);
    return d;
}

}  // namespace chipseek
