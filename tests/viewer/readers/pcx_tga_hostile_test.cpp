// Broken PCX and Targa files of the corpus end with their status, never
// with a crash, a hang or a write outside a buffer (the sanitizer build
// checks the last), in 256 and in 16 colours; the valid files beside them
// are shown whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/peer_pictures.h"

namespace kavo {
namespace {

// One row of the table: a corpus file and the status that decoding it must end with. Status 0
// marks a file the reader has to accept and put in full; another value is the refusal expected,
// and it has to be the same in both colour modes.
struct Hostile {
    const char* file;
    int16_t status;
};

class PcxTgaHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(PcxTgaHostile, EndsWithItsStatus) {
    const Hostile& h = GetParam();
    const std::string file = h.file;
    // The last three characters pick both the corpus folder and the reader. A name must therefore
    // end in lower-case pcx or tga: whatever is not pcx is looked for under tga and decoded as
    // TGA.
    const std::string extension = file.substr(file.size() - 3);
    const std::string folder = extension == "pcx" ? "pcx" : "tga";
    const auto bytes = test::read_bytes(std::filesystem::path(KAVO_SOURCE_DIR) / "tests/corpus" / folder / file);
    // An empty read stops the test here, so a status is compared only after the reader has been
    // given bytes.
    ASSERT_FALSE(bytes.empty()) << file;
    const std::string upper = extension == "pcx" ? "PCX" : "TGA";
    for (const int16_t color256 : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(color256);
        kit::Options options;
        options.color256 = color256;
        const kit::Result r = kit::decode(upper, bytes, options);
        EXPECT_EQ(r.status, h.status);
        // Rows are counted only for accepted files, one for each picture row. A file that ends
        // with an error may already have put some rows, and their number is left open here.
        if (h.status == 0) {
            EXPECT_EQ(r.rows.size(), r.header.height);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, PcxTgaHostile,
    ::testing::Values(Hostile{"sample-8bit-vga.pcx", 0}, Hostile{"sample-ega-4-planes.pcx", 0},
                      Hostile{"sample-24bit.pcx", 0}, Hostile{"pcx-run-past-row-end.pcx", 0},
                      Hostile{"pcx-run-c0-fills-row.pcx", 0}, Hostile{"pcx-palette-mark-in-short-file.pcx", 0},
                      Hostile{"pcx-short-header.pcx", FILE_ERROR}, Hostile{"pcx-wrong-manufacturer.pcx", NOT_VALID},
                      Hostile{"pcx-xmax-below-xmin.pcx", NOT_VALID}, Hostile{"pcx-width-0.pcx", NOT_VALID},
                      Hostile{"pcx-bits-0.pcx", NOT_VALID}, Hostile{"pcx-16-bits-a-pixel.pcx", NOT_VALID},
                      Hostile{"pcx-60000-pixel-rows.pcx", SIZE_CONFLICT},
                      Hostile{"pcx-plane-bytes-65535.pcx", SIZE_CONFLICT},
                      Hostile{"pcx-truncated-rle.pcx", FILE_ERROR}, Hostile{"pcx-truncated-in-run.pcx", FILE_ERROR},
                      Hostile{"pcx-24bit-truncated.pcx", FILE_ERROR},
                      Hostile{"pcx-4-planes-truncated.pcx", FILE_ERROR},
                      Hostile{"sample-cmap-rle-with-id.tga", 0}, Hostile{"sample-24-bottom-right.tga", 0},
                      Hostile{"sample-16-attribute.tga", 0}, Hostile{"sample-32-rle.tga", 0},
                      Hostile{"tga-packet-across-rows.tga", 0}, Hostile{"tga-map-longer-than-256.tga", 0},
                      Hostile{"tga-map-of-2-byte-entries.tga", 0}, Hostile{"tga-short-header.tga", FILE_ERROR},
                      Hostile{"tga-width-0.tga", NOT_VALID}, Hostile{"tga-height-0.tga", NOT_VALID},
                      Hostile{"tga-depth-0.tga", NOT_VALID}, Hostile{"tga-depth-64.tga", NOT_VALID},
                      Hostile{"tga-60000-pixel-rows.tga", SIZE_CONFLICT}, Hostile{"tga-short-map.tga", FILE_ERROR},
                      Hostile{"tga-truncated-raw.tga", FILE_ERROR}, Hostile{"tga-truncated-rle.tga", FILE_ERROR},
                      Hostile{"tga-truncated-in-repeat-value.tga", FILE_ERROR},
                      Hostile{"tga-id-field-past-end.tga", FILE_ERROR}),
    [](const auto& param_info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, and names
        // must be unique within the suite. sample-24bit.pcx becomes sample_24bit_pcx, so two files
        // that differ only in a dash against a dot would collide.
        std::string name = param_info.param.file;
        for (char& c : name) {
            if (c == '-' || c == '.') c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace kavo
