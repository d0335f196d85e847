// Shared set-up for the input and text-screen tests: a booted virtual PC with
// a mouse, fresh input records, and a host that runs a script of actions
// whenever the program waits (and ends the program when the script is out,
// so that a test never hangs).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "tests/viewer/common/key_script_host.h"
#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"

namespace kavo::test {

constexpr int kScriptOut = 99;  // exit code when a test's script runs out

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        const std::filesystem::path dir =
            std::filesystem::path(KAVO_BINARY_DIR) / "test-menu-drive";
        std::filesystem::create_directories(dir);
        pc::MachineConfig config;
        config.start_dir = dir;
        config.data_dir = dir;
        config.mouse = true;
        config.board = board();
        std::string error;
        ASSERT_TRUE(pc::boot(config, error)) << error;
        host_.steps_on_time_waits = true;  // every wait, for a key or the clock, runs a step
        host_.used_up_code = kScriptOut;
        pc::set_host(&host_);
        reset_records();
        mouse_reset();
        text_mouse_ranges();
    }

    void TearDown() override {
        pc::set_host(nullptr);
        restore_mode_block();
        reset_records();
    }

    // The board profile the machine boots with.
    virtual const char* board() const { return "default"; }

    static void reset_records() { reset_viewer_records(); }

    // The ranges the text-mode set gives the driver: 640 by 400.
    static void text_mouse_ranges() {
        pc::mouse_set_x_range(0, 639);
        pc::mouse_set_y_range(0, 399);
    }

    // Puts the mouse on text cell (col, row) of a 16-pixel-high cell grid and
    // sets the buttons.
    static void click_cell(int col, int row, int buttons, int cell_height = 16) {
        pc::mouse_host_move(col * 8 + 3, row * cell_height + cell_height / 2);
        pc::mouse_host_buttons(buttons);
    }

    // Lets go of the buttons and lets get_input see it (which clears the
    // click latch, so that the next press is a new click).
    static void release() {
        pc::mouse_host_buttons(0);
        EXPECT_EQ(get_input(INPUT_POLL), 0);
    }

    static void type(uint8_t ascii, uint8_t scan = 0) { ASSERT_TRUE(pc::type_key(ascii, scan)); }

    KeyScriptHost host_;
};

}  // namespace kavo::test
