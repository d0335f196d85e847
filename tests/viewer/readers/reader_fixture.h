// Reader tests on a booted virtual PC, for every reader: a temporary
// directory as drive C:, fresh viewer records, the start-up checks done,
// picture files written there and shown through show_file, the screen read
// back through the scanout, and peer tools (giflib, ImageMagick, netpbm) run
// in that directory to make and decode pictures. Tests that need no drive
// and no screen use the reader kit (tests/kit/reader_kit.h) instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/peer_pictures.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/settings.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::test {

// Appends a 16-bit little-endian value to a file the test writes.
inline void put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}


inline std::vector<uint8_t> read_host_file(const std::filesystem::path& p) { return read_bytes(p); }

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        ASSERT_TRUE(drive_.make("kavo-reader"));
        root_ = drive_.root();
        boot_on(root_, "default");
        reset_records();
        check_display();
        scan_mode_lists();
    }
    void TearDown() override {
        restore_mode_block();
        reset_records();
        drive_.remove();
    }

    static void reset_records() { reset_viewer_records(); }

    std::filesystem::path path(const std::string& name) const { return root_ / name; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs a shell command in the test directory; true when it succeeded.
    bool run(const std::string& command) const {
        const std::string line = "cd '" + root_.string() + "' && ( " + command + " ) >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    // The screen as 0xRRGGBB, `width` x `height` pixels from (x, y).
    static std::vector<uint32_t> screen(int x, int y, int width, int height) {
        const pc::Frame frame = scanned_frame();
        std::vector<uint32_t> out;
        for (int r = y; r < y + height; ++r) {
            for (int c = x; c < x + width; ++c) {
                const bool inside = r < frame.height && c < frame.width;
                out.push_back(inside ? scanned_pixel(frame, c, r) : 0xFF000000);
            }
        }
        return out;
    }

    // RGB triplets as the screen shows them through the 6-bit DAC.
    static std::vector<uint32_t> as_displayed(const std::vector<uint8_t>& rgb) {
        std::vector<uint32_t> out;
        const auto dac = [](uint8_t c) { return uint32_t{pc::dac_to_8bit(static_cast<uint8_t>(c >> 2))}; };
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            out.push_back(dac(rgb[i]) << 16 | dac(rgb[i + 1]) << 8 | dac(rgb[i + 2]));
        }
        return out;
    }

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    TempDrive drive_;
};

}  // namespace kavo::test
