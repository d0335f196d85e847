// Two figures for the screen-file readers:
//  - SSTV frames (made here, 256 x 240, 6-bit levels) through the viewer's
//    true-colour path without a screen: the kind-7 row decoder with the
//    6-bit shift, then every row converted to the 24-bit screen kind; beside
//    ImageMagick reading the same file (convert-im6.q16 x.hrz null:, a whole
//    run of the program, start-up included).
//  - The Pictor block decoder alone (no peer reads PIC files): a 1024 x 768
//    8-bit picture in 8000-byte blocks unpacked row by row from memory,
//    beside memcpy of the same amount.
//
//   screen_files_bench [repeats]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "viewer/color/convert.h"
#include "viewer/display/surface.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/decode_context.h"
#include "viewer/readers/pictor.h"
#include "viewer/readers/row_source.h"
#include "viewer/readers/sstv.h"

namespace {

using kavo::bench::best_seconds;

std::vector<uint8_t> make_sstv() {
    std::vector<uint8_t> f;
    std::mt19937 rng(5);
    for (int y = 0; y < kavo::kSstvHeight; ++y) {
        for (int x = 0; x < kavo::kSstvWidth; ++x) {
            f.push_back(static_cast<uint8_t>(x / 4));
            f.push_back(static_cast<uint8_t>(y / 4));
            f.push_back(static_cast<uint8_t>((x ^ y ^ static_cast<int>(rng() & 7)) & 63));
        }
    }
    return f;
}

// Every row of one SSTV frame through the row decoder and the conversion
// to 24-bit pixels; the bytes converted.
std::size_t sstv_frame(const std::vector<uint8_t>& file, std::vector<uint8_t>& buffer) {
    kavo::MemorySource source(file);
    kavo::DecodeContext ctx(source.source());
    if (kavo::sstv_header(ctx) < 0) return 0;
    kavo::attach_read_buffer(buffer, source.source());
    kavo::RowSource& rs = kavo::row_source;
    rs.restart = 1;
    std::size_t bytes = 0;
    while (rs.rows_left != 0) {
        if (kavo::fetch_row(rs) <= 0) return 0;
        bytes += kavo::convert_row(kavo::surface.line_buffer, kavo::KIND_24BIT, rs.source_kind, rs.width, rs.rgb_order, 0);
    }
    return bytes;
}

// The block stream of a 1024 x 768 picture with flat fields and noisy
// stretches, cut into 8000-byte blocks, marker runs for runs of 4 or more.
std::vector<uint8_t> make_pictor_blocks(int width, int height) {
    std::vector<uint8_t> stream;
    std::mt19937 rng(9);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool noisy = (x / 37 + y / 23) % 4 == 0;
            const auto base = static_cast<uint8_t>(x / 64 * 16 + y / 48);
            stream.push_back(noisy ? static_cast<uint8_t>(base ^ (rng() & 0x3F)) : base);
        }
    }
    constexpr uint8_t kMarker = 0xFE;
    constexpr std::size_t kBlock = 8000;
    std::vector<uint8_t> out;
    const std::size_t count = (stream.size() + kBlock - 1) / kBlock;
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    for (std::size_t at = 0; at < stream.size(); at += kBlock) {
        const std::size_t end = std::min(stream.size(), at + kBlock);
        std::vector<uint8_t> coded;
        for (std::size_t i = at; i < end;) {
            std::size_t j = i;
            while (j < end && stream[j] == stream[i] && j - i < 255) ++j;
            if (j - i >= 4 || stream[i] == kMarker) {
                coded.insert(coded.end(), {kMarker, static_cast<uint8_t>(j - i), stream[i]});
            } else {
                coded.insert(coded.end(), j - i, stream[i]);
            }
            i = j;
        }
        const std::size_t packed = coded.size() + 5, unpacked = end - at;
        out.insert(out.end(), {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                               static_cast<uint8_t>(unpacked), static_cast<uint8_t>(unpacked >> 8), kMarker});
        out.insert(out.end(), coded.begin(), coded.end());
    }
    return out;
}

std::size_t unpack_all(const std::vector<uint8_t>& blocks, int width, int height, std::vector<uint8_t>& buffer) {
    kavo::MemorySource source(blocks);
    kavo::attach_read_buffer(buffer, source.source());
    kavo::refill_read_buffer();
    kavo::PicBlocks stream;
    if (!stream.start()) return 0;
    const std::span<uint8_t> row = std::span(kavo::surface.line_buffer).first(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        if (stream.unpack(row) != 0) return 0;
    }
    return static_cast<std::size_t>(width) * height;
}

double peer_seconds(int repeats, const std::string& command) {
    return best_seconds(repeats, [&] {
        if (std::system(command.c_str()) != 0) std::fputs("peer failed\n", stderr);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint8_t> buffer(kavo::kReadBufferMax);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavo-screen-files-bench";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> hrz = make_sstv();
    const std::filesystem::path path = dir / "x.hrz";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(hrz.data()), static_cast<std::streamsize>(hrz.size()));
    constexpr int kFrames = 20;
    std::size_t converted = 0;
    const double ours = best_seconds(repeats, [&] {
        for (int i = 0; i < kFrames; ++i) converted = sstv_frame(hrz, buffer);
    }) / kFrames;
    const double peer = peer_seconds(std::max(1, repeats / 2), "convert-im6.q16 '" + path.string() + "' null: 2>/dev/null");
    std::printf("SSTV 256x240 frame (%zu bytes)\n", hrz.size());
    if (converted == 0) std::puts("  kavo: decode failed");
    std::printf("  %-44s %9.3f ms/frame\n", "kavo rows + 24-bit conversion", ours * 1e3);
    std::printf("  %-44s %9.3f ms/frame\n", "convert-im6.q16 x.hrz null: (whole run)", peer * 1e3);
    std::printf("  %-44s %9.1f\n", "ratio peer / kavo", peer / ours);

    constexpr int kWidth = 1024, kHeight = 768;
    const std::vector<uint8_t> blocks = make_pictor_blocks(kWidth, kHeight);
    std::size_t unpacked = 0;
    const double unpack = best_seconds(repeats, [&] { unpacked = unpack_all(blocks, kWidth, kHeight, buffer); });
    std::vector<uint8_t> from(static_cast<std::size_t>(kWidth) * kHeight, 1), to(from.size());
    const double copy = best_seconds(repeats, [&] { std::memcpy(to.data(), from.data(), from.size()); });
    const double mb = static_cast<double>(from.size()) / 1e6;
    std::printf("Pictor block decoder, %dx%d 8-bit, %zu packed bytes\n", kWidth, kHeight, blocks.size());
    if (unpacked == 0) std::puts("  kavo: decode failed");
    std::printf("  %-44s %9.1f MB/s (%.3f ms)\n", "kavo unpack_pic_bytes row by row", mb / unpack, unpack * 1e3);
    std::printf("  %-44s %9.1f MB/s\n", "memcpy of the same bytes", mb / copy);
    std::printf("  %-44s %9.2f\n", "ratio kavo / memcpy", copy / unpack);
    std::filesystem::remove_all(dir);
    return 0;
}
