// File-menu tests on a booted virtual PC with a mouse: a temporary
// directory as drive C:, small GIF files built at test time, and a host that
// runs one script step each time the program waits for a key (a run whose
// script is used up ends, so a test never hangs).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "pc/services/mouse.h"
#include "pc/video/scanout.h"
#include "tests/viewer/common/key_script_host.h"
#include "tests/viewer/common/viewer_machine.h"
#include "tests/viewer/readers/gif_builder.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/menu/file_menu.h"
#include "viewer/readers/gif.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/writer.h"

namespace kavo::test {

constexpr int kScriptOut = 99;  // exit code when the menu wants more keys than the script has

// Attributes on the shipped text attribute 0x1E (yellow on blue).
constexpr uint8_t kPlain = 0x1E;
constexpr uint8_t kMessage = 0x1C;
constexpr uint8_t kTagged = 0x1D;
constexpr uint8_t kCurrentSlot = 0x1E;
constexpr uint8_t kSlot = 0x19;
constexpr uint8_t kBar = 0x77;

class FileMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        ASSERT_TRUE(drive_.make("kavo-menu"));
        root_ = drive_.root();
        boot_on(root_, "default", true);
        host_.steps.clear();
        host_.next = 0;
        pc::set_host(&host_);
        reset_records();
        settings.vga_present = 1;
        mode_selection.chipset_index = find_chipset("TS4000");
        scan_mode_lists();
        set_text(settings.work_dir, "C:\\");
        set_text(settings.file_spec, "C:\\*.*");
        mouse_reset();
        pointer_install();
        booted_ = true;
    }

    void TearDown() override {
        if (!booted_) return;
        pc::set_host(nullptr);
        restore_mode_block();
        reset_records();
        drive_.remove();
    }

    static void reset_records() { reset_viewer_records(); }

    // ---- Files ----

    void write_file(const std::string& name, const std::string& bytes) const { drive_.write(name, bytes); }
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
        write_file(name, std::string(bytes.begin(), bytes.end()));
    }

    // A 4 x 4 picture of two colours, with an optional comment block.
    static std::vector<uint8_t> small_gif(const std::string& comment = "") {
        GifBuilder b;
        b.header(comment.empty() ? "87a" : "89a", 4, 4, {{0, 0, 0}, {255, 255, 255}});
        if (!comment.empty()) b.comment(std::vector<uint8_t>(comment.begin(), comment.end()));
        b.image(0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2).trailer();
        return b.bytes;
    }

    std::string read_host_file(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // ---- Script ----

    // A step that only types.
    void keys(std::vector<std::pair<uint8_t, uint8_t>> typed) {
        host_.steps.push_back([typed] {
            for (const auto& [ascii, scan] : typed) pc::type_key(ascii, scan);
        });
    }
    void key(uint8_t ascii) { keys({{ascii, 0}}); }
    void ext_key(uint8_t scan) { keys({{0, scan}}); }
    void text_keys(const std::string& text) {
        std::vector<std::pair<uint8_t, uint8_t>> typed;
        for (char c : text) typed.emplace_back(static_cast<uint8_t>(c), 0);
        keys(typed);
    }
    // A step that looks at the machine first (while the program waits), then types.
    void at_wait(std::function<void()> look, uint8_t ascii, uint8_t scan = 0) {
        host_.steps.push_back([look, ascii, scan] {
            look();
            pc::type_key(ascii, scan);
        });
    }
    // A step that clicks text cell (col, row) with `buttons` and lets go at
    // the next poll.
    void click(int col, int row, int buttons) {
        host_.steps.push_back([col, row, buttons] {
            // The first movement after the pointer is shown puts the
            // pointer back at its saved place; the second one counts.
            pc::mouse_host_move(col * 8 + 2, row * 16 + 8);
            pc::mouse_host_move(col * 8 + 3, row * 16 + 8);
            pc::mouse_host_buttons(buttons);
        });
        host_.steps.push_back([] { pc::mouse_host_buttons(0); });
    }

    // Runs the menu: its result, or 1000 + the exit code when the program ended.
    static int run_menu() {
        try {
            return file_menu();
        } catch (const pc::ProgramExit& exit) {
            return 1000 + exit.code;
        }
    }

    // ---- Screen ----

    static std::string row_text(int row, int col = 0, int length = 80) {
        std::string s;
        for (int c = col; c < col + length; ++c) s += static_cast<char>(pc::text_cell(row, c).ch);
        return s;
    }
    static uint8_t attr(int row, int col) { return pc::text_cell(row, col).attr; }

    KeyScriptHost host_;
    std::filesystem::path root_;
    TempDrive drive_;

private:
    bool booted_ = false;
};

}  // namespace kavo::test
