// The whole state of the display board as a program can change it (display
// memory, every register, the latches and the bank windows), taken and put
// back, and compared with what another sequence of accesses left.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/video/adapter.h"

namespace pc::test {

// Copies the global adapter's state into a value with take and writes it back with restore, so
// that two access sequences can start from the same point; difference then names the first part in
// which their results disagree. The fields are listed by hand in all three, so a new adapter field
// has to be added to each. The register groups have a fixed order that restore and the names in
// difference follow.
struct BoardState {
    std::vector<uint8_t> vram;
    std::array<RegisterGroup, 5> groups{};  // seq, gc, crtc, attr, ext
    std::array<uint8_t, 8> chip_ports{};
    std::array<uint8_t, 8> chip_state{};
    std::array<uint8_t, 4> latch{};
    uint32_t read_base = 0, write_base = 0;
    uint8_t misc_output = 0, attr_index = 0, feature = 0;
    // The attribute port takes index and data in turn; without this flag, a restored board could
    // take the next index for data.
    bool attr_data_next = false;

    static BoardState take() {
        const Adapter& a = adapter;
        BoardState s;
        s.vram.assign(a.vram.data(), a.vram.data() + a.vram.size());
        s.groups = {a.seq, a.gc, a.crtc, a.attr, a.ext};
        s.chip_ports = a.chip_ports;
        s.chip_state = a.chip_state;
        s.latch = a.latch;
        s.read_base = a.read_base;
        s.write_base = a.write_base;
        s.misc_output = a.misc_output;
        s.attr_index = a.attr_index;
        s.feature = a.feature;
        s.attr_data_next = a.attr_data_next;
        return s;
    }

    void restore() const {
        Adapter& a = adapter;
        // Copies as many bytes as were taken and resizes nothing, so the adapter must have at
        // least that much memory, as it does with the same board booted.
        std::copy(vram.begin(), vram.end(), a.vram.data());
        // Registers are assigned directly and not written through their ports, so no lock or side
        // effect of a port access comes into play.
        a.seq = groups[0];
        a.gc = groups[1];
        a.crtc = groups[2];
        a.attr = groups[3];
        a.ext = groups[4];
        a.chip_ports = chip_ports;
        a.chip_state = chip_state;
        a.latch = latch;
        a.read_base = read_base;
        a.write_base = write_base;
        a.misc_output = misc_output;
        a.attr_index = attr_index;
        a.feature = feature;
        a.attr_data_next = attr_data_next;
    }
};

// Where two states differ, in words ("" when they are the same).
inline std::string difference(const BoardState& a, const BoardState& b) {
    if (a.vram != b.vram) {
        // The planes are interleaved, so byte 4099 is reported as plane offset 1024, plane 3. Both
        // states must come from equally large memories, since mismatch walks the second by the
        // length of the first.
        const auto at = std::mismatch(a.vram.begin(), a.vram.end(), b.vram.begin()).first - a.vram.begin();
        return "display memory at plane offset " + std::to_string(at / 4) + " plane " + std::to_string(at % 4) + ": " +
               std::to_string(a.vram[static_cast<size_t>(at)]) + " against " + std::to_string(b.vram[static_cast<size_t>(at)]);
    }
    constexpr std::array<const char*, 5> names{"sequencer", "graphics", "CRTC", "attribute", "chip"};
    for (size_t g = 0; g < a.groups.size(); ++g) {
        // The index is compared before the values, so a sequence that leaves only another register
        // selected is reported as that.
        if (a.groups[g].index != b.groups[g].index) return std::string(names[g]) + " index";
        for (size_t i = 0; i < 256; ++i)
            if (a.groups[g].value[i] != b.groups[g].value[i])
                return std::string(names[g]) + " register " + std::to_string(i) + ": " +
                       std::to_string(a.groups[g].value[i]) + " against " + std::to_string(b.groups[g].value[i]);
    }
    if (a.chip_ports != b.chip_ports) return "chip ports";
    if (a.chip_state != b.chip_state) return "chip state";
    if (a.latch != b.latch) return "latches";
    if (a.read_base != b.read_base || a.write_base != b.write_base) return "bank windows";
    if (a.misc_output != b.misc_output || a.attr_index != b.attr_index || a.feature != b.feature ||
        a.attr_data_next != b.attr_data_next)
        return "misc output, attribute index or feature control";
    return "";
}

}  // namespace pc::test
