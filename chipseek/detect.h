// Chip detection: the probes in their fixed order, each a BIOS call, a
// register read-back or a look into the video BIOS; the first that succeeds
// names the chip and its memory.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace chipseek {

enum Chip : int16_t {
    NON_DETECTABLE = 0, AHEAD_A, AHEAD_B, ATI_REV1, ATI_REV3, CIRRUS, CHIPS_TECH, EVEREX, GENOA, HEADLAND, OAK,
    PARADISE, TRIDENT_8800BR, TRIDENT_8800CS, TRIDENT_8900, TSENG_3000, TSENG_4000, WESTERN_DIGITAL, VIDEO7, VESA,
    ZYMOS, S3, HERCULES_GS, NCR, REALTEK, QVISION
};

struct ChipName {
    std::string_view long_name;   // the console's name
    std::string_view short_name;  // the configuration name, first line of the report
};

// By Chip. Some entries are never a probe's result; they keep the table in
// step with the configuration names.
extern const std::array<ChipName, 26> chip_names;

struct Detection {
    Chip chip = NON_DETECTABLE;
    int16_t memory = 0;     // units of 256 KB
    std::string long_name;  // the table's, with the Everex board number filled in
};

// Runs the probes. The last one (a Hercules Graphics Station) can hang
// other hardware, so it asks first and runs only after 'Y' or 'y'.
Detection detect_chip();

}  // namespace chipseek
