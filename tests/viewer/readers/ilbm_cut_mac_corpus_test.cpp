// The corpus files of the IFF, CUT and MacPaint readers, valid and broken,
// each shown through the whole show_file flow in the reader kit: every one
// ends with its status and message, never with a crash, a hang or a write
// outside a buffer (the sanitizer build checks the last); the rows drawn
// before a file error stay drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kit/reader_kit.h"
#include "tests/viewer/common/peer_pictures.h"
#include "viewer/readers/show_file.h"

namespace kavo {
namespace {

// Each table entry names a corpus file, the status it must end with and the number of rows that
// must be put before the end. The one test reads the file, derives the picture extension from its
// folder, and shows the bytes twice, with color256 set to 1 and then to 0, expecting the same
// status and row count both times. It then builds the message for the listed status and compares
// it with the full expected text. A new corpus file needs only a new entry in the list.
struct CorpusFile {
    const char* folder;
    const char* file;
    int16_t status;
    size_t rows;  // rows put before the end
};

class ReaderCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(ReaderCorpus, EndsWithItsStatusAndMessage) {
    const CorpusFile& c = GetParam();
    const auto bytes = test::read_bytes(std::filesystem::path(KAVO_SOURCE_DIR) / "tests/corpus" / c.folder / c.file);
    // An empty buffer would go on as just another broken file and might even match a listed error,
    // so the test stops here.
    ASSERT_FALSE(bytes.empty()) << c.file;
    // Wrapping one side in std::string compares the text, where two plain char pointers would
    // compare addresses. A folder other than ilbm and cut falls through to MAC, so a fourth format
    // needs its own branch here.
    const std::string extension = c.folder == std::string("ilbm") ? "LBM" : c.folder == std::string("cut") ? "CUT" : "MAC";
    for (const int colors256 : {1, 0}) {
        kit::Options options;
        options.color256 = static_cast<int16_t>(colors256);
        const kit::Result r = kit::show(extension, bytes, SHOW_ON_SCREEN, options);
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.rows.size(), c.rows) << c.file;
    }
    std::array<char, MESSAGE_SIZE> message{};
    const std::string name = "PICTURE." + extension;
    // The message is made from the listed status, not from r.status, so the wording is checked
    // once for an entry and a wrong status shows up only in the loop above.
    error_message(c.status, name.c_str(), message);
    // Status 0 expects an empty message. The extension appears twice in the NOT_VALID text, as in
    // "PICTURE.LBM is not a valid LBM file".
    const std::string expected = c.status == FILE_ERROR   ? "File error in " + name
                                 : c.status == NOT_VALID  ? name + " is not a valid " + extension + " file"
                                                          : "";
    EXPECT_EQ(std::string(message.data()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderCorpus,
    ::testing::Values(CorpusFile{"ilbm", "ilbm-4-planes-plain.lbm", 0, 9},
                      CorpusFile{"ilbm", "ilbm-4-planes-byterun1.lbm", 0, 9},
                      CorpusFile{"ilbm", "ilbm-8-planes-byterun1.lbm", 0, 9},
                      CorpusFile{"ilbm", "ilbm-mask-plane.lbm", 0, 9},
                      CorpusFile{"ilbm", "ilbm-short-cmap.lbm", 0, 9},
                      CorpusFile{"ilbm", "pbm-plain-odd-width.lbm", 0, 9},
                      CorpusFile{"ilbm", "pbm-byterun1-no-cmap.lbm", 0, 9},
                      CorpusFile{"ilbm", "pbm-65535-wide.lbm", 0, 3},
                      CorpusFile{"ilbm", "ilbm-short-header.lbm", FILE_ERROR, 0},
                      CorpusFile{"ilbm", "ilbm-not-form.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-planes-0.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-planes-9.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-planes-24.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-planes-200.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-no-body.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-cmap-beyond-file.lbm", NOT_VALID, 0},
                      CorpusFile{"ilbm", "ilbm-body-cut-short.lbm", FILE_ERROR, 4},
                      CorpusFile{"ilbm", "ilbm-65535x65535-100-body-bytes.lbm", FILE_ERROR, 0},
                      CorpusFile{"cut", "cut-10x6.cut", 0, 6},
                      CorpusFile{"cut", "cut-row-of-6000-pixels.cut", 0, 2},
                      CorpusFile{"cut", "cut-short-header.cut", FILE_ERROR, 0},
                      CorpusFile{"cut", "cut-ends-mid-row.cut", FILE_ERROR, 3},
                      CorpusFile{"cut", "cut-row-without-end.cut", FILE_ERROR, 0},
                      CorpusFile{"cut", "cut-65535x65535.cut", FILE_ERROR, 3},
                      CorpusFile{"macpaint", "mac-plain.mac", 0, 720},
                      CorpusFile{"macpaint", "mac-macbinary.mac", 0, 720},
                      CorpusFile{"macpaint", "mac-100-bytes.mac", FILE_ERROR, 0},
                      CorpusFile{"macpaint", "mac-cut-at-3000.mac", FILE_ERROR, 609},
                      CorpusFile{"macpaint", "mac-only-no-ops.mac", FILE_ERROR, 0}),
    [](const auto& param_info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "cut-10x6.cut" becomes "cut_10x6_cut". The folder is left out, so file names must differ
        // across all folders.
        std::string name = param_info.param.file;
        for (char& ch : name) {
            if (ch == '-' || ch == '.') ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace kavo
