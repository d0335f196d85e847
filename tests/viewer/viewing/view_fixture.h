// Viewing-loop tests on a booted virtual PC: a temporary directory as drive
// C:, pictures made by ImageMagick at test time and shown through show_file,
// and a host that plays a script of keys whenever the program waits for one
// (the run ends when the script is used up, so a test never hangs).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/video/ports.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/key_script_host.h"
#include "tests/viewer/common/peer_pictures.h"
#include "tests/viewer/common/screen_readback.h"
#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/gif.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/writer.h"

namespace kavo::test {

constexpr int kScriptUsedUp = 99;  // exit code when the loop wants more keys than the script has

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool(imagemagick().c_str())) GTEST_SKIP() << "ImageMagick is needed";
        pristine_mode_block();
        ASSERT_TRUE(drive_.make("kavo-view"));
        root_ = drive_.root();
        boot_on(root_, "default", with_mouse());
        pc::set_host(&host_);
        reset_records();
        settings.vga_present = 1;
        set_text(settings.work_dir, "C:\\");
        mode_selection.chipset_index = find_chipset("TS4000");
        scan_mode_lists();
        if (with_mouse()) {
            mouse_reset();
            pointer_install();
        }
        booted_ = true;
    }

    // Whether the machine has a mouse.
    virtual bool with_mouse() const { return false; }

    void TearDown() override {
        if (!booted_) return;
        restore_all_areas();
        pc::set_host(nullptr);
        restore_mode_block();
        reset_records();
        drive_.remove();
    }

    static void reset_records() { reset_viewer_records(); }

    std::filesystem::path path(const std::string& name) const { return root_ / name; }

    // Makes a picture with ImageMagick in the test directory.
    void make(const std::string& arguments, const std::string& name) const {
        const std::string line = "cd '" + root_.string() + "' && " + imagemagick() + " " + arguments + " " +
                                 name + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    // Shows C:\<name> as the single-file path does; the show must succeed.
    void show(const std::string& name) {
        dos_name_ = "C:\\" + name;
        ASSERT_EQ(show_file(dos_name_.c_str(), 0, 0), 0);
    }

    // Runs the loop on the picture shown last with the script; the result,
    // or kScriptUsedUp + 1000 when the loop wanted more keys.
    int view() {
        try {
            return view_commands(dos_name_.c_str(), image_header.width);
        } catch (const pc::ProgramExit& e) {
            return e.code + 1000;
        }
    }

public:
    // Script steps (public: the table-driven tests call them from lambdas).
    void key(char c) {
        host_.steps.push_back([c] { pc::type_key(static_cast<uint8_t>(c), 0); });
    }
    void keys(const std::string& text) {
        for (char c : text) key(c);
    }
    void extended(int16_t scan) {
        host_.steps.push_back([scan] { pc::type_key(0, static_cast<uint8_t>(scan)); });
    }
    // Takes the screen into `frame`, then types `c`.
    void snap_then_key(pc::Frame& frame, char c) {
        host_.steps.push_back([&frame, c] {
            pc::scanout(frame);
            pc::type_key(static_cast<uint8_t>(c), 0);
        });
    }
    // Presses the buttons with the mouse on text cell (col, row) of the
    // picture (16-pixel rows); a later step lets go.
    void press(int col, int row, int buttons) {
        host_.steps.push_back([col, row, buttons] {
            pc::mouse_host_move(col * 8 + 3, row * 16 + 8);
            pc::mouse_host_buttons(buttons);
        });
    }
    void let_go() {
        host_.steps.push_back([] { pc::mouse_host_buttons(0); });
    }
    void step(std::function<void()> action) { host_.steps.push_back(std::move(action)); }

protected:
    static pc::Frame frame() { return scanned_frame(); }
    static uint32_t pixel(const pc::Frame& f, int x, int y) { return scanned_pixel(f, x, y); }
    static uint8_t crtc(uint8_t index) { return crtc_register(index); }
    // The CRT start address as the registers hold it (low 16 bits).
    static uint32_t crtc_start() { return uint32_t{crtc(0x0C)} << 8 | crtc(0x0D); }

    std::string dos_name_;
    KeyScriptHost host_;

private:
    std::filesystem::path root_;
    TempDrive drive_;
    bool booted_ = false;
};

}  // namespace kavo::test
