// The one reset of the viewer's records: it puts every record back, and no
// record of viewer/ is left out of it.
#include "viewer/startup/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/viewer/common/viewer_machine.h"
#include "viewer/display/font.h"
#include "viewer/readers/buffered_input.h"
#include "viewer/readers/lzw.h"
#include "viewer/startup/startup_checks.h"
#include "viewer/writers/gif_writer.h"
#include "viewer/writers/screen_read.h"

namespace kavo {
namespace {

// Checks the viewer's reset from two sides: by reading the sources and by running it. The first
// test collects the extern declarations in the headers under viewer/ and looks for an assignment
// to each in the text of records.cpp. The second changes a sample of records, calls
// reset_viewer_records() and compares them with their start values. read_text() gives an empty
// string for a file it cannot open, which makes the first test fail for each record it finds.
std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Records, EveryExternRecordOfTheViewerIsReset) {
    const std::filesystem::path root = std::filesystem::path(KAVO_SOURCE_DIR) / "viewer";
    const std::string resets = read_text(root / "startup" / "records.cpp");
    // Constant tables that tests may patch but the program never changes.
    const std::set<std::string> not_records = {"reader_table"};
    // Group 1 is the type and group 2 the name. Excluding parentheses keeps function declarations
    // out, and a declaration has to stand on one line to be found.
    const std::regex declaration(R"(^\s*extern\s+([^;()]+?)\s+([a-z_][a-z_0-9]*)\s*;)");
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, declaration) || m[1].str().starts_with("const ")) continue;
            const std::string name = m[2].str();
            if (not_records.contains(name)) continue;
            ++found;
            // The leading spaces stop a longer name that ends in this one from matching, so
            // records.cpp has to keep each assignment indented by at least four spaces.
            EXPECT_NE(resets.find("    " + name + " = "), std::string::npos)
                << name << " (" << entry.path().filename().string() << ") is not reset in records.cpp";
        }
    }
    // Guards against a scan that matches nothing and would pass without checking a record.
    EXPECT_GT(found, 20);
}

TEST(Records, ResetPutsTheRecordsBackToTheStart) {
    settings.left_margin = 7;
    select_reader(7);
    // Cleared after select_reader(), so the traits checked below have to be set again by the
    // reset.
    image_header.traits = {};
    drive_table[2] = 1;
    current_font.char_height = 8;
    lzw.last_row_length = 99;
    read_buffer.count = 5;
    targa_expansion_running = 1;
    row_source.width = 3;
    gif_encoder.code_size = 8;
    tree_screen.draw = [](int16_t, int16_t) {};
    viewing_loop = nullptr;

    reset_viewer_records();

    EXPECT_EQ(settings.left_margin, 0);
    EXPECT_EQ(image_header.reader_index, GIF_READER);
    EXPECT_TRUE(image_header.traits.swaps_background);  // the GIF reader's, as at start
    EXPECT_EQ(drive_table[2], 0);
    EXPECT_EQ(current_font.char_height, 16);
    EXPECT_EQ(lzw.last_row_length, 0);
    EXPECT_EQ(read_buffer.count, 0);
    EXPECT_EQ(targa_expansion_running, 0);
    EXPECT_EQ(row_source.width, 0);
    EXPECT_EQ(gif_encoder.code_size, 0);
    EXPECT_EQ(tree_screen.draw, nullptr);
    // The start value is not always zero: this pointer returns to view_commands, just as the font
    // height returns to 16.
    EXPECT_EQ(viewing_loop, &view_commands);
}

}  // namespace
}  // namespace kavo
