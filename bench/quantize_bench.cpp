// Reduces a 1024 x 768 24-bit picture, made here, to 256 colours with the
// viewer's median cut (histogram through the row source, cutting, inverse
// table, mapping pass) and with two peer tools on the same picture:
// libtiff-tools' tiffmedian (-C 256 -c none, no dithering) and ImageMagick
// (convert-im6.q16 -colors 256 +dither). Prints each one's time and mean
// squared error against the original, and the ratios. The peers' times are
// whole runs of their programs (start-up and file reading included); the
// picture files are small against the work.
//
// Also prints convert_row throughput for 24-bit -> 15-bit and 24-bit -> cube.
//
//   quantize_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "bench/timing.h"
#include "viewer/color/convert.h"
#include "viewer/color/median_cut.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/show_file.h"

namespace {

using kavo::bench::best_seconds;

constexpr uint16_t kWidth = 1024;
constexpr uint16_t kHeight = 768;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// A photo-like picture: smooth colour fields, hard edges, a gradient sky and
// sensor noise.
std::vector<uint8_t> make_picture() {
    std::vector<uint8_t> p(3 * kPixels);
    std::mt19937 rng(7);
    // The generator's numbers are fixed by the C++ standard but the method of this distribution is
    // not, so the noise, and the errors printed, can differ slightly between standard libraries.
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double fx = x / double{kWidth}, fy = y / double{kHeight};
            double r = 128 + 100 * std::sin(6.1 * fx + 2.3 * std::cos(4.0 * fy));
            double g = 120 + 90 * std::sin(5.3 * fy + 3.1 * fx * fy);
            double b = 60 + 180 * fy;
            // Blocks of 160 x 120 pixels, one in four along each row: x = 200, y = 50 gives 1 + 0
            // and belongs to an object.
            if ((x / 160 + y / 120) % 4 == 1) {  // objects with their own colours
                r = 200 - 60 * fy;
                g = 80 + 40 * std::sin(20 * fx);
                b = 40;
            }
            const std::size_t at = 3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x));
            const double c[3] = {r, g, b};
            // The colour formulas stay between 28 and 240, but the noise has no bound. Clamping
            // comes before the cast because converting a double outside 0 to 255 to a byte is
            // undefined.
            for (int k = 0; k < 3; ++k)
                p[at + static_cast<std::size_t>(k)] = static_cast<uint8_t>(std::clamp(c[k] + noise(rng), 0.0, 255.0));
        }
    }
    return p;
}

// The mean is taken over bytes, not pixels: differences of 3 and 1 in two bytes give (9 + 1) / 2 =
// 5. Empty input or unequal sizes give -1, which no real error can be.
double mse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    return sum / static_cast<double>(a.size());
}

// ---- The viewer ----

const std::vector<uint8_t>* g_picture = nullptr;

// Rows of the picture in memory, as a reader's decoder would give them.
int16_t picture_rows(kavo::RowSource& source) {
    // A restart goes back to the top row. The flag is cleared here, or each call would deliver row
    // 0 again.
    if (source.restart) {
        source.restart = 0;
        source.rows_left = kHeight;
    }
    // The row number comes from the rows still to go: 768 left is row 0, 767 left is row 1. This
    // function does not count rows_left down but relies on its caller for that, and rows_left must
    // be at least 1 to stay inside the picture.
    const std::size_t y = kHeight - source.rows_left;
    std::copy_n(g_picture->begin() + static_cast<long>(3 * y * kWidth), 3 * kWidth, kavo::row_span(source).begin());
    return static_cast<int16_t>(3 * kWidth);
}

// Sets up the global row source by hand, as no file header is read. Starting from an empty
// RowSource drops what an earlier repeat left. The source delivers 24-bit pixels, and the 15-bit
// mode makes fetch_row hand them on as two bytes each, the form that the mapping pass in
// quantize_with_viewer reads.
void open_picture_rows() {
    using namespace kavo;
    row_source = RowSource{};
    row_source.width = kWidth;
    row_source.height = kHeight;
    row_source.kind = ROW_SOURCE_TARGA;
    row_source.decode = picture_rows;
    row_source.source_kind = KIND_24BIT;
    row_source.rgb_order = ORDER_RGB;
    row_source.mode = ROW_MODE_15BIT;
    row_source.restart = 1;
    row_source.rows_left = kHeight;
}

// Histogram, cutting and inverse table, then the mapping pass; the result as
// 24-bit pixels for the error.
std::vector<uint8_t> quantize_with_viewer(int16_t& colors) {
    using namespace kavo;
    open_picture_rows();
    // The callback and the span belong together: each fetch_row call overwrites the row that the
    // span shows.
    const PictureRows rows{[] { return fetch_row(row_source); }, row_span(row_source), kWidth, kHeight};
    colors = median_cut(0, 256, {}, &rows);
    std::vector<uint8_t> indices(kPixels);
    const auto inverse = inverse_table();
    // If the cut or its table fails, the indices stay 0 and the whole picture takes palette entry
    // 0, which shows up as a large error.
    if (colors > 0 && !inverse.empty()) {
        // The histogram has used up the rows, so the source is rewound for a second pass over the
        // same picture.
        row_source.restart = 1;
        row_source.rows_left = kHeight;
        const std::span<const uint8_t> row = row_span(row_source);
        for (std::size_t y = 0; y < kHeight; ++y) {
            fetch_row(row_source);
            uint8_t* out = indices.data() + y * kWidth;
            // Joins two bytes, low one first, into a 15-bit colour: 34 12 becomes 0x1234. The mask
            // clears the top bit, so the index stays below 32768.
            for (std::size_t x = 0; x < kWidth; ++x) out[x] = inverse[(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF];
        }
    }
    // Must follow the mapping loop, which still reads the table. It runs after a failed cut as
    // well.
    release_inverse_table();
    // Turns indices back into colours so that mse can compare bytes. This step is part of the
    // viewer's measured time.
    std::vector<uint8_t> rgb(3 * kPixels);
    for (std::size_t i = 0; i < kPixels; ++i) {
        const Rgb c = palette_state.screen_palette[indices[i]];
        rgb[3 * i] = c.red;
        rgb[3 * i + 1] = c.green;
        rgb[3 * i + 2] = c.blue;
    }
    return rgb;
}

// ---- Peers ----

std::filesystem::path g_dir;

// Runs a command inside g_dir, so commands can use bare file names. The parentheses make the
// redirection cover all of the command; true means it exited with 0.
bool run(const std::string& command) {
    const std::string line = "cd '" + g_dir.string() + "' && ( " + command + " ) >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// A file that cannot be opened gives an empty vector, which mse answers with -1.
std::vector<uint8_t> read_file(const std::string& name) {
    std::ifstream in(g_dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

// A negative time marks a tool that was not run, and a negative error a result that could not be
// compared.
struct Result {
    const char* name;
    double seconds = -1;
    double error = -1;
};

// The last figure is above 1 when the tool took longer than the viewer; the viewer's own line
// shows 1.00.
void print(const Result& r, double viewer_seconds) {
    if (r.seconds < 0) {
        std::printf("  %-40s not available\n", r.name);
        return;
    }
    std::printf("  %-40s %8.2f ms   MSE %7.2f   time / viewer's %5.2f\n", r.name, r.seconds * 1e3, r.error,
                r.seconds / viewer_seconds);
}

double convert_megapixels(int repeats, uint16_t to, const std::vector<uint8_t>& picture) {
    using namespace kavo;
    auto& buffer = surface.line_buffer;
    const double seconds = best_seconds(repeats, [&] {
        for (std::size_t y = 0; y < kHeight; ++y) {
            // convert_row works in place, so the 24-bit row has to be copied in again each time.
            // The copy is part of the measured time.
            std::copy_n(picture.begin() + static_cast<long>(3 * y * kWidth), 3 * kWidth, buffer.begin());
            convert_row(buffer, to, KIND_24BIT, kWidth, ORDER_RGB, ORDER_RGB);
        }
    });
    // Pixels a second in millions: 786432 pixels in 10 ms give 78.6.
    return static_cast<double>(kPixels) / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    pc::MachineConfig config;
    std::string error;
    if (!pc::boot(config, error)) {
        std::fprintf(stderr, "cannot boot the virtual PC: %s\n", error.c_str());
        return 1;
    }
    const auto picture = make_picture();
    // picture_rows reads through this pointer, so it must be set before the first
    // quantize_with_viewer call, and picture must live as long as rows are fetched.
    g_picture = &picture;

    int16_t colors = 0;
    std::vector<uint8_t> ours;
    Result viewer{"viewer median cut (in process)"};
    viewer.seconds = best_seconds(repeats, [&] { ours = quantize_with_viewer(colors); });
    viewer.error = mse(picture, ours);

    char pattern[] = "/tmp/kavo-quantize-XXXXXX";
    // mkdtemp writes the name it chose over the six X characters, which is why pattern is a
    // writable array and not a string literal.
    if (::mkdtemp(pattern) == nullptr) return 1;
    g_dir = pattern;
    {
        // The enclosing block closes the stream, so the tools find the whole file.
        std::ofstream ppm(g_dir / "in.ppm", std::ios::binary);
        ppm << "P6\n" << kWidth << ' ' << kHeight << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    }
    const bool magick = have("convert-im6.q16");
    Result tiff{"tiffmedian -C 256 -c none"};
    // ImageMagick is needed here too, to unpack tiffmedian's result for the error. Making in.tif
    // happens before the clock starts.
    if (have("tiffmedian") && have("ppm2tiff") && magick && run("ppm2tiff -c none in.ppm in.tif")) {
        tiff.seconds = best_seconds(repeats, [] { run("tiffmedian -C 256 -c none in.tif median.tif"); });
        // Raw 8-bit RGB has no header and the same byte order as picture, so the two can be
        // compared byte by byte. This conversion is not timed.
        if (run("convert-im6.q16 median.tif -depth 8 rgb:median.rgb")) tiff.error = mse(picture, read_file("median.rgb"));
    }
    Result im{"convert-im6.q16 -colors 256 +dither"};
    if (magick) {
        im.seconds = best_seconds(repeats, [] { run("convert-im6.q16 in.ppm +dither -colors 256 magick.ppm"); });
        if (run("convert-im6.q16 magick.ppm -depth 8 rgb:magick.rgb")) im.error = mse(picture, read_file("magick.rgb"));
    }
    // With an error code, a failed removal does not throw, and the figures below still get
    // printed.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);

    std::printf("Median cut to 256 colours, %ux%u 24-bit picture, best of %d (%d colours made)\n", kWidth, kHeight,
                repeats, colors);
    print(viewer, viewer.seconds);
    print(tiff, viewer.seconds);
    print(im, viewer.seconds);
    // Peer time over viewer time: 30 ms against 12 ms prints 2.50. The line is left out when
    // tiffmedian did not run.
    if (tiff.seconds > 0) std::printf("  tiffmedian time / viewer time: %.2f (aim: 2 or more)\n", tiff.seconds / viewer.seconds);

    std::printf("convert_row, %ux%u rows of 24-bit pixels\n", kWidth, kHeight);
    std::printf("  24-bit -> 15-bit: %8.1f Mpixel/s\n", convert_megapixels(repeats, kavo::KIND_15BIT, picture));
    std::printf("  24-bit -> cube:   %8.1f Mpixel/s\n", convert_megapixels(repeats, kavo::KIND_256, picture));
    return 0;
}
