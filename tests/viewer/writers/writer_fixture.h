// Shared set-up for the writer tests: a booted virtual PC with a temporary
// directory as drive C:, a picture drawn on a graphics screen of a chosen
// layout, keys fed one at a time whenever the program waits for one (the run
// ends when they are used up, so a test never hangs), and peer decoders that
// read the written files back.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/host.h"
#include "pc/machine.h"
#include "pc/services/dos.h"
#include "pc/services/keyboard.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "tests/pc/services/file_size_limit.h"
#include "tests/pc/video/board_file.h"
#include "tests/viewer/common/board_config.h"
#include "tests/viewer/common/peer_pictures.h"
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
#include "viewer/startup/startup_checks.h"
#include "viewer/writers/screen_read.h"
#include "viewer/writers/writer.h"

namespace kavo::test {

constexpr int kKeysUsedUp = 98;  // exit code when the program waits after the last key

class KeyFeeder final : public pc::Host {
public:
    std::deque<std::pair<uint8_t, uint8_t>> keys;
    void idle(pc::Idle why) override {
        now_ += 55;
        if (why != pc::Idle::Key) return;
        if (keys.empty()) pc::terminate(kKeysUsedUp);
        pc::type_key(keys.front().first, keys.front().second);
        keys.pop_front();
    }
    uint64_t now_ms() override { return now_; }

private:
    uint64_t now_ = 0;
};

enum class Layout { Linear256, Planar16, Packed16 };

// The picture on the screen: a pattern at (left, top) of w x h pixels.
struct Picture {
    uint16_t width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> pixels;  // width x height colour indices
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)]; }
};

// A file's pixels as RGB, read back by a peer decoder.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        pristine_mode_block();
        ASSERT_TRUE(drive_.make("kavo-writer"));
        root_ = drive_.root();
        boot("default");
        pc::set_host(&host_);
        reset_records();
        use_builtin_font();
        std::strcpy(settings.work_dir.data(), "C:\\");
    }

    void TearDown() override {
        restore_all_areas();
        pc::set_host(nullptr);
        restore_mode_block();
        reset_records();
        drive_.remove();
    }

    void boot(const std::string& board) const {
        boot_on(root_, board);
    }

    static void reset_records() { reset_viewer_records(); }

    void keys(std::string_view typed) {
        for (char c : typed) host_.keys.emplace_back(static_cast<uint8_t>(c), 0);
    }

    // Sets a 640 x 480 screen of the layout (the packed one on a VESA board,
    // booted afresh).
    void screen(Layout layout) const {
        settings.color256 = layout == Layout::Linear256 ? 1 : 0;
        mode_selection.graphics_on = 1;
        screen_mode.screen_width = 640;
        screen_mode.screen_height = 480;
        screen_mode.bytes_per_pixel = 1;
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(&t - surface.translate_table.data());
        if (layout == Layout::Linear256) {
            ASSERT_TRUE(pc::set_mode(0x2E, false));
            mode_selection.chipset_index = TS4000;
            screen_mode.bytes_per_line = 640;
            screen_mode.bits_per_pixel = 8;
            screen_mode.kind = 1;
            screen_mode.planes = 1;
            screen_mode.bank_count = 16;
            screen_mode.line_limit = 1638;
            surface.banks_needed = 5;
            surface.banking_enabled = 1;
            surface.linear_screen = 1;
            surface.bank_set = kBankUnknown;
        } else if (layout == Layout::Planar16) {
            ASSERT_TRUE(pc::set_mode(0x12, false));
            screen_mode.bytes_per_line = 80;
            screen_mode.bits_per_pixel = 1;
            screen_mode.planes = 4;
            screen_mode.bank_count = 1;
            screen_mode.line_limit = 819;
            surface.banks_needed = 1;
        } else {
            boot("vesa");
            use_builtin_font();
            pc::Regs r;
            r.ax = 0x4F02;
            r.bx = 0x12E;
            pc::int10(r);
            ASSERT_EQ(r.ax, 0x004F);
            mode_selection.chipset_index = VESA;
            chipset_state.window_a = 1;
            screen_mode.granularity_factor = 16;
            surface.bank_set = kBankUnknown;
            screen_mode.bytes_per_line = 320;
            screen_mode.bits_per_pixel = 4;
            screen_mode.planes = 1;
            screen_mode.bank_count = 16;
            screen_mode.line_limit = 3276;
            surface.banks_needed = 3;
            surface.banking_enabled = 1;
            surface.packed16 = 1;
            surface.linear_screen = 1;
        }
        surface.plane_state = 0;
    }

    // Sets the mode `ax` of a board the way kavo sets it: the board booted
    // with its configuration file in the mode block, the start-up checks
    // done, the entry loaded for a picture of the mode's size.
    void board_screen(const std::string& board, uint16_t ax) const {
        boot(board);
        use_builtin_font();
        configure_mode_block(pc::test::read_board_file(board));
        settings.check_adapter = 1;
        settings.ignore_vesa = 1;  // the board file, not a VESA rebuild
        check_display();
        scan_mode_lists();
        const ModeStructures& m = mode_structures();
        const ModeEntry* entry = nullptr;
        for (const ModeList* list : {&m.list_256, &m.list_16, &m.list_hi}) {
            for (const ModeEntry& e : *list) {
                if (e.width != 0 && e.reg_ax == ax) entry = &e;
            }
        }
        ASSERT_NE(entry, nullptr) << board << " has no mode " << ax;
        settings.color256 = entry->kind == 1 ? 1 : 0;
        image_header.width = entry->width;
        image_header.height = entry->height;
        load_mode(*entry);
        ASSERT_EQ(set_video_mode(entry->reg_ax, entry->reg_bx, entry->reg_cx, entry->reg_dx), 0);
        for (auto& t : surface.translate_table) t = static_cast<uint8_t>(&t - surface.translate_table.data());
        mode_selection.graphics_on = 1;
    }

    // Distinct colours for every index, so a decoded colour tells its index.
    static void palette(uint16_t color_count) {
        for (int i = 0; i < 256; ++i) {
            palette_state.current_palette[static_cast<size_t>(i)] =
                Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>((i * 37) & 0xFF)};
        }
        image_header.color_count = color_count;
    }

    // Draws `make(x, y)` (masked to the screen's colours) as a w x h picture
    // at (left, top) through put_line, and describes it to the writers.
    static Picture draw(uint16_t w, uint16_t h, uint16_t left, uint16_t top,
                        const std::function<uint8_t(int, int)>& make) {
        Picture p{w, h, left, top, std::vector<uint8_t>(size_t{w} * h)};
        const uint8_t mask = settings.color256 ? 0xFF : 0x0F;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto v = static_cast<uint8_t>(make(x, y) & mask);
                p.pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = v;
                surface.line_buffer[static_cast<size_t>(x)] = v;
            }
            put_line(kWindowSegment, left, static_cast<uint16_t>(top + y), 0, w, 0);
        }
        screen_mode.visible_width = w;
        screen_mode.visible_height = h;
        settings.left_margin = static_cast<int16_t>(left);
        settings.top_margin = static_cast<int16_t>(top);
        return p;
    }

    std::filesystem::path host_file(const std::string& name) const { return root_ / name; }
    const std::filesystem::path& root() const { return root_; }

    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(root_)) {
            if (e.is_regular_file()) out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    void write_host_file(const std::string& name, const std::string& bytes) const { drive_.write(name, bytes); }

    // Runs a save; a run that waits after the last key ends the way the
    // program would (its exit code comes back, else 0).
    static int run(const std::function<void()>& save) {
        try {
            save();
        } catch (const pc::ProgramExit& e) {
            return e.code;
        }
        return 0;
    }

    KeyFeeder host_;

private:
    std::filesystem::path root_;
    TempDrive drive_;
};

using pc::testing::FileSizeLimit;

// ---- Peer decoders ----

// Reads a binary PNM (P4, P5 or P6) as RGB.
inline std::optional<Decoded> read_pnm(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    if (!(in >> magic)) return std::nullopt;
    auto number = [&in]() {
        int v = -1;
        in >> std::ws;
        while (in.peek() == '#') {
            std::string skip;
            std::getline(in, skip);
            in >> std::ws;
        }
        in >> v;
        return v;
    };
    Decoded d;
    d.width = number();
    d.height = number();
    const int maxval = magic == "P4" ? 1 : number();
    if (d.width <= 0 || d.height <= 0 || maxval != (magic == "P4" ? 1 : 255)) return std::nullopt;
    in.get();
    const size_t n = static_cast<size_t>(d.width) * static_cast<size_t>(d.height);
    d.rgb.resize(n * 3);
    if (magic == "P6") {
        in.read(reinterpret_cast<char*>(d.rgb.data()), static_cast<std::streamsize>(d.rgb.size()));
    } else if (magic == "P5") {
        std::vector<uint8_t> grey(n);
        in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(n));
        for (size_t i = 0; i < n; ++i) d.rgb[3 * i] = d.rgb[3 * i + 1] = d.rgb[3 * i + 2] = grey[i];
    } else if (magic == "P4") {
        const size_t row = (static_cast<size_t>(d.width) + 7) / 8;
        std::vector<uint8_t> bits(row * static_cast<size_t>(d.height));
        in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
        for (size_t y = 0; y < static_cast<size_t>(d.height); ++y) {
            for (size_t x = 0; x < static_cast<size_t>(d.width); ++x) {
                const bool black = (bits[y * row + x / 8] >> (7 - x % 8)) & 1;
                const size_t i = y * static_cast<size_t>(d.width) + x;
                d.rgb[3 * i] = d.rgb[3 * i + 1] = d.rgb[3 * i + 2] = black ? 0 : 255;
            }
        }
    } else {
        return std::nullopt;
    }
    if (!in) return std::nullopt;
    return d;
}

struct PeerDecoder {
    const char* tool;
    const char* command;  // %1 = input, %2 = output (PNM)
};

inline const std::vector<PeerDecoder>& peer_decoders() {
    static const std::string magick = imagemagick() + " '%1' -depth 8 ppm:'%2' 2>/dev/null";
    static const std::vector<PeerDecoder> list = {
        {"giftopnm", "giftopnm '%1' > '%2' 2>/dev/null"},
        {imagemagick().c_str(), magick.c_str()},
        {"gif2rgb", "gif2rgb -1 -o '%2.rgb' '%1' >/dev/null 2>&1 && giftext '%1' >/dev/null 2>&1"},
    };
    return list;
}

inline std::string fill_in(std::string text, const std::string& in, const std::string& out) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%1", in}, {"%2", out}}) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 2, value);
    }
    return text;
}

// Decodes the file with one peer; gif2rgb writes bare RGB, so its size comes
// from the file's logical screen.
inline std::optional<Decoded> peer_decode(const PeerDecoder& peer, const std::filesystem::path& gif) {
    const std::string out = gif.string() + "." + peer.tool;
    if (std::system(fill_in(peer.command, gif.string(), out).c_str()) != 0) return std::nullopt;
    if (std::string(peer.tool) != "gif2rgb") return read_pnm(out);
    const auto header = read_bytes(gif);
    if (header.size() < 10) return std::nullopt;
    Decoded d;
    d.width = header[6] | header[7] << 8;
    d.height = header[8] | header[9] << 8;
    d.rgb = read_bytes(out + ".rgb");
    if (d.rgb.size() != static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 3) return std::nullopt;
    return d;
}

}  // namespace kavo::test
