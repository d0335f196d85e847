// A board's configuration file put into the viewer's mode block as the
// configurator would write it (the board files keep their lists in order).
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tests/pc/video/board_file.h"
#include "viewer/display/modes.h"

namespace kavo::test {

// Turns a board file's text and number lines into the viewer's mode block. configure_mode_block
// copies the names and bank count, then sorts each mode line by its kind into one of three lists,
// with mode_entry_of building the entry. A line of fewer than 14 numbers gives an entry of zeros;
// the two window numbers may be left out and then count as 1 and 0.
inline ModeEntry mode_entry_of(const std::vector<long>& n) {
    ModeEntry e{};
    if (n.size() < 14) return e;
    e.kind = static_cast<uint8_t>(n[0]);
    e.dac_palette = static_cast<uint8_t>(n[1]);
    e.reg_ax = static_cast<uint16_t>(n[2]);
    e.reg_bx = static_cast<uint16_t>(n[3]);
    e.reg_cx = static_cast<uint16_t>(n[4]);
    e.reg_dx = static_cast<uint16_t>(n[5]);
    e.width = static_cast<uint16_t>(n[6]);
    e.height = static_cast<uint16_t>(n[7]);
    e.colors = static_cast<uint16_t>(n[8]);
    e.bytes_per_line = static_cast<uint16_t>(n[9]);
    e.lines = static_cast<uint16_t>(n[10]);
    e.granularity_kb = static_cast<uint8_t>(n[11]);
    e.planes = static_cast<uint8_t>(n[12]);
    e.banks = static_cast<uint8_t>(n[13]);
    e.window_a = static_cast<uint8_t>(n.size() > 14 ? n[14] : 1);
    e.window_b = static_cast<uint8_t>(n.size() > 15 ? n[15] : 0);
    return e;
}

// Cuts the text so that a zero byte always ends it: a field of 16 holds 15 characters. The field
// must not be empty, or size() - 1 wraps round.
inline void set_block_text(std::span<char> field, const std::string& text) {
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size() - 1));
}

// Board name, chip set, banks and the three lists from the file.
inline void configure_mode_block(const pc::test::BoardFile& f) {
    // A file too short leaves the block as it was.
    if (f.lines.size() < 4) return;
    ModeStructures& m = mode_structures();
    set_block_text(m.board_name, f.lines[0]);
    set_block_text(m.chipset_name, f.lines[1]);
    m.board_banks = static_cast<uint16_t>(pc::test::line_numbers(f.lines[2]).at(0));
    m.list_256 = {};
    m.list_16 = {};
    m.list_hi = {};
    std::array<size_t, 3> used{};
    for (const std::vector<long>& n : f.modes()) {
        const size_t list = n[0] == 1 ? 0 : n[0] == 0 ? 1 : 2;
        ModeList& l = list == 0 ? m.list_256 : list == 1 ? m.list_16 : m.list_hi;
        // Modes beyond a list's size are dropped, while the other lists go on filling.
        if (used[list] < l.size()) l[used[list]++] = mode_entry_of(n);
    }
}

}  // namespace kavo::test
