#include "viewer/slides/slide_player.h"

#include <string>
#include <string_view>
#include <vector>

#include "pc/core/host.h"
#include "pc/services/dos.h"
#include "pc/services/timer.h"
#include "viewer/display/modes.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/status.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/viewing/palette_commands.h"

namespace kavo {

namespace {

constexpr int kExitFailed = 255;
constexpr std::size_t kListReserve = 3400;  // the list's share of the near heap
constexpr int32_t kTicksPerSecond = 18;  // the delay counts 18 ticks a second
constexpr uint16_t kReleasePerPicture =
    RELEASE_DECODE_BUFFER | RELEASE_LZW_WORK | RELEASE_COMMENT | RELEASE_FILE | RELEASE_PICTURE_BUFFER;

// The mode an entry asks for, or 0 (by the settings) when it names no mode
// of the table: a list slot that is not in use, or a number past the lists.
int8_t usable_mode(int8_t mode) {
    const ModeStructures& block = mode_structures();
    if (mode >= 1 && mode <= 10) return block.list_256[static_cast<std::size_t>(mode - 1)].width ? mode : 0;
    if (mode >= 11 && mode <= 20) return block.list_16[static_cast<std::size_t>(mode - 11)].width ? mode : 0;
    return 0;
}

uint32_t ticks_since(uint32_t start) { return (pc::ticks() + pc::kTicksPerDay - start) % pc::kTicksPerDay; }

class Player {
public:
    enum class Step { Next, Shown, End };

    int16_t status = 0;

    Step play(const SlideEntry& entry) {
        settings.double_size = 0;
        if (escape_in_animation_) return Step::End;
        std::string path;
        if (is_quit_entry(entry)) {
            stop_ = true;
            start_ = pc::ticks();
        } else {
            path = std::string(text_of(std::span<const char>(settings.work_dir))) + entry.name.data();
            if (!preload(path, usable_mode(entry.mode))) return Step::Next;
        }

        if (!first_) wait(entry.delay);
        first_ = false;
        if (stop_) return Step::End;

        // The picture in the buffer, or decoded straight to the screen when
        // there was no memory to hold it; then the next delay counts from now.
        if (status == NO_MEMORY) {
            status = show_file(path.c_str(), SHOW_ON_SCREEN, 0);
            start_ = pc::ticks();
            start_taken_ = true;
        } else {
            status = show_file(path.c_str(), SHOW_PRELOADED, 0);
        }
        if (input_state.other_key_count) status = KEY_ESCAPE;
        if (is_escape(status)) return Step::End;
        if (is_error(status)) {
            report_error(status, path.c_str());
            return Step::Next;
        }
        if (get_input(INPUT_POLL) != 0) return Step::End;
        if (entry.animation != 0 && animate_palette(entry.delay, entry.animation) == ANIMATION_ESCAPE) {
            escape_in_animation_ = true;
        }
        return Step::Shown;
    }

private:
    // Decodes the picture into the picture buffer while the one before it
    // stays on the screen. False when it is to be skipped (its error shown).
    bool preload(const std::string& path, int8_t mode) {
        if (mode > 10) settings.color256 = 0;
        if (mode >= 1 && mode <= 10 && settings.vga_present) settings.color256 = 1;
        if (!start_taken_) start_ = pc::ticks();
        start_taken_ = false;
        status = show_file(path.c_str(), SHOW_PRELOAD, mode);
        InputState& in = input_state;
        if (in.pause_count) {
            get_input(INPUT_WAIT_SCAN);
            in.pause_count = 0;
        }
        if (in.other_key_count || is_escape(status)) {
            stop_ = true;
            return true;
        }
        if (is_error(status) && status != NO_MEMORY) {
            report_error(status, path.c_str());
            return false;
        }
        return true;
    }

    // Until `delay` seconds have passed since the start time; any key ends
    // the show.
    void wait(int16_t delay) {
        const int32_t wanted = int32_t{delay} * kTicksPerSecond;
        while (static_cast<int32_t>(ticks_since(start_)) < wanted) {
            const int16_t key = get_input(INPUT_POLL);
            if (key != 0) {
                if (key == KEY_ESCAPE || input_state.other_key_count) status = KEY_ESCAPE;
                stop_ = true;
                return;
            }
            pc::host().idle(pc::Idle::Time);
        }
    }

    uint32_t start_ = 0;
    bool start_taken_ = false;  // a direct display set the start of the next delay
    bool first_ = true;
    bool stop_ = false;
    bool escape_in_animation_ = false;
};

[[noreturn]] void fail(std::string_view message) {
    console_line(message);
    exit_program(kExitFailed);
}

bool has_extension(std::string_view spec) {
    const std::size_t start = spec.find_last_of("\\:");
    const std::string_view name = start == std::string_view::npos ? spec : spec.substr(start + 1);
    return name.find('.') != std::string_view::npos;
}

// The slide file's text: its first SLIDE_TEXT_SIZE bytes, read into `area`.
std::span<const uint8_t> read_slide_file(const std::string& spec, std::vector<uint8_t>& area) {
    uint16_t handle = 0;
    if (pc::dos::open(spec.c_str(), pc::dos::kOpenRead, handle) != pc::dos::kOk) fail("Can't open " + spec);
    uint16_t count = 0;
    pc::dos::read(handle, std::span<uint8_t>(area).first(SLIDE_TEXT_SIZE), count);
    pc::dos::close(handle);
    return std::span<const uint8_t>(area).first(count);
}

}  // namespace

int16_t play_slides(std::span<const SlideEntry> list) {
    input_state.pause_count = 0;
    input_state.other_key_count = 0;
    if (!settings.locked_resolution) ++settings.auto_resolution;
    Player player;
    for (bool going = !list.empty(); going;) {
        // A round in which no picture could be shown ends the show: nothing
        // would ever wait for a key.
        bool shown = false;
        for (const SlideEntry& entry : list) {
            const Player::Step step = player.play(entry);
            if (step == Player::Step::End) {
                going = false;
                break;
            }
            shown = shown || step == Player::Step::Shown;
        }
        going = going && shown;
    }
    release_resources(kReleasePerPicture);
    return player.status;
}

int16_t play_slide_file(const char* spec) {
    // The list and the text are held in the near heap, the text with room
    // for its end mark.
    std::vector<uint8_t> list_area, text_area;
    if (!reserve_near(list_area, kListReserve) || !reserve_near(text_area, SLIDE_TEXT_SIZE + 1)) {
        fail("Not enough memory");
    }
    settings.slide_show = settings.slide_show ? settings.slide_show : int16_t{1};
    if (!settings.locked_resolution) ++settings.auto_resolution;

    std::string name = spec ? spec : "";
    if (!has_extension(name)) name += ".sld";
    if (!set_text(settings.file_spec, name)) fail("Filespec too long");
    if (!set_text(settings.work_dir, work_dir_of(name))) fail("Filespec too long");

    SlideList list;
    switch (parse_slide_text(read_slide_file(name, text_area), list)) {
    case SlideParse::BadDelay: fail("Bad delay spec");
    case SlideParse::PathTooLong: fail("Filespec too long");
    case SlideParse::Ok: break;
    }
    if (list.dir_given) set_text(settings.work_dir, list.picture_dir.data());
    release_near(text_area);

    input_state.pause_count = 0;
    play_slides(std::span<const SlideEntry>(list.entries.data(), list.count));
    set_video_mode(3, 0, 0, 0);
    input_state.other_key_count = 0;
    settings.slide_show = 0;
    release_near(list_area);
    return 0;
}

}  // namespace kavo
