// Broken GIF files end with their result: never a crash, a hang or a write
// outside a buffer (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include "tests/viewer/readers/reader_fixture.h"

namespace kavo {
namespace {

// A fixture in tests/corpus/gif and what show_file must return for it; 0 means that the damage
// still ends as a normal show.
struct Hostile {
    const char* file;
    int16_t result;
};

class GifHostile : public test::ReaderTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(GifHostile, EndsWithItsResult) {
    const Hostile& h = GetParam();
    const auto bytes = test::read_host_file(std::filesystem::path(KAVO_SOURCE_DIR) / "tests/corpus/gif" / h.file);
    // Stops a missing fixture here, since an empty file would otherwise be shown and judged as one
    // more broken GIF.
    ASSERT_FALSE(bytes.empty()) << h.file;
    write("HOSTILE.GIF", bytes);
    settings.no_file_name = 1;
    EXPECT_EQ(show_file("HOSTILE.GIF", 0, 0), h.result);
    // The file is closed and the next picture starts from a clean state.
    EXPECT_EQ(image_header.file_handle, NO_FILE);
}

// Results from 0x8000 up need the cast: a constant that does not fit int16_t is a narrowing error
// inside braces.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, GifHostile,
    ::testing::Values(Hostile{"gif-code-beyond-table.gif", static_cast<int16_t>(0x8009)},
                      Hostile{"gif-first-code-not-a-root.gif", static_cast<int16_t>(0x8006)},
                      Hostile{"gif-code-size-11.gif", static_cast<int16_t>(0x900B)},
                      Hostile{"gif-truncated-in-sub-block.gif", 0},
                      Hostile{"gif-truncated-in-descriptor.gif", 0},
                      Hostile{"gif-local-map-truncated.gif", 0},
                      Hostile{"gif-image-larger-than-screen.gif", 0},
                      Hostile{"gif-zero-size-image.gif", 0},
                      Hostile{"gif-table-full-no-clear.gif", 0},
                      Hostile{"gif-text-zero-cell.gif", 0},
                      Hostile{"gif-text-one-pixel-cells.gif", 0},
                      Hostile{"gif-comment-without-terminator.gif", 0},
                      Hostile{"gif-comment-cut-in-sub-block.gif", 0},
                      Hostile{"gif-application-extension-cut.gif", 0},
                      Hostile{"gif-graphic-control-cut.gif", FILE_ERROR},
                      Hostile{"gif-disposal-3-huge-area.gif", 0}),
    [](const auto& param_info) {
        std::string name = param_info.param.file;
        // Drops the leading "gif-" and the trailing ".gif", four characters each, so every fixture
        // name needs both: "gif-code-size-11.gif" becomes "code-size-11" and then "code_size_11".
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique in the suite.
        name = name.substr(4, name.size() - 8);
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace kavo
