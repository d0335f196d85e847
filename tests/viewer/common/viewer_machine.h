// Set-up shared by the viewer tests: every global record of the viewer put
// back to its start state (reset_viewer_records), the built-in mode block
// kept aside and restored, and a virtual PC booted on a temporary directory
// as drive C:.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/menu/file_menu.h"
#include "viewer/color/median_cut.h"
#include "viewer/readers/gif.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/startup/records.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/writer.h"

namespace kavo::test {

// The mode block as the program carries it, taken before any test changes it.
inline const ModeStructures& pristine_mode_block() {
    static const ModeStructures block = mode_structures();
    return block;
}

// Puts the built-in mode block back.
inline void restore_mode_block() { mode_structures() = pristine_mode_block(); }

// A temporary directory (with a "data" folder inside) for drive C:, removed
// when this goes.
class TempDrive {
public:
    // Makes the directory; false (and an empty root) when it cannot.
    bool make(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        root_ = pattern;
        std::filesystem::create_directories(root_ / "data");
        return true;
    }
    void remove() {
        if (root_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        root_.clear();
    }
    ~TempDrive() { remove(); }
    TempDrive() = default;
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Writes `bytes` to the file `rel` under the root, making its folders.
    void write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path root_;
};

// Boots the virtual PC with `dir` as drive C: and dir/data as the data folder.
inline void boot_on(const std::filesystem::path& dir, const std::string& board = "default",
                    bool mouse = false, uint32_t memory_kb = 640) {
    pc::MachineConfig config;
    config.board = board;
    config.mouse = mouse;
    config.memory_kb = memory_kb;
    config.start_dir = dir;
    config.data_dir = dir / "data";
    std::string error;
    ASSERT_TRUE(pc::boot(config, error)) << error;
}

}  // namespace kavo::test
