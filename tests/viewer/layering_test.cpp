// The viewer's folders form layers, and includes only go down or sideways:
//   0  runtime, display, color          shared input, text screen, memory, records; the screen;
//                                       pixel conversion and colour reduction
//   1  readers, writers                  the picture formats
//   2  viewing, menu, slides, startup    the screens and the program's flow
// A lower layer that must call up takes a function (viewing_loop,
// palette_reducer), connected by start-up (connect_viewer_layers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace kavo {
namespace {

const std::map<std::string, int>& layers() {
    static const std::map<std::string, int> table = {
        {"runtime", 0}, {"display", 0}, {"color", 0}, {"readers", 1}, {"writers", 1},
        {"viewing", 2}, {"menu", 2},    {"slides", 2},  {"startup", 2},
    };
    return table;
}

TEST(Layering, ViewerIncludesGoDownOrSideways) {
    const std::filesystem::path root = std::filesystem::path(KAVO_SOURCE_DIR) / "viewer";
    const std::regex include(R"re(^\s*#\s*include\s*"viewer/([a-z_]+)/)re");
    std::vector<std::string> wrong;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string folder = entry.path().parent_path().filename().string();
        const auto from = layers().find(folder);
        ASSERT_NE(from, layers().end()) << "folder without a layer: " << folder;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const auto to = layers().find(m[1].str());
            if (to == layers().end()) {
                wrong.push_back(entry.path().string() + ":" + std::to_string(n) + " includes an unknown folder");
            } else if (to->second > from->second) {
                wrong.push_back(entry.path().lexically_relative(root).string() + ":" + std::to_string(n) +
                                " includes upward: " + line);
            }
        }
    }
    EXPECT_GT(files, 20);
    for (const std::string& w : wrong) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace kavo
