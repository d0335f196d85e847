// A freshly booted virtual PC and fresh viewer records for every test, with
// a temporary directory as drive C:, and helpers that read the screen back
// through the scanout.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/machine.h"
#include "pc/services/dos.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"

namespace kavo::test {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        ASSERT_TRUE(drive_.make("kavo-spine"));
        root_ = drive_.root();
        boot(board_name());
        reset_records();
    }
    // Starts the machine afresh with another board profile.
    void boot(const std::string& board, uint32_t memory_kb = 640) {
        boot_on(root_, board, false, memory_kb);
    }
    void TearDown() override {
        restore_mode_block();
        reset_records();
        drive_.remove();
    }
    // The built-in mode block describes this board (the default board's
    // VESA BIOS would rebuild the lists).
    virtual std::string board_name() const { return "et4000"; }

    static void reset_records() { reset_viewer_records(); }

    void write_file(const std::string& rel, const std::string& bytes) const { drive_.write(rel, bytes); }
    const std::filesystem::path& root() const { return root_; }

    // DAC entries with 256 distinct colours and palette registers 0..15 as
    // identity, so that a scanned pixel tells its colour index.
    static void distinct_colors() {
        pc::out8(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            pc::out8(0x3C9, static_cast<uint8_t>(i & 0x3F));
            pc::out8(0x3C9, static_cast<uint8_t>(i >> 6));
            pc::out8(0x3C9, 0);
        }
        for (uint16_t r = 0; r < 16; ++r) {
            pc::Regs regs;
            regs.ax = 0x1000;
            regs.bx = static_cast<uint16_t>(r | (r << 8));
            pc::int10(regs);
        }
    }

    // Colour index of a scanned pixel under distinct_colors(); -1 if none.
    static int index_at(const pc::Frame& frame, int x, int y) {
        static const std::map<uint32_t, int> inverse = [] {
            std::map<uint32_t, int> m;
            for (int i = 0; i < 256; ++i) {
                const uint32_t rgb = (uint32_t{pc::dac_to_8bit(static_cast<uint8_t>(i & 0x3F))} << 16) |
                                     (uint32_t{pc::dac_to_8bit(static_cast<uint8_t>(i >> 6))} << 8);
                m[rgb] = i;
            }
            return m;
        }();
        const auto it = inverse.find(scanned_pixel(frame, x, y));
        return it == inverse.end() ? -1 : it->second;
    }

    static std::vector<int> row_at(int x, int y, int count) {
        const pc::Frame frame = scanned_frame();
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(index_at(frame, x + i, y));
        return out;
    }

    static void fill_line(std::initializer_list<uint8_t> bytes) {
        std::size_t i = 0;
        for (uint8_t b : bytes) surface.line_buffer[i++] = b;
    }

private:
    std::filesystem::path root_;
    TempDrive drive_;
};

}  // namespace kavo::test
