// Palette pictures made by peer tools at test time and decoded by the reader
// kit, compared with ImageMagick's decode of the same file as the 6-bit DAC
// shows colours.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/peer_pictures.h"
#include "tests/viewer/common/viewer_machine.h"
#include "tests/viewer/readers/peer_picture.h"

namespace kavo::test {

inline const char* const kMagick = imagemagick().c_str();

// ImageMagick's decode of `name` in `dir` as red, green, blue bytes (empty
// when it gives no picture of width x height).
inline std::vector<uint8_t> magick_rgb(const PeerDir& dir, const std::string& name, uint16_t width, uint16_t height) {
    dir.run(std::string(kMagick) + " '" + name + "' -depth 8 rgb:peer.rgb");
    std::vector<uint8_t> rgb = dir.read("peer.rgb");
    std::filesystem::remove(dir.path("peer.rgb"));
    if (rgb.size() != std::size_t{3} * width * height) rgb.clear();
    return rgb;
}

// Which pixels of a width x height picture the kit's rows covered.
inline std::vector<bool> covered_pixels(const kit::Result& r, uint16_t width, uint16_t height) {
    std::vector<bool> covered(std::size_t{width} * height, false);
    for (const kit::Row& row : r.rows) {
        if (row.y >= height) continue;
        for (std::size_t i = 0; i < row.bytes.size() && row.x + i < width; ++i) {
            covered[std::size_t{row.y} * width + row.x + i] = true;
        }
    }
    return covered;
}

// The covered pixels whose palette colour differs, through the 6-bit DAC,
// from the peer's decode; a failure message names the first.
inline ::testing::AssertionResult matches_peer(const kit::Result& decoded, const ColorMap& palette,
                                               const std::vector<uint8_t>& peer, uint16_t width, uint16_t height) {
    if (peer.size() != std::size_t{3} * width * height) return ::testing::AssertionFailure() << "no peer decode";
    const std::vector<uint8_t> indices = decoded.picture(width, height);
    const std::vector<bool> covered = covered_pixels(decoded, width, height);
    std::size_t wrong = 0, first = 0, shown = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (!covered[i]) continue;
        ++shown;
        const Rgb c = palette[indices[i]];
        const bool same = c.red >> 2 == peer[3 * i] >> 2 && c.green >> 2 == peer[3 * i + 1] >> 2 &&
                          c.blue >> 2 == peer[3 * i + 2] >> 2;
        if (!same && wrong++ == 0) first = i;
    }
    if (shown == 0) return ::testing::AssertionFailure() << "nothing shown";
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " of " << shown << " pixels differ, the first at ("
                                         << first % width << ", " << first / width << "): index "
                                         << int{indices[first]} << ", peer " << int{peer[3 * first]} << ' '
                                         << int{peer[3 * first + 1]} << ' ' << int{peer[3 * first + 2]};
}

// A corpus file's name as a test name ('-' and '.' become '_').
inline std::string test_name(std::string file) {
    for (char& ch : file) {
        if (ch == '-' || ch == '.') ch = '_';
    }
    return file;
}

// A corpus file's bytes.
inline std::vector<uint8_t> corpus_file(const std::string& folder, const std::string& name) {
    return read_bytes(std::filesystem::path(KAVO_SOURCE_DIR) / "tests/corpus" / folder / name);
}

}  // namespace kavo::test
