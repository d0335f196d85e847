// Chip-set drivers: bank selection, display start and the fix-ups some chips
// need after a mode set, indexed by the position of the configured chip-set
// name in the table below.
//
// Modelled now: GENERIC and CIRRUS (no banking), TS3000, TS4000 and
// TS4000HI (segment select port 0x3CD, display start high bits), VESA
// (function 4F05h on window A and/or B). The other chips of the table are
// accepted by name; their bank and display-start routines do nothing yet.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace kavo {

constexpr std::array<std::string_view, 29> chipset_names = {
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

struct ChipsetState {
    uint8_t window_a = 0;    // VESA window A of the current mode is programmed
    uint8_t window_b = 0;    // VESA window B
};

extern ChipsetState chipset_state;

// Selects display-memory bank `bank` (already reduced to 0..bank_count-1)
// for the chip set mode_selection.chipset_index.
void program_bank(uint8_t bank);

// 32-bit CRTC start address: CR 0x0D/0x0C and the chip's high bits.
void set_display_start(uint32_t address);

// Chip fix-ups after the BIOS set-mode call with this AX.
void after_mode_set(uint16_t ax);

}  // namespace kavo
