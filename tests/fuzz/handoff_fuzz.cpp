// The fuzz entry of the hand-off record: the bytes are a "picdata" file. The
// display is first put in the mode the record names, when that is a mode of
// the board, so that records get past the first checks; a record that is
// taken up is then used as a continuation run uses it: rows drawn through
// put_line and read back as a save reads them. The corpus replay calls the
// same entry for every file of tests/corpus/handoff.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/fuzz/reader_fuzz.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/startup/handoff.h"
#include "viewer/startup/records.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/writers/screen_read.h"

namespace {

constexpr uint16_t kRowsUsed = 24;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "hand-off record: %s\n", what);
    std::abort();
}

void boot_machine() {
    pc::MachineConfig config;
    config.start_dir = config.data_dir = std::filesystem::temp_directory_path();
    std::string error;
    if (!pc::boot(config, error)) broken(error.c_str());
    kavo::reset_viewer_records();
    kavo::check_display();
}

// Sets the mode of the entry whose set-mode registers the record names.
void set_named_mode(std::span<const uint8_t> data) {
    if (data.size() < kavo::kScreenModeBytes) return;
    kavo::ScreenMode named;
    kavo::from_bytes(data.first<kavo::kScreenModeBytes>(), named);
    const kavo::ModeStructures& block = kavo::mode_structures();
    for (const kavo::ModeList* list : {&block.list_256, &block.list_16, &block.list_hi}) {
        for (const kavo::ModeEntry& e : *list) {
            if (e.width != 0 && e.reg_ax == named.reg_ax && e.reg_bx == named.reg_bx && e.reg_ax != kavo::kAdapter8514) {
                kavo::settings.color256 = e.kind != 0;
                kavo::set_video_mode(e.reg_ax, e.reg_bx, e.reg_cx, e.reg_dx);
                kavo::reset_viewer_records();
                kavo::check_display();
                return;
            }
        }
    }
}

// Draws the first rows of the picture and reads them back.
void use_record() {
    const kavo::ScreenMode& m = kavo::screen_mode;
    if (m.visible_width > m.screen_width || m.left < 0 || m.top < 0) broken("a picture outside its screen");
    const uint16_t width = m.visible_width;
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4 + 4);
    for (uint16_t y = 0; y < kRowsUsed && y < m.visible_height; ++y) {
        kavo::surface.line_buffer.fill(static_cast<uint8_t>(y));
        const auto at_y = static_cast<uint16_t>(m.top + y);
        const auto count = static_cast<uint16_t>(std::min<std::size_t>(std::size_t{width} * m.bytes_per_pixel,
                                                                         kavo::kLineBufferSize));
        kavo::put_line(kavo::surface.dest_segment, static_cast<uint16_t>(m.left), at_y, 0, count, 0);
        const kavo::SavedArea area = kavo::saved_area();
        kavo::read_color_pixels(at_y, static_cast<uint16_t>(m.left), area.width, row, 0, kavo::screen_colors());
    }
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    boot_machine();
    set_named_mode(bytes);
    const int16_t status = kavo::take_handoff(bytes);
    if (status == 3) {
        kavo::scan_mode_lists();  // as the start-up does after the command line
        use_record();
    } else if (kavo::settings.screen_restored) {
        broken("a refused record was taken up");
    }
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
