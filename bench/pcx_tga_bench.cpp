// Decodes large run-length PCX and Targa files, made here, through the
// viewer's row decoders (fetch_row over the whole picture, bytes from
// memory through the buffered reader) and prints MB/s of decoded pixels
// beside netpbm's pcxtoppm and tgatoppm on the same files and memcpy of
// the same amount. The peers' times are whole runs of their programs
// (start-up, reading the file and writing PPM to /dev/null included).
//
//   pcx_tga_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/decode_context.h"
#include "viewer/readers/pcx.h"
#include "viewer/readers/reader_table.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/targa.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavo::RowSource;

// A picture with runs as scanned art has them: flat fields broken by
// edges and short noisy stretches. `channels` bytes a pixel.
std::vector<uint8_t> make_picture(int width, int height, int channels) {
    std::vector<uint8_t> p(static_cast<std::size_t>(width) * height * channels);
    // The fixed seed gives the same noise on every run, so file sizes and figures can be compared
    // from one run to the next.
    std::mt19937 rng(11);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One cell in five of a 37 x 23 pixel grid is noisy. The grid does not line up with
            // the 64 x 48 colour fields below, so runs break at many different lengths.
            const bool noisy = (x / 37 + y / 23) % 5 == 0;
            for (int c = 0; c < channels; ++c) {
                // The channels sit 70 apart: at x = 130, y = 50, channel 1 gives 2 * 40 + 1 * 25 +
                // 70 = 175.
                const auto base = static_cast<uint8_t>((x / 64 * 40 + y / 48 * 25 + c * 70) & 0xFF);
                p[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    noisy ? static_cast<uint8_t>(base ^ (rng() & 0x1F)) : base;
            }
        }
    }
    return p;
}

// Codes n bytes lying stride apart, which picks one plane out of interleaved pixels, and appends
// them to out. The count shares its byte with the two top marker bits, so a run stops at 63: 100
// bytes of 0x20 become FF 20 E5 20 (63 + 37).
void pcx_runs(const uint8_t* data, std::size_t n, std::size_t stride, std::vector<uint8_t>& out) {
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 1;
        while (i + run < n && run < 63 && data[(i + run) * stride] == data[i * stride]) ++run;
        const uint8_t v = data[i * stride];
        // A lone value of 0xC0 or more would be read as a count, so it gets a count of one: 0xC5
        // is written as C1 C5. Lower single values go out bare.
        if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

std::vector<uint8_t> make_pcx(int width, int height, int planes) {
    const std::vector<uint8_t> pic = make_picture(width, height, planes);
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    // The header holds the last column and row, not the size, low byte first: width 1360 is stored
    // as 1359, bytes 4F 05. The first column and row stay 0.
    f[8] = static_cast<uint8_t>(width - 1);
    f[9] = static_cast<uint8_t>((width - 1) >> 8);
    f[10] = static_cast<uint8_t>(height - 1);
    f[11] = static_cast<uint8_t>((height - 1) >> 8);
    f[65] = static_cast<uint8_t>(planes);
    // Bytes in a row of one plane. It equals the width because no padding is written; the format
    // wants an even number, so keep the widths even.
    f[66] = static_cast<uint8_t>(width);
    f[67] = static_cast<uint8_t>(width >> 8);
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < planes; ++p) {
            // Each plane of each row is coded by its own call, so no run crosses a plane or row
            // end.
            pcx_runs(&pic[static_cast<std::size_t>(y) * width * planes + p], static_cast<std::size_t>(width),
                     static_cast<std::size_t>(planes), f);
        }
    }
    // A one-plane picture needs its 256 colours after the pixel data: a marker byte of 12, then
    // 768 bytes. Entry 3 is 3, 252, 0.
    if (planes == 1) {
        f.push_back(12);
        for (int i = 0; i < 256; ++i) f.insert(f.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0});
    }
    return f;
}

std::vector<uint8_t> make_tga(int width, int height) {
    const std::vector<uint8_t> pic = make_picture(width, height, 3);
    // Width and height are stored as they are here, not less one as in PCX. The 0x20 says that the
    // top row comes first, which matches the order of make_picture.
    std::vector<uint8_t> f{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(width),
                           static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                           static_cast<uint8_t>(height >> 8), 24, 0x20};
    // The picture is coded as one sequence of pixels, so a packet may cross a row end and the
    // decoder has to carry the rest into the next row.
    const std::size_t n = static_cast<std::size_t>(width) * height;
    const auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(&pic[3 * a], &pic[3 * b], 3) == 0; };
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i + run, i)) ++run;
        if (run > 1) {
            // The count is stored less one: runs of 2 to 128 pixels give 0x81 to 0xFF.
            f.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            f.insert(f.end(), &pic[3 * i], &pic[3 * i] + 3);
            i += run;
            continue;
        }
        // Collects pixels until two neighbours match. The first pixel of a following run is taken
        // in too: A B C C C becomes a literal packet A B C and then a run of two C.
        std::size_t lit = 1;
        while (i + lit < n && lit < 128 && !same(i + lit, i + lit - 1)) ++lit;
        f.push_back(static_cast<uint8_t>(lit - 1));
        f.insert(f.end(), &pic[3 * i], &pic[3 * i] + 3 * lit);
        i += lit;
    }
    return f;
}

// Seconds for the best of `repeats` runs of `body`.
double best_of(int repeats, const std::function<void()>& body) {
    // Larger than any real time, so the first run replaces it; repeats must be at least 1.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Decodes every row of the file through its header phase and row decoder;
// the bytes decoded.
std::size_t decode_all(const std::vector<uint8_t>& file, kavo::ReaderPhase header, std::vector<uint8_t>& buffer) {
    // A fresh source for each call, so every timed run starts at the first byte of the file.
    kavo::MemorySource source(file);
    kavo::DecodeContext ctx(source.source());
    if (header(ctx) < 0) return 0;
    kavo::attach_read_buffer(buffer, source.source());
    // The row source and line buffer are globals shared by all cases. Nothing here sets rows_left,
    // so the header phase must have run first. Each row overwrites the one before; only the byte
    // count is kept.
    RowSource& rs = kavo::row_source;
    rs.row_buffer = kavo::surface.line_buffer.data();
    rs.restart = 1;
    std::size_t bytes = 0;
    while (rs.rows_left != 0) {
        const int16_t got = kavo::fetch_row(rs);
        // A row without bytes counts as failure and drops the whole total, so a result of 0 always
        // means a failed decode to main.
        if (got <= 0) return 0;
        bytes += static_cast<std::size_t>(got);
    }
    return bytes;
}

double peer_seconds(int repeats, const std::string& command) {
    return best_of(repeats, [&] {
        // The call waits for the shell and the program to end. Failure is reported on stderr
        // because the table does not show it.
        if (std::system(command.c_str()) != 0) std::fputs("peer failed\n", stderr);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, which best_of needs.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavo-pcx-tga-bench";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> buffer(kavo::kReadBufferMax);

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        kavo::ReaderPhase header;
        const char* peer;
        const char* file_name;
    };
    const Case cases[] = {
        {"PCX 1360x1024 24-bit", make_pcx(1360, 1024, 3), kavo::pcx_header, "pcxtoppm", "big24.pcx"},
        {"TGA 1360x1024 24-bit type 10", make_tga(1360, 1024), kavo::targa_header, "tgatoppm", "big24.tga"},
        {"PCX 4000x3000 8-bit", make_pcx(4000, 3000, 1), kavo::pcx_header, "pcxtoppm", "big8.pcx"},
    };
    std::printf("%-30s %10s %12s %12s %12s %8s\n", "file", "file MB", "kavo MB/s", "peer MB/s", "memcpy MB/s",
                "kavo/memcpy");
    for (const Case& c : cases) {
        const std::filesystem::path path = dir / c.file_name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the peer opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                     static_cast<std::streamsize>(c.file.size()));
        std::size_t decoded = 0;
        const double ours = best_of(repeats, [&] { decoded = decode_all(c.file, c.header, buffer); });
        if (decoded == 0) {
            std::printf("%-30s decode failed\n", c.name);
            continue;
        }
        // Filling both vectors first keeps the cost of touching new memory out of the memcpy time.
        std::vector<uint8_t> from(decoded, 1), to(decoded);
        const double copy = best_of(repeats, [&] { std::memcpy(to.data(), from.data(), decoded); });
        const double peer =
            peer_seconds(std::max(1, repeats / 2), std::string(c.peer) + " '" + path.string() + "' >/dev/null 2>&1");
        // Speeds count decoded bytes, not file bytes. The last column is copy time over decode
        // time: 1 ms against 4 ms prints 0.25.
        const double mb = static_cast<double>(decoded) / 1e6;
        std::printf("%-30s %10.2f %12.1f %12.1f %12.1f %8.2f\n", c.name, static_cast<double>(c.file.size()) / 1e6,
                    mb / ours, mb / peer, mb / copy, copy / ours);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
