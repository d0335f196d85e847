// The ModeStructures block: byte layout of the built-in contents, and the
// block's single copy in the linked program file.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/viewer/display/display_fixture.h"

namespace kavo::test {
namespace {

// The marker text, assembled at run time so that this file adds no second
// copy of it to the program.
std::array<uint8_t, kModeMarkerSize> marker_text() {
    volatile char space = ' ';
    std::array<char, kModeMarkerSize> text{'M', 'o', 'd', 'e', 0,   'S', 't', 'r',
                                           'u', 'c', 't', 'u', 'r', 'e', 's', 0};
    text[4] = space;
    std::array<uint8_t, kModeMarkerSize> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    return bytes;
}

struct Row {
    uint8_t kind, dac;
    uint16_t ax, width, height, colors, bytes_per_line;
    uint8_t planes, banks;
};

// The built-in block written byte by byte from its documented layout.
std::vector<uint8_t> expected_block() {
    std::vector<uint8_t> b(kModeStructuresSize, 0);
    auto put16 = [&b](std::size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put_text = [&b](std::size_t at, const char* s) {
        for (std::size_t i = 0; s[i]; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
    };
    const auto marker = marker_text();
    std::copy(marker.begin(), marker.end(), b.begin());
    put_text(16, "Tseng ET-4000");
    put_text(66, "TS4000");
    put16(86, 16);
    auto put_entry = [&](std::size_t at, const Row& r) {
        b[at + 0] = r.kind;
        b[at + 1] = r.dac;
        put16(at + 2, r.ax);
        put16(at + 10, r.width);
        put16(at + 12, r.height);
        put16(at + 14, r.colors);
        put16(at + 16, r.bytes_per_line);
        b[at + 20] = 64;
        b[at + 21] = r.planes;
        b[at + 22] = r.banks;
        b[at + 23] = 1;
    };
    const Row list_256[] = {{1, 1, 0x13, 320, 200, 256, 320, 1, 0},
                            {1, 1, 0x2D, 640, 350, 256, 640, 1, 0},
                            {1, 1, 0x2F, 640, 400, 256, 640, 1, 0},
                            {1, 1, 0x2E, 640, 480, 256, 640, 1, 0},
                            {1, 1, 0x30, 800, 600, 256, 800, 1, 0},
                            {1, 1, 0x38, 1024, 768, 256, 1024, 1, 0}};
    const Row list_16[] = {{0, 0, 0x10, 640, 350, 16, 80, 4, 1},
                           {0, 1, 0x12, 640, 480, 16, 80, 4, 1},
                           {0, 1, 0x29, 800, 600, 16, 100, 4, 0},
                           {0, 1, 0x37, 1024, 768, 16, 128, 4, 0}};
    for (std::size_t i = 0; i < std::size(list_256); ++i) put_entry(88 + 26 * i, list_256[i]);
    for (std::size_t i = 0; i < std::size(list_16); ++i) put_entry(348 + 26 * i, list_16[i]);
    b[869] = 0x1E;
    return b;
}

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Offsets of every copy of the marker (with its NUL) in a file.
std::vector<std::size_t> marker_offsets(const std::vector<uint8_t>& file) {
    const auto marker = marker_text();
    std::vector<std::size_t> found;
    for (auto it = file.begin();;) {
        it = std::search(it, file.end(), marker.begin(), marker.end());
        if (it == file.end()) break;
        found.push_back(static_cast<std::size_t>(it - file.begin()));
        ++it;
    }
    return found;
}

void expect_single_builtin_block(const std::vector<uint8_t>& file) {
    ASSERT_FALSE(file.empty());
    const std::vector<std::size_t> found = marker_offsets(file);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_LE(found[0] + kModeStructuresSize, file.size());
    const auto start = file.begin() + static_cast<std::ptrdiff_t>(found[0]);
    const std::vector<uint8_t> in_file(start, start + static_cast<std::ptrdiff_t>(kModeStructuresSize));
    EXPECT_EQ(in_file, expected_block());
}

TEST(ModeTable, BuiltInBlockHasTheDocumentedBytes) {
    const auto block = pristine_mode_block();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    const std::vector<uint8_t> actual(bytes, bytes + kModeStructuresSize);
    EXPECT_EQ(actual, expected_block());
}

TEST(ModeTable, AccessorReadsTheBlockOfTheProgram) {
    const auto bytes = mode_structures_bytes();
    EXPECT_EQ(static_cast<const void*>(bytes.data()), static_cast<const void*>(&mode_structures()));
    const auto marker = marker_text();
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), bytes.begin()));
}

// The configurator rewrites the first block that follows the marker in the
// program file; it must be the one the program reads, present only once and
// holding the built-in contents byte for byte.
TEST(ModeTable, ProgramFileHoldsTheBlockExactlyOnce) {
    expect_single_builtin_block(read_file("/proc/self/exe"));
}

// The same for the viewer program itself, when it has been built.
TEST(ModeTable, ViewerProgramHoldsTheBlockExactlyOnce) {
    const std::string path = std::string(KAVO_BINARY_DIR) + "/programs/kavo";
    if (!std::ifstream(path)) GTEST_SKIP() << "no viewer program at " << path;
    expect_single_builtin_block(read_file(path.c_str()));
}

}  // namespace
}  // namespace kavo::test
