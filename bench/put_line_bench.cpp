// put_line and the screen read-back in planar 16 colours beside 256 colours:
// nanoseconds a pixel for a 1024 x 768 picture on the ET-4000 board (BIOS
// modes 37h and 38h), rows written whole, from column 3, with a transparent
// colour, and read back along the rows and down the columns (the quarter-turn
// save), and what one port write costs. Each figure is the median (and
// best) of interleaved runs in thread CPU time; the ratio is planar / 256
// (1 = as fast as 256 colours). The TABLE rows for scripts/bench.sh give
// the speed the other way round (the 256-colour path as the peer, above 1
// when planar is faster), and check that both screens read back the same.
//
//   put_line_bench [runs [case]]   (default 7 runs; a case name prefix runs only
//                                  the cases that start with it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "pc/machine.h"
#include "pc/video/bios.h"
#include "pc/video/ports.h"
#include "viewer/display/chipset.h"
#include "viewer/display/modes.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/settings.h"
#include "viewer/writers/screen_read.h"

namespace {

using namespace kavo;

constexpr uint16_t kWidth = 1024;
constexpr uint16_t kHeight = 768;

// Colour indices below 16, so that both layouts show the same picture.
std::vector<uint8_t> make_picture() {
    std::vector<uint8_t> p(size_t{kWidth} * kHeight);
    std::mt19937 rng(3);
    for (size_t i = 0; i < p.size(); ++i) {
        const size_t x = i % kWidth, y = i / kWidth;
        p[i] = static_cast<uint8_t>(((x / 16 + y / 12) + (rng() % 4 == 0 ? rng() % 3 : 0)) & 15);
    }
    return p;
}

bool boot() {
    pc::MachineConfig config;
    std::string error;
    if (pc::boot(config, error)) return true;
    std::fprintf(stderr, "put_line_bench: cannot boot: %s\n", error.c_str());
    return false;
}

void common_screen() {
    settings = ViewSettings{};
    surface = SurfaceState{};
    screen_mode = ScreenMode{};
    mode_selection.chipset_index = TS4000;
    screen_mode.screen_width = kWidth;
    screen_mode.screen_height = kHeight;
    screen_mode.visible_width = kWidth;
    screen_mode.visible_height = kHeight;
    screen_mode.bytes_per_pixel = 1;
    screen_mode.bank_count = 16;
    screen_mode.line_limit = kHeight;
    surface.banking_enabled = 1;
    surface.bank_set = kBankUnknown;
    for (int i = 0; i < 256; ++i) surface.translate_table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

bool screen_planar() {
    if (!pc::set_mode(0x37, false)) return false;
    common_screen();
    screen_mode.bytes_per_line = kWidth / 8;
    screen_mode.bits_per_pixel = 1;
    screen_mode.planes = 4;
    surface.banks_needed = 2;
    return true;
}

bool screen_256() {
    if (!pc::set_mode(0x38, false)) return false;
    common_screen();
    settings.color256 = 1;
    screen_mode.bytes_per_line = kWidth;
    screen_mode.bits_per_pixel = 8;
    screen_mode.kind = 1;
    surface.banks_needed = 12;
    surface.linear_screen = 1;
    return true;
}

void put_picture(const std::vector<uint8_t>& picture, uint16_t x) {
    const auto count = static_cast<uint16_t>(kWidth - x);
    for (uint16_t y = 0; y < kHeight; ++y) {
        std::copy_n(picture.begin() + static_cast<long>(y) * kWidth, count, surface.line_buffer.begin());
        put_line(kWindowSegment, x, y, 0, count, 0);
    }
}

uint64_t read_picture(int16_t direction) {
    std::vector<uint8_t> out(std::max(kWidth, kHeight));
    uint64_t sum = 0;
    const uint16_t lines = direction == ALONG_ROW ? kHeight : kWidth;
    const uint16_t length = direction == ALONG_ROW ? kWidth : kHeight;
    for (uint16_t i = 0; i < lines; ++i) {
        if (direction == ALONG_ROW) {
            read_index_pixels(i, 0, ALONG_ROW, length, out);
        } else {
            read_index_pixels(0, i, DOWN_COLUMN, length, out);
        }
        for (uint16_t j = 0; j < length; ++j) sum += out[j] * (j + 1u);
    }
    return sum;
}

double seconds(const std::function<void()>& work) {
    const double t0 = bench::thread_cpu_seconds();
    work();
    return bench::thread_cpu_seconds() - t0;
}

struct Case {
    const char* name;
    std::function<void()> prepare;  // untimed, after the mode is set
    std::function<uint64_t()> work;  // a sum of what it read (0 for writes)
    double pixels;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    if (!boot()) return 1;
    const std::vector<uint8_t> picture = make_picture();
    const double frame = double{kWidth} * kHeight;
    const auto nothing = [] {};
    const auto shown = [&] { put_picture(picture, 0); };
    const auto transparent = [] {
        surface.overlay_mode = 1;
        surface.transparent_color = 5;
    };
    const auto rows = [&](uint16_t x) {
        return [&picture, x] {
            put_picture(picture, x);
            return uint64_t{0};
        };
    };
    const std::vector<Case> cases{
        {"put_line rows", nothing, rows(0), frame},
        {"put_line rows from x=3", nothing, rows(3), double{kWidth - 3} * kHeight},
        {"put_line transparent", transparent, rows(0), frame},
        {"read-back rows", shown, [] { return read_picture(ALONG_ROW); }, frame},
        {"read-back columns", shown, [] { return read_picture(DOWN_COLUMN); }, frame},
    };
    std::printf("1024x768 on the ET-4000 board, ns a pixel, median (best) of %d interleaved runs\n", runs);
    std::printf("%-24s %18s %18s %8s\n", "", "planar 16", "256 colours", "ratio");
    for (const Case& c : cases) {
        if (std::string(c.name).rfind(only, 0) != 0) continue;
        std::vector<double> planar, linear;
        // What each side read, and the screen it left read back: the same
        // picture on both.
        uint64_t planar_sum = 0, linear_sum = 0;
        for (int r = 0; r < runs; ++r) {
            if (!screen_planar()) return 1;
            c.prepare();
            uint64_t sum = 0;
            planar.push_back(seconds([&] { sum = c.work(); }));
            planar_sum = sum + read_picture(ALONG_ROW);
            if (!screen_256()) return 1;
            c.prepare();
            linear.push_back(seconds([&] { sum = c.work(); }));
            linear_sum = sum + read_picture(ALONG_ROW);
        }
        const bench::PairFigures f{bench::figures_of(planar), bench::figures_of(linear)};
        const double ns = 1e9 / c.pixels;
        std::printf("%-24s %9.2f (%6.2f) %9.2f (%6.2f) %8.2f\n", c.name, f.ours.median * ns, f.ours.best * ns,
                    f.theirs.median * ns, f.theirs.best * ns, f.ours.median / f.theirs.median);
        bench::table_row(std::string("planar 16-colour ") + c.name + " 1024x768", "256-colour path", f,
                         planar_sum == linear_sum);
    }
    // What one port write costs: put_line's pixel loop paid one a pixel.
    if (!only.empty() || !screen_planar()) return 0;
    constexpr int kWrites = 4'000'000;
    const double port = seconds([] {
        for (int i = 0; i < kWrites; ++i) pc::out8(0x3CF, static_cast<uint8_t>(i));
    });
    std::printf("%-24s %9.2f\n", "port write (3CFh)", port * 1e9 / kWrites);
    return 0;
}
