// The chip-set driver table: per chip the bank routine, the bank register
// layout, the display start's high bits and units, and the fix-ups after a
// mode set; and the operations that go through the table.
#include "viewer/display/chipset.h"

#include <algorithm>
#include <bit>

#include "pc/core/far_call.h"
#include "pc/core/regs.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/display/vga_registers.h"
#include "viewer/runtime/settings.h"

namespace kavo {

// Holds the values fetch_once caches and the window flags that bank_vesa reads.
ChipsetState chipset_state;

namespace {

using vga::read_register;
using vga::write_register;

constexpr uint16_t kSeq = vga::kSequencerIndex, kGc = vga::kGraphicsIndex, kCrtc = vga::kCrtIndex;
// The misc output register is read at one port and written at another.
constexpr uint16_t kMiscRead = 0x3CC, kMiscWrite = 0x3C2;
constexpr uint8_t kMiscPage = 0x20;  // misc output bit 5
constexpr uint16_t kTsengSegmentSelect = 0x3CD;
constexpr uint16_t kOakIndex = 0x3DE;
constexpr uint16_t kChipsTechIndex = 0x3D6;
constexpr uint16_t kBiosSegment = 0xC000;
constexpr uint16_t kAtiPortOffset = 0x0010;

// ---- Register helpers ----

// The index of a VGA index/data pair, put back when the routine ends.
class KeepIndex {
public:
    // Saves which register is selected, not its contents, so code that had chosen an index before
    // a bank change can still use the data port afterwards.
    explicit KeepIndex(uint16_t port) : port_(port), index_(pc::in8(port)) {}
    ~KeepIndex() { pc::out8(port_, index_); }
    KeepIndex(const KeepIndex&) = delete;
    KeepIndex& operator=(const KeepIndex&) = delete;

private:
    uint16_t port_;
    uint8_t index_;
};

// Register `index` of the pair at `port` becomes (old AND keep) OR set.
void modify(uint16_t port, uint8_t index, uint8_t keep, uint8_t set) {
    // With keep 0xFF bits are only added. With keep 0xF9 and set 0x04, an old value of 0xFF
    // becomes 0xFD.
    write_register(port, index, static_cast<uint8_t>((read_register(port, index) & keep) | set));
}

// Misc output page bit (5) set or cleared.
void misc_page(bool on) {
    // The other bits are written back as read, because this register also holds settings such as
    // the clock select.
    const uint8_t m = pc::in8(kMiscRead);
    pc::out8(kMiscWrite, on ? static_cast<uint8_t>(m | kMiscPage) : static_cast<uint8_t>(m & ~kMiscPage));
}

uint8_t factor() { return screen_mode.granularity_factor; }

}  // namespace

uint16_t rom_ati_port() { return pc::read16(pc::linear(kBiosSegment, kAtiPortOffset)); }

namespace {

// The ATI extended-register port and the EVBIOS bank routine are fetched
// once, on first use.
void fetch_once() {
    // The flag goes up before the work, so the fetch is tried once whatever it yields. Both values
    // come together: the first ATI register access also makes the EVBIOS call, which returns its
    // routine in ES:DI.
    if (chipset_state.fetched) return;
    chipset_state.fetched = 1;
    chipset_state.ati_port = rom_ati_port();
    pc::Regs r;
    r.ax = 0x7000;
    r.bx = 4;
    pc::int10(r);
    chipset_state.bios_bank_routine = pc::FarPtr{r.di, r.es};
}

uint16_t index_port(RegisterGroup group) {
    switch (group) {
        case RegisterGroup::Sequencer: return kSeq;
        case RegisterGroup::Graphics: return kGc;
        case RegisterGroup::Ati:
            fetch_once();
            return chipset_state.ati_port;
        default:
            // RegisterGroup::None would land here too; set_display_start leaves before asking for
            // a port in that case.
            return kCrtc;
    }
}

// ---- Bank routines (b already reduced to the board's banks) ----

using Chip = ChipsetDriver;

void bank_ahead_a(const Chip&, uint8_t b) {
    KeepIndex gc(kGc);
    modify(kGc, 0x0F, 0xFF, 0x20);
    // The bank's lowest bit goes to the misc page bit and the rest to GC 0Dh: bank 5 sets the page
    // bit and writes 2.
    misc_page(b & 1);
    write_register(kGc, 0x0D, static_cast<uint8_t>(b / 2));
}

void bank_ahead_b(const Chip& chip, uint8_t b) {
    KeepIndex gc(kGc);
    modify(kGc, 0x0F, 0xFF, 0x20);
    // Unlike bank_ahead_a, the whole bank goes into one register, once in each nibble: bank 3
    // writes 0x33.
    write_register(kGc, 0x0D, chip.bank_register.value(b));
}

// The mode's AX byte 55h (1024x768 in 16 colours) runs the read and write
// banks together.
void bank_ati(const Chip&, uint8_t b) {
    const uint16_t port = index_port(RegisterGroup::Ati);
    // The bank sits in bits 1-4 and the other bits are kept: bank 3 contributes 0x06.
    auto v = static_cast<uint8_t>((read_register(port, 0xB2) & 0xE1) | (b * 2));
    if ((screen_mode.reg_ax & 0xFF) == 0x55) {
        // The kept bits must go before the rotation, or they would be mixed into the second copy
        // of the bank. Bank 3 gives 0x06, rotated 0x60, together 0x66; bank 8 gives 0x10, rotated
        // 0x01, together 0x11.
        v &= 0x1E;
        v |= std::rotr(v, 4);
    }
    write_register(port, 0xB2, v);
}

void bank_chips_tech(const Chip&, uint8_t b) {
    // Port 103h is written while bit 4 of port 46E8h is on; the third write drops that bit again
    // before the extension registers are used.
    pc::out8(0x46E8, 0x18);
    pc::out8(0x103, 0x80);
    pc::out8(0x46E8, 0x08);
    auto v = static_cast<uint8_t>(b * factor());
    // In 16 colours the register value is four times as large: with a factor of 4, bank 2 gives 32
    // instead of 8. Values above 63 would spill into the two bits that the last write means to
    // keep.
    if (!settings.color256) v = static_cast<uint8_t>(v * 4);
    modify(kChipsTechIndex, 0x0B, 0xFF, 0x01);
    modify(kChipsTechIndex, 0x10, 0xC0, v);
}

void bank_everex(const Chip&, uint8_t b) {
    KeepIndex seq(kSeq);
    // Bit 0 of the bank goes to bit 7 of SEQ 08h and bit 1, inverted, to the misc page bit. Bank 0
    // thus sets the page bit and bank 3 clears it; higher bank bits are not used.
    modify(kSeq, 0x08, 0x7F, static_cast<uint8_t>((b & 1) << 7));
    misc_page(!(b & 2));
}

void bank_evbios(const Chip&, uint8_t b) {
    // Must come before the far call, which goes through the pointer fetched here. The routine
    // takes the bank in DL.
    fetch_once();
    pc::Regs r;
    r.set_dl(b);
    pc::far_call(chipset_state.bios_bank_routine, r);
}

void bank_genoa(const Chip& chip, uint8_t b) {
    KeepIndex seq(kSeq);
    // Bit 7 of the register survives; bank 2 puts 0x40 + 18 = 0x52 in the rest.
    modify(kSeq, 0x06, 0x80, chip.bank_register.value(b));
}

void bank_headland(const Chip&, uint8_t b) {
    KeepIndex seq(kSeq);
    // 0xEA opens the extension registers, so it has to precede the accesses to SEQ F6h, F9h and
    // FCh.
    write_register(kSeq, 0x06, 0xEA);
    modify(kSeq, 0xFC, 0xF9, 0x04);
    auto t = static_cast<uint8_t>(b * 4);
    // In 256 colours the bank is spread over three places: bit 0 to SEQ F9h, bit 1 to the misc
    // page bit, bits 2-3 to SEQ F6h. In 16 colours bits 0-1 go straight to SEQ F6h, moved up by
    // the multiplication.
    if (settings.color256) {
        misc_page(b & 2);
        modify(kSeq, 0xF9, 0xFE, b & 1);
        t = b;
    }
    const auto high = static_cast<uint8_t>(t & 0x0C);
    // The two bank bits are written twice, at bits 2-3 and at bits 0-1: 256-colour bank 6 and
    // 16-colour bank 1 both have high = 4 and set 0xC5.
    modify(kSeq, 0xF6, 0x70, static_cast<uint8_t>(0xC0 | high | (high / 4)));
}

void bank_oak(const Chip& chip, uint8_t b) { write_register(kOakIndex, 0x11, chip.bank_register.value(b)); }

// PARADISE, WD90C.
void bank_paradise(const Chip&, uint8_t b) {
    KeepIndex gc(kGc);
    // Unlocks the extended graphics registers; the bank write to GC 09h depends on it.
    write_register(kGc, 0x0F, 0x05);
    write_register(kGc, 0x09, static_cast<uint8_t>(b * factor()));
}

// 128 KB map at A000: odd banks show at B000.
void bank_trident_br(const Chip&, uint8_t b) {
    KeepIndex gc(kGc);
    KeepIndex seq(kSeq);
    modify(kGc, 0x06, 0xF3, 0x00);
    write_register(kSeq, 0x0B, b);
    // Bit 1 of the bank is inverted into the misc page bit and bit 2 goes to bit 1 of SEQ 0Eh.
    // Bank 6 clears the page bit and sets the SEQ bit.
    misc_page(!(b & 2));
    modify(kSeq, 0x0E, 0xF9, static_cast<uint8_t>(((b >> 2) & 1) << 1));
}

// TRI88CS, TRI89: reading SEQ 0Bh selects the new register set.
void bank_trident_new(const Chip&, uint8_t b) {
    KeepIndex gc(kGc);
    KeepIndex seq(kSeq);
    // Selects the 64 KB map at A000, where bank_trident_br selects 128 KB.
    modify(kGc, 0x06, 0xF3, 0x04);
    (void)read_register(kSeq, 0x0B);
    // Bit 1 of the bank is stored inverted: bank 0 writes 2 and bank 2 writes 0. The read just
    // above must come first, as it chooses the register set this write reaches.
    modify(kSeq, 0x0E, 0xF0, static_cast<uint8_t>(b ^ 2));
}

// TS3000, TS4000, TS4000HI: the segment select port.
void bank_tseng(const Chip& chip, uint8_t b) { pc::out8(kTsengSegmentSelect, chip.bank_register.value(b)); }

void bank_video7(const Chip&, uint8_t b) {
    pc::Regs r;
    // The BIOS takes the bank in AL: bank 3 calls with AX = 0503h.
    r.ax = static_cast<uint16_t>(0x0500 | b);
    pc::int10(r);
}

// Function 4F05h, window position in granularity units, on the windows
// the mode has.
void bank_vesa(const Chip&, uint8_t b) {
    // Kept in 16 bits, so large products are not cut to a byte: bank 20 with a factor of 16 is
    // position 320.
    const auto position = static_cast<uint16_t>(b * factor());
    for (uint16_t window = 0; window < 2; ++window) {
        // Each window present gets the same position, so reads and writes meet the same bank even
        // when they use separate windows.
        if (!(window == 0 ? chipset_state.window_a : chipset_state.window_b)) continue;
        pc::Regs r;
        r.ax = 0x4F05;
        r.bx = window;
        r.dx = position;
        pc::int10(r);
    }
}

void bank_zymos(const Chip&, uint8_t b) {
    KeepIndex seq(kSeq);
    (void)read_register(kSeq, 0x0B);
    // The same inverted bit as in bank_trident_new, but the whole register is written and its
    // upper bits are not kept.
    write_register(kSeq, 0x0E, static_cast<uint8_t>(b ^ 2));
}

// Banking only past 320 pixels in 256 colours (640 in 16).
void bank_s3(const Chip&, uint8_t b) {
    // Modes up to these widths fit one 64 KB bank: 320 x 200 in 256 colours takes 64000 bytes, 640
    // x 480 in 16 colours 38400 per plane.
    const uint16_t narrowest = settings.color256 ? 320 : 640;
    if (screen_mode.screen_width <= narrowest) return;
    KeepIndex crtc(kCrtc);
    // CRTC 35h is among the registers that after_s3 unlocks, so that fix-up must have run since
    // the mode set.
    modify(kCrtc, 0x35, 0xF0, b);
}

void bank_ncr(const Chip&, uint8_t b) {
    KeepIndex seq(kSeq);
    // The bank start is a 16-bit number split over two registers, high byte first. Bank 3 is 3072,
    // written as 0x0C and 0x00; from bank 64 on the product would no longer fit.
    const auto offset = static_cast<uint16_t>(b * 1024);
    write_register(kSeq, 0x18, static_cast<uint8_t>(offset >> 8));
    write_register(kSeq, 0x19, static_cast<uint8_t>(offset));
}

void bank_realtek(const Chip&, uint8_t b) { pc::out8(0x3D7, b); }

void bank_qvision(const Chip&, uint8_t b) {
    KeepIndex gc(kGc);
    write_register(kGc, 0x45, static_cast<uint8_t>(b * factor()));
}

void bank_primus(const Chip&, uint8_t b) {
    pc::out8(0x3D6, b);
    pc::out8(0x3D7, b);
}

void bank_acumos(const Chip&, uint8_t b) {
    KeepIndex seq(kSeq);
    KeepIndex gc(kGc);
    // 0x12 unlocks the extension registers and must precede the bank write to GC 09h.
    write_register(kSeq, 0x06, 0x12);
    write_register(kGc, 0x09, b);
}

// ---- Fix-ups after a mode set ----

void after_s3(uint16_t) {
    write_register(kCrtc, 0x38, 0x48);  // unlock
    modify(kCrtc, 0x32, 0xFF, 0x40);
    modify(kCrtc, 0x31, 0xFF, 0x01);
}

void after_ncr(uint16_t) {
    // The extension bit in SEQ 05h goes on first; SEQ 1Eh here and the bank registers SEQ 18h and
    // 19h are used after it.
    modify(kSeq, 0x05, 0xFF, 0x01);
    modify(kSeq, 0x1E, 0xFF, 0x18);
}

void after_qvision(uint16_t ax) {
    // AX 3 is the 80-column text mode, whose memory map must stay as the BIOS set it; the last
    // line would move the map to A000.
    if (ax == 3) return;
    modify(kGc, 0x0F, 0xF8, 0x05);
    modify(kGc, 0x06, 0xF3, 0x00);
}

// ---- Data ----

constexpr BankRegister kNibbles{.mask = 15, .write_shift = 0, .read_shift = 4};               // b x 17
constexpr BankRegister kTriplets{.mask = 7, .write_shift = 0, .read_shift = 3, .fixed = 0x40};  // 0x40 + b x 9

// The values after the index are keep, mask and shift. A keep of 0 makes set_display_start write
// the whole register without reading it.
constexpr StartBits kCr23Bit1{RegisterGroup::Crtc, 0x23, 0, 1, 1};  // (h AND 1) x 2
constexpr StartBits kCr33{RegisterGroup::Crtc, 0x33, 0, 7, 0};

}  // namespace

// In the order of chipset_names.
const std::array<ChipsetDriver, kChipsetCount> chipset_drivers = {{
    {.name = "GENERIC"},
    {.name = "AHEADA", .program_bank = bank_ahead_a},
    {.name = "AHEADB", .program_bank = bank_ahead_b, .bank_register = kNibbles},
    {.name = "ATIOLD",
     .program_bank = bank_ati,
     .start_bits = {RegisterGroup::Ati, 0xB0, 0xBF, 1, 6},
     .start_unit = 8},
    {.name = "ATINEW",
     .program_bank = bank_ati,
     .start_bits = {RegisterGroup::Ati, 0xB0, 0x3F, 3, 6},
     .start_unit = 8},
    {.name = "CIRRUS"},
    {.name = "CHIPSTECH", .program_bank = bank_chips_tech},
    {.name = "EVEREX", .program_bank = bank_everex, .start_bits = kCr23Bit1},
    {.name = "EVBIOS", .program_bank = bank_evbios},
    {.name = "GENOA", .program_bank = bank_genoa, .bank_register = kTriplets, .start_bits = kCr23Bit1},
    {.name = "HEADLAND", .program_bank = bank_headland},
    {.name = "OAK", .program_bank = bank_oak, .bank_register = kNibbles},
    {.name = "PARADISE", .program_bank = bank_paradise},
    {.name = "TRI88BR", .program_bank = bank_trident_br, .odd_banks_high = true},
    {.name = "TRI88CS", .program_bank = bank_trident_new},
    {.name = "TRI89", .program_bank = bank_trident_new},
    {.name = "TS3000",
     .program_bank = bank_tseng,
     .bank_register = kTriplets,
     .start_bits = kCr23Bit1,
     .start_unit = 8},
    {.name = "TS4000", .program_bank = bank_tseng, .bank_register = kNibbles, .start_bits = kCr33},
    {.name = "TS4000HI", .program_bank = bank_tseng, .bank_register = kNibbles, .start_bits = kCr33},
    {.name = "WD90C", .program_bank = bank_paradise},
    {.name = "VIDEO7", .program_bank = bank_video7},
    {.name = "VESA", .program_bank = bank_vesa},
    {.name = "ZYMOS", .program_bank = bank_zymos, .start_bits = {RegisterGroup::Crtc, 0x1E, 0xDF, 1, 5}},
    {.name = "S3",
     .program_bank = bank_s3,
     .start_bits = {RegisterGroup::Crtc, 0x31, 0xCF, 7, 4},
     .after_mode_set = after_s3,
     .packed_nibbles_swapped = true},
    {.name = "NCR",
     .program_bank = bank_ncr,
     .start_bits = {RegisterGroup::Crtc, 0x31, 0xF0, 7, 0},
     .after_mode_set = after_ncr},
    {.name = "REALTEK", .program_bank = bank_realtek},
    {.name = "QVISION", .program_bank = bank_qvision, .after_mode_set = after_qvision},
    {.name = "PRIMUS", .program_bank = bank_primus, .start_bits = {RegisterGroup::Graphics, 0x21, 0xF8, 7, 0}},
    {.name = "ACUMOS", .program_bank = bank_acumos},
}};

int16_t find_chipset(std::string_view name) {
    // The position in chipset_names is used as the index into chipset_drivers, so a new chip needs
    // an entry at the same place in both. An unknown name gives GENERIC.
    const auto it = std::find(chipset_names.begin(), chipset_names.end(), name);
    if (it == chipset_names.end()) return GENERIC;
    return static_cast<int16_t>(it - chipset_names.begin());
}

const ChipsetDriver& current_chipset() {
    const int16_t index = mode_selection.chipset_index;
    // The sign is tested before the cast, which would turn a negative index into a huge one. The
    // GENERIC entry has no bank routine, start bits or fix-up, so the operations below then do
    // only their plain VGA part.
    if (index < 0 || static_cast<std::size_t>(index) >= chipset_drivers.size()) return chipset_drivers[GENERIC];
    return chipset_drivers[static_cast<std::size_t>(index)];
}

void program_bank(uint8_t bank) {
    const ChipsetDriver& chip = current_chipset();
    // The driver entry is passed along because chips share routines: bank_tseng serves three
    // entries with two register layouts. The bank is not range-checked here.
    if (chip.program_bank != nullptr) chip.program_bank(chip, bank);
}

// The address is already in the chip's own units; start_unit is not applied here. Its low 16 bits
// go to the standard CRTC registers and bits 16-18 to the chip's own register, if it has one.
void set_display_start(uint32_t address) {
    write_register(kCrtc, vga::kStartAddressLow, static_cast<uint8_t>(address));
    write_register(kCrtc, vga::kStartAddressHigh, static_cast<uint8_t>(address >> 8));
    const StartBits& bits = current_chipset().start_bits;
    if (bits.group == RegisterGroup::None) return;
    const auto high = static_cast<unsigned>((address >> 16) & 7);
    const uint16_t port = index_port(bits.group);
    // On ATINEW, address 0x2A000 has high = 2; mask 3 and shift 6 turn that into 0x80, and keep
    // 0x3F preserves the lower six bits of the register.
    const auto value = static_cast<uint8_t>((high & bits.mask) << bits.shift);
    if (bits.keep == 0) write_register(port, bits.index, value);
    else modify(port, bits.index, bits.keep, value);
}

// Takes the AX value of the mode just set, so that a fix-up can leave some modes alone, as
// after_qvision does.
void after_mode_set(uint16_t ax) {
    const ChipsetDriver& chip = current_chipset();
    if (chip.after_mode_set != nullptr) chip.after_mode_set(ax);
}

}  // namespace kavo
