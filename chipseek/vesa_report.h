// The VESA part of the report: the BIOS's version, memory and OEM string,
// and the mode list in the terms of the viewer's mode records.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "chipseek/report.h"

namespace chipseek {

// One mode as the viewer's 26-byte mode record describes it.
struct ModeRecord {
    uint8_t kind = 0;  // 0 = 16 colours, 1 = 256, 2 = 32K, 3 = 64K, 4 = 24-bit, 5 = 32-bit
    uint8_t dac = 0;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t width = 0, height = 0;
    uint16_t colors = 0;
    uint16_t bytes_per_line = 0;
    uint16_t lines = 0;
    uint8_t granularity_kb = 0;
    uint8_t planes = 0;
    uint8_t banks = 0;
    uint8_t window_a = 0, window_b = 0;
    uint8_t extended = 0;
};
static_assert(sizeof(ModeRecord) == 26);

// The list ends at the first record whose height is 0, so 30 records hold
// at most 29 modes.
constexpr size_t kModeRecords = 30;
constexpr size_t kMaxModes = kModeRecords - 1;
// A mode list with no end mark is read no further than this.
constexpr size_t kMaxModeNumbers = 256;

// Writes the VESA lines to the console and the report. `buffers` is the
// segment of 38 paragraphs of conventional memory for the BIOS calls.
// Returns 0, or -2 when there was no memory for the mode list (the report
// then ends after the OEM line).
int16_t vesa_report(Report& out, uint16_t buffers);

// Paragraphs vesa_report needs at `buffers`.
constexpr uint16_t kBufferParagraphs = 38;

}  // namespace chipseek
