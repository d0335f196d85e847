// Chip-set drivers: one row per chip set of the table below (its position
// is mode_selection.chipset_index, the place of the configured chip-set name
// in chipset_names). A row says, as data and a small function, how the
// viewer drives that chip: how a bank is selected and where the read and the
// write bank sit in its bank register, in which units the CRT start address
// counts and where its high bits go, the fix-ups after a mode set, and the
// layout facts general code asks about (the nibble order of packed
// 16-colour bytes, odd banks at 0xB000). General code never compares chip
// indices: it asks current_chipset().
//
// All 29 chip sets are driven; each is tested against the board of pc/video
// that decodes its registers (tests/viewer/display/chip_boards_test.cpp).
// Every bank routine that goes through a VGA index/data pair puts the index
// back: the planar row writer selects the bit mask once and goes on writing
// the data port across a bank change in the middle of a row.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/core/address_space.h"

namespace kavo {

constexpr std::size_t kChipsetCount = 29;

constexpr std::array<std::string_view, kChipsetCount> chipset_names = {
    "GENERIC", "AHEADA",   "AHEADB",  "ATIOLD", "ATINEW",   "CIRRUS", "CHIPSTECH", "EVEREX",
    "EVBIOS",  "GENOA",    "HEADLAND", "OAK",   "PARADISE", "TRI88BR", "TRI88CS", "TRI89",
    "TS3000",  "TS4000",   "TS4000HI", "WD90C", "VIDEO7",   "VESA",   "ZYMOS",     "S3",
    "NCR",     "REALTEK",  "QVISION", "PRIMUS", "ACUMOS"};

enum Chipset : int16_t {
    GENERIC = 0, AHEADA, AHEADB, ATIOLD, ATINEW, CIRRUS, CHIPSTECH, EVEREX, EVBIOS, GENOA,
    HEADLAND, OAK, PARADISE, TRI88BR, TRI88CS, TRI89, TS3000, TS4000, TS4000HI, WD90C, VIDEO7,
    VESA, ZYMOS, S3, NCR, REALTEK, QVISION, PRIMUS, ACUMOS
};

// Index of a chip-set name (exact, upper case); 0 (GENERIC) when unknown.
int16_t find_chipset(std::string_view name);

// A bank register that holds the read and the write bank side by side:
// value = fixed OR (bank AND mask) << write_shift OR (bank AND mask) <<
// read_shift. E.g. TS4000: mask 15, shifts 0 and 4 (bank x 17).
struct BankRegister {
    uint8_t mask = 0;
    uint8_t write_shift = 0;
    uint8_t read_shift = 0;
    uint8_t fixed = 0;

    constexpr uint8_t value(uint8_t bank) const {
        const auto b = static_cast<unsigned>(bank & mask);
        return static_cast<uint8_t>(fixed | b << write_shift | b << read_shift);
    }
};

// The register pairs a chip's start bits live in (Ati: the extended
// registers at the port the ATI ROM names).
enum class RegisterGroup : uint8_t { None, Sequencer, Graphics, Crtc, Ati };

// Where the CRT start address bits 16-18 (h) go: register `index` of
// `group` becomes (its old value AND keep) OR (h AND mask) << shift; with
// keep 0 it is written without being read.
struct StartBits {
    RegisterGroup group = RegisterGroup::None;
    uint8_t index = 0;
    uint8_t keep = 0;
    uint8_t mask = 0;
    uint8_t shift = 0;
};

struct ChipsetDriver;
using BankFunction = void (*)(const ChipsetDriver& chip, uint8_t bank);

struct ChipsetDriver {
    std::string_view name;
    // Selects display-memory bank `bank` (0..bank_count-1); none: the chip
    // needs nothing programmed.
    BankFunction program_bank = nullptr;
    BankRegister bank_register{};  // the read and write banks in one register byte
    StartBits start_bits{};        // display start bits 16-18
    // Byte-per-pixel layouts count the CRT start address in units of this
    // many bytes (double words; eight bytes on the older ATI and Tseng chips).
    uint8_t start_unit = 4;
    // Fix-ups after the BIOS set-mode call with this AX; none: nothing.
    void (*after_mode_set)(uint16_t ax) = nullptr;
    bool packed_nibbles_swapped = false;  // packed 16 colours: the left pixel in the low nibble
    bool odd_banks_high = false;          // odd banks are shown through 0xB000
};

extern const std::array<ChipsetDriver, kChipsetCount> chipset_drivers;

// The driver of mode_selection.chipset_index (GENERIC's for an index
// outside the table).
const ChipsetDriver& current_chipset();

struct ChipsetState {
    uint8_t window_a = 0;            // VESA window A of the current mode is programmed
    uint8_t window_b = 0;            // VESA window B
    uint16_t ati_port = 0;           // ATI extended-register port (word at C000:0010)
    pc::FarPtr bios_bank_routine{};  // EVBIOS bank routine (int 10h AX=7000h, BX=4)
    uint8_t fetched = 0;             // the two above have been fetched
};

extern ChipsetState chipset_state;

// The ATI extended-register port as the video BIOS ROM names it (the word
// at C000:0010).
uint16_t rom_ati_port();

// Selects display-memory bank `bank` (already reduced to 0..bank_count-1)
// for the current chip set; select_bank calls it when a bank changes.
void program_bank(uint8_t bank);

// 32-bit CRTC start address: CR 0x0D/0x0C and the chip's high bits.
void set_display_start(uint32_t address);

// Chip fix-ups after the BIOS set-mode call with this AX.
void after_mode_set(uint16_t ax);

}  // namespace kavo
