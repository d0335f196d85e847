/*
 * Returns the program's global state to its starting point and plugs functions of the upper layers
 * into hooks that lower layers call. reset_viewer_records first releases what the records hold,
 * then overwrites them with fresh values, and ends with connect_viewer_layers so that the hooks
 * are set after a reset; start calls connect_viewer_layers directly.
 */
#include "viewer/startup/records.h"

#include "viewer/color/median_cut.h"
#include "viewer/display/adapter_8514.h"
#include "viewer/display/chipset.h"
#include "viewer/display/font.h"
#include "viewer/display/modes.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/menu/file_menu.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/readers/show_file.h"
#include "viewer/readers/targa.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/startup/handoff.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/viewing/view_commands.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo {

void connect_viewer_layers() {
    viewing_loop = &view_commands;
    // Adapts a span to median_cut's form of a count plus the colours; the count is 16 bits, so the
    // span must hold at most 65535 colours.
    palette_reducer = [](std::span<const Rgb> colors, uint16_t wanted) {
        return median_cut(static_cast<uint16_t>(colors.size()), wanted, colors, nullptr);
    };
}

void reset_viewer_records() {
    // Both releases have to come first: the assignments below overwrite the records they work
    // from, and anything still held would then be lost.
    release_resources(RELEASE_ALL);
    release_near(writer.buffer);

    // Start-up.
    settings = ViewSettings{};
    drive_table = {};
    handoff_record = HandoffRecord{};
    // Display.
    screen_mode = ScreenMode{};
    surface = SurfaceState{};
    mode_selection = ModeSelection{};
    palette_state = PaletteState{};
    chipset_state = ChipsetState{};
    adapter_state = AdapterState{};
    current_font = TextFont{};
    // Runtime.
    input_state = InputState{};
    screen_context = ScreenContext{};
    pointer = PointerState{};
    // Colour.
    quantizer = QuantizerState{};
    // Readers.
    image_header = initial_image_header();
    work_areas = WorkAreas{};
    read_buffer = ReadBuffer{};
    lzw = LzwState{};
    targa_expansion_running = 0;
    targa_rows = TargaRows{};
    targa_file = TargaFile{};
    redisplay_running = 0;
    // Writers.
    writer = WriterState{};
    file_list_changed = 0;
    gif_encoder = GifEncoder{};
    row_source = RowSource{};
    // File menu.
    menu_state = MenuState{};
    tree_screen = TreeScreen{};
    // Viewing.
    current_file_name = {};
    deleted_file_count = 0;
    menu_file_count = 0;

    connect_viewer_layers();
}

}  // namespace kavo
