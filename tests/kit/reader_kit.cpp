#include "tests/kit/reader_kit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/keyboard.h"
#include "viewer/display/modes.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/decode_context.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/settings.h"
#include "viewer/startup/records.h"
#include "viewer/startup/startup_checks.h"

namespace kavo::kit {

namespace {

constexpr int kStalledExit = 0x4B17;  // the kit host's own exit code
constexpr int16_t KIT_ENDED = INT16_MIN + 1;

// No screen to show: a wait for the clock moves it one BIOS tick, a wait for
// a key types Enter, up to kKeyWaitLimit times.
class KitHost final : public pc::Host {
public:
    void idle(pc::Idle why) override {
        now_ += 55;
        if (why != pc::Idle::Key) return;
        if (++key_waits_ > kKeyWaitLimit) pc::terminate(kStalledExit);
        pc::type_key(13, 0x1C);
    }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
    int key_waits_ = 0;
};

// The run in progress: where rows are recorded and what polls return.
struct Run {
    Result* result = nullptr;
    const Options* options = nullptr;
    bool record = true;
    RowOutput screen = screen_row_output();
};
Run current;

void record(uint16_t x, uint16_t y, uint16_t count, int16_t translate) {
    if (!current.record) return;
    const uint8_t* row = surface.line_buffer.data();
    current.result->rows.push_back(Row{x, y, translate, std::vector<uint8_t>(row, row + count)});
}

// The next scripted poll result; false when the script is used up.
bool scripted_poll(int16_t& key) {
    const auto& polls = current.options->polls;
    const auto i = static_cast<std::size_t>(current.result->polls++);
    if (i >= polls.size()) return false;
    key = polls[i];
    return true;
}

// Rows go to the record only.
void sink_put(uint16_t x, uint16_t y, uint16_t count, int16_t translate) { record(x, y, count, translate); }
int16_t sink_poll() {
    int16_t key = 0;
    scripted_poll(key);
    return key;
}
void sink_prepare(int16_t) {}

// Rows are recorded, then go to the screen.
void tee_put(uint16_t x, uint16_t y, uint16_t count, int16_t translate) {
    record(x, y, count, translate);
    current.screen.put(x, y, count, translate);
}
int16_t tee_poll() {
    int16_t key = 0;
    return scripted_poll(key) ? key : current.screen.poll();
}
void tee_finish() { current.screen.finish(); }
void tee_prepare(int16_t buffered) { current.screen.prepare(buffered); }

const RowOutput kSink{&sink_put, &sink_poll, nullptr, &sink_prepare};
const RowOutput kTee{&tee_put, &tee_poll, &tee_finish, &tee_prepare};

std::string picture_name(std::string_view extension) { return "PICTURE." + std::string(extension); }

// The kit PC's drive: a directory of this process's own, so that runs in
// parallel processes never see each other's files.
// Removed when the process ends.
class KitDirectory {
public:
    KitDirectory() : path_(std::filesystem::temp_directory_path() / ("kavo-kit-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~KitDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    KitDirectory(const KitDirectory&) = delete;
    KitDirectory& operator=(const KitDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const std::filesystem::path& kit_directory() {
    static const KitDirectory dir;
    return dir.path();
}

void write_host_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("reader kit: cannot write " + path.string());
}

// One run: its own virtual PC, the records at their start, the start-up
// checks done, the options applied. Puts the default host back at the end.
class Session {
public:
    Session(Result& result, const Options& options, bool record_rows) {
        current = Run{&result, &options, record_rows, screen_row_output()};
        for (const auto& [name, bytes] : options.files) write_host_file(kit_directory() / name, bytes);
        pc::set_host(&host_);
        pc::MachineConfig config;
        config.board = options.board;
        config.start_dir = config.data_dir = kit_directory();
        std::string error;
        if (!pc::boot(config, error)) throw std::runtime_error("reader kit: " + error);
        reset_viewer_records();
        viewing_loop = nullptr;  // a kit run has no viewing loop to stop in
        check_display();
        scan_mode_lists();
        if (!options.color256) settings.color256 = 0;
        settings.no_file_name = 1;
        if (options.before) options.before();
    }
    ~Session() {
        // The run's start-up checks rebuilt the mode lists for the kit's
        // board: the process's other tests find the block as it was.
        mode_structures() = saved_modes_;
        pc::set_host(nullptr);
        std::error_code ignored;
        for (const auto& file : current.options->files) std::filesystem::remove(kit_directory() / file.first, ignored);
        current = Run{};
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    KitHost host_;
    ModeStructures saved_modes_ = mode_structures();
};

// Runs `body` for the status; a run that ended the program gives its mark.
template <class Body>
int16_t guarded(Body body) {
    try {
        return body();
    } catch (const pc::ProgramExit& exit) {
        return exit.code == kStalledExit ? KIT_STALLED : KIT_ENDED;
    }
}

Result shown(std::string_view extension, std::span<const uint8_t> bytes, int16_t how, const Options& options,
             const RowOutput& rows, bool record_rows) {
    Result result;
    {
        Session session(result, options, record_rows);
        const std::string name = picture_name(extension);
        MemorySource file(bytes);
        result.status = guarded([&] { return show_source(name.c_str(), file.source(), rows, how, 0); });
        result.header = image_header;
    }
    return result;
}

Result decoded(std::string_view extension, std::span<const uint8_t> bytes, const Options& options, bool record_rows) {
    const int16_t index = reader_for_extension(extension);
    const bool on_screen = index >= 0 && reader_table[static_cast<std::size_t>(index)].traits.draws_on_screen;
    if (on_screen) return shown(extension, bytes, SHOW_ON_SCREEN, options, kTee, record_rows);
    return shown(extension, bytes, SHOW_PRELOAD, options, kSink, record_rows);
}

}  // namespace

std::vector<uint8_t> Result::picture(uint16_t width, uint16_t height, uint8_t fill) const {
    std::vector<uint8_t> out(std::size_t{width} * height, fill);
    for (const Row& row : rows) {
        if (row.y >= height) continue;
        for (std::size_t i = 0; i < row.bytes.size() && row.x + i < width; ++i) {
            out[std::size_t{row.y} * width + row.x + i] = row.bytes[i];
        }
    }
    return out;
}

int16_t abort_if_stalled(int16_t status) {
    if (status == KIT_STALLED) {
        std::fputs("the run kept waiting for keys\n", stderr);
        std::abort();
    }
    return status;
}

Result run_phase(std::string_view extension, std::span<const uint8_t> bytes,
                 const std::function<int16_t(DecodeContext&)>& phase, const Options& options) {
    Result result;
    {
        Session session(result, options, false);
        const std::string name = picture_name(extension);
        set_text(settings.file_spec, name);
        choose_reader(name.c_str());
        MemorySource file(bytes);
        DecodeContext ctx(file.source());
        result.status = guarded([&] { return phase(ctx); });
        result.header = image_header;
    }
    return result;
}

Result read_header(std::string_view extension, std::span<const uint8_t> bytes, const Options& options) {
    return run_phase(
        extension, bytes,
        [](DecodeContext& ctx) {
            const ReaderPhase header = current_reader().header;
            return header != nullptr ? header(ctx) : NOT_VALID;
        },
        options);
}

Result decode(std::string_view extension, std::span<const uint8_t> bytes, const Options& options) {
    return decoded(extension, bytes, options, true);
}

Result show(std::string_view extension, std::span<const uint8_t> bytes, int16_t how, const Options& options) {
    return shown(extension, bytes, how, options, kTee, true);
}

int16_t run(std::string_view extension, std::span<const uint8_t> bytes,
            std::vector<std::pair<std::string, std::vector<uint8_t>>> files) {
    Options options;
    options.color256 = bytes.size() % 2 == 0 ? 1 : 0;
    options.files = std::move(files);
    return decoded(extension, bytes, options, false).status;
}

}  // namespace kavo::kit
